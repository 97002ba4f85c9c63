#pragma once
// What an alert shows: the screen under it dimmed, and a panel with the title, the message
// and the buttons, two side by side and otherwise one under another, each button title in
// the tint colour (bold for the cancel and the preferred button, red for a destructive one).
// An action sheet's panel sits at the bottom of the screen. The panel is built again from
// the alert's content when the view lays out after the content, the tint, the size or an
// action's enabled state changed (the alert tells it of its content); other layouts keep it, so the buttons a finger is on
// stay and a layout does not mark layout again. Made by UIAlertController::loadView. Main
// thread only.
#include <memory>
#include <vector>

#include "UIKit/UIView.h"

class UIAlertController;

namespace UIKitDetail {

class AlertView : public UIView {
public:
    explicit AlertView(std::weak_ptr<UIAlertController> alert);

    void layoutSubviews() override;
    void tintColorDidChange() override { contentDidChange(); }
    void contentDidChange()
    {
        m_panelStale = true;
        setNeedsLayout();
    }

private:
    std::weak_ptr<UIAlertController> m_alert;
    std::shared_ptr<UIView> m_panel;
    bool m_panelStale = true;
    // What the panel was built for: the bounds and whether each action was enabled (actions
    // do not tell their alert).
    CGRect m_panelBounds = CGRectNull;
    std::vector<bool> m_panelEnabled;
};

} // namespace UIKitDetail
