#pragma once
// The kit's text field: medium 17 text with a hairline border in the theme's border colour,
// tinted by the theme's text field colour when it has one, and its text kept 10 points off
// the left and right edges. Main thread only.
#include <memory>
#include <optional>
#include <string>

#include "CoreGraphics/CGGeometry.h"
#include "UIKit/UITextField.h"

class KVNTextField : public UITextField {
public:
    void initWithFrame(CGRect frame) override;

    // In the theme's text field colour when it has one.
    void setPlaceholder(const std::optional<std::string>& placeholder);

    CGRect textRectForBounds(CGRect bounds) const override;
    CGRect editingRectForBounds(CGRect bounds) const override;

    // Whether a text too long for the field is set smaller, down to the minimum size, rather
    // than cut off (an e-mail address on a narrow phone). The font set when it is turned on
    // is the full size. Off at first.
    bool adjustsFontSizeToFitWidth() const { return bool(m_fullSizeFont); }
    void setAdjustsFontSizeToFitWidth(bool adjusts);
    CGFloat minimumFontSize() const { return m_minimumFontSize; }
    void setMinimumFontSize(CGFloat size) { m_minimumFontSize = size; }

    void layoutSubviews() override;
    void drawRect(CGRect rect) override;

protected:
    virtual void setUp();

private:
    // Sets the largest size up to the full one at which the text fits the text's room.
    void fitFontToText();

    std::shared_ptr<UIFont> m_fullSizeFont;
    CGFloat m_minimumFontSize = 10;
};
