/*
 * Lays out a 320-point toolbar with German as the preferred language and checks where its buttons
 * land. A fixed space takes its set width, or 8 points when that width is zero, and flexible
 * spaces share out what is left. Each case sets fresh items and lays them out. It then reads the x
 * of every UIButton subview, in subview order, and checks that each title is the German system
 * title.
 */
#include "UIKitTestFixture.h"

#include "Foundation/NSLocale.h"
#include "UIKit/UIBarButtonItem.h"
#include "UIKit/UIButton.h"
#include "UIKit/UIToolbar.h"

namespace {

// Makes a system bar item with no target or action. A width of 0 is left for the toolbar to fill
// in, as the second case's expected x of 8 shows.
std::shared_ptr<UIBarButtonItem> systemItem(UIBarButtonSystemItem kind, CGFloat width = 0)
{
    auto item = std::make_shared<UIBarButtonItem>();
    item->initWithBarButtonSystemItem_target_action(kind, nullptr, nullptr);
    item->setWidth(width);
    return item;
}

} // namespace

class UIToolbarTest : public UIKitTest {};

TEST_F(UIToolbarTest, FixedSpacesTakeTheirWidthAndFlexibleOnesShareTheRest)
{
    NSLocale::setPreferredLanguages({"de"});
    struct Case {
        std::vector<std::shared_ptr<UIBarButtonItem>> items;
        std::vector<CGFloat> buttonXs;
        const char* why;
    };
    const Case cases[] = {
        {{systemItem(UIBarButtonSystemItem::FixedSpace, 20), systemItem(UIBarButtonSystemItem::Cancel),
          systemItem(UIBarButtonSystemItem::FlexibleSpace), systemItem(UIBarButtonSystemItem::Done)},
         {20, 240},
         "a fixed space of 20 before, a flexible one between"},
        {{systemItem(UIBarButtonSystemItem::FixedSpace), systemItem(UIBarButtonSystemItem::Done)}, {8}, "the system's 8 points"},
        {{systemItem(UIBarButtonSystemItem::FlexibleSpace), systemItem(UIBarButtonSystemItem::Done),
          systemItem(UIBarButtonSystemItem::FlexibleSpace)},
         {120},
         "two flexible spaces centre the button"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        // Each case gets a new toolbar, so no layout from an earlier case carries over.
        auto toolbar = std::make_shared<UIToolbar>();
        toolbar->initWithFrame(CGRectMake(0, 0, 320, UIToolbar::kHeight));
        toolbar->setItems(c.items);
        toolbar->layoutIfNeeded();
        std::vector<CGFloat> xs;
        std::vector<std::string> titles;
        for (const auto& view : toolbar->subviews())
            if (auto button = std::dynamic_pointer_cast<UIButton>(view)) {
                xs.push_back(button->frame().origin.x);
                titles.push_back(button->titleForState(UIControlStateNormal).value_or(""));
            }
        // Buttons are compared in subview order, which the expected lists assume matches the item
        // order.
        EXPECT_EQ(xs, c.buttonXs);
        for (const auto& title : titles)
            EXPECT_TRUE(title == "Abbrechen" || title == "Fertig") << title << ": the system's title in the user's language";
    }
    // Puts the preferred languages back so later tests see the default locale.
    NSLocale::resetOverrides();
}
