#pragma once
// The bar at the top of a navigation controller's view. Its style decides its colour and, for
// a navigation controller whose bar is shown, the status bar's content: a black bar asks for
// light content. It draws the top screen's title (bold, centred, cut with "…" between the
// buttons) and its bar buttons' titles in the tint colour: the left item, else the back
// button to the screen below, and the right item (system items with their system title,
// the close item as its glyph). The left and right items are also touch
// targets over their titles, named by their titles for accessibility, so a tap on a title
// sends the item's action. Made and laid out by its navigation controller. Main thread only.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "UIKit/UIView.h"

class UIFont;
class UINavigationController;

enum class UIBarStyle : long {
    Default = 0,
    Black = 1,
};

// Height of the bar, in points, below the status bar.
inline constexpr double UINavigationBarHeight = 44.0;

class UINavigationBar : public UIView {
public:
    UINavigationBar();
    ~UINavigationBar() override;

    void initWithFrame(CGRect frame) override;

    UIBarStyle barStyle() const { return m_barStyle; }
    // Also asks the application to show the status bar style this now implies.
    void setBarStyle(UIBarStyle style);

    void drawRect(CGRect rect) override;
    void layoutSubviews() override;
    // While its navigation controller moves screens on or off, the bar takes no touches, as on
    // the phone: a second tap on the back button does not go back a second screen.
    std::shared_ptr<UIView> hitTest_withEvent(CGPoint point, const std::shared_ptr<UIEvent>& event) override;
    // The part behind the status bar takes the colour too.
    void setBackgroundColor(std::shared_ptr<UIColor> color) override;

    // What the back button shows now ("‹ Details", "‹ Back" or "‹"): the title of the screen
    // below, shortened as far as it takes for the screen's own title to show whole. None when
    // no back button shows.
    std::optional<std::string> backButtonTitle() const;

    // One text of the bar, as drawn.
    struct BarText {
        std::string text;
        std::shared_ptr<UIFont> font;
        std::shared_ptr<UIColor> color;
        // A system close item: a cross in a disc stands where the text would (the text
        // stays its accessibility label).
        bool closeGlyph = false;
    };

private:
    // What the bar shows, and where the title goes.
    struct Content {
        std::optional<BarText> left;
        bool leftIsBack = false;
        std::optional<BarText> right;
        std::optional<BarText> title;
        CGRect titleRect = CGRectZero;
    };
    // `backEvenWhenHidden`: the back button as it would show were the top screen not hiding it.
    Content content(bool backEvenWhenHidden = false) const;

    friend class UINavigationController;

    void applyStyle();

    // A bar right under the status bar reaches up behind it, so the status bar stands on the
    // bar's colour rather than on whatever the screen's content spills there.
    void setExtentBehindStatusBar(double height);

    UIBarStyle m_barStyle = UIBarStyle::Default;
    double m_extentBehindStatusBar = 0;
    std::shared_ptr<UIView> m_statusBarBackdrop;
    std::vector<std::shared_ptr<UIView>> m_itemTargets;
    // What the targets were made for (screen, items, titles, bounds, tint): a layout that
    // changes none of it keeps them, so the button a finger is on stays and the bar's layout
    // does not mark layout again.
    std::string m_itemTargetsKey;
    std::weak_ptr<UINavigationController> m_navigationController;
};
