/*
 * Navigation bar tests render a window at twice its point size and read back where tint-blue and
 * near-black pixels fall inside the bar. From these they check that the title is centred and kept
 * clear of buttons, and they also check the close glyph and the colour behind the status bar.
 * Other tests find bar buttons by accessibility label and tap them with the automation driver,
 * checking that actions fire, that hidden or disabled buttons take no taps, and that the back
 * button shortens and pops one screen. The fixture's screen makes titled controllers, and drawBar
 * shows a navigation controller and returns its bar's ink.
 */
#include "UIKitTestFixture.h"

#include "Foundation/NSLocale.h"
#include "InkFixtures.h"
#include "UIKit/Automation/Driver.h"
#include "UIKit/Automation/ViewFinder.h"
#include "UIKit/LayoutCycle.h"
#include "UIKit/UIBarButtonItem.h"
#include "UIKit/UIColor.h"
#include "UIKit/UINavigationController.h"
#include "UIKit/UINavigationItem.h"

namespace {

// Where pixels of the tint's blue and of the title's black lie in the bar (points).
struct BarInk {
    // Stays null until a pixel of that colour is found, so CGRectIsNull means the colour is absent
    // from the bar.
    CGRect blue = CGRectNull;
    CGRect black = CGRectNull;
};

// Widens rect to take in the half-point square at (x, y), one pixel at scale 2; a null rect
// becomes that square. For example (10, 10, 0.5, 0.5) grown by (12, 10) becomes (10, 10, 2.5,
// 0.5).
CGRect grow(CGRect rect, CGFloat x, CGFloat y)
{
    if (CGRectIsNull(rect))
        return CGRectMake(x, y, 0.5, 0.5);
    CGFloat x0 = std::min(rect.origin.x, x), y0 = std::min(rect.origin.y, y);
    CGFloat x1 = std::max(CGRectGetMaxX(rect), x + 0.5), y1 = std::max(CGRectGetMaxY(rect), y + 0.5);
    return CGRectMake(x0, y0, x1 - x0, y1 - y0);
}

BarInk barInk(const UIImage& image, CGRect bar)
{
    BarInk ink;
    auto cg = image.CGImage();
    // Rows are pixels at scale 2, so a bar from y 20 to 64 points is scanned over pixel rows 40 to
    // 127; every column of the image is read, not only the bar's width.
    for (size_t y = size_t(bar.origin.y * 2); y < size_t(CGRectGetMaxY(bar) * 2); ++y)
        for (size_t x = 0; x < cg->width(); ++x) {
            uint32_t p = cg->pixelAt(x, y);
            // Red is taken from bits 16 to 23, green from 8 to 15 and blue from the lowest byte;
            // the top byte is ignored.
            int r = (p >> 16) & 0xFF, g = (p >> 8) & 0xFF, b = p & 0xFF;
            // Blue is tested first, as a strongly blue pixel with little red; the black test needs
            // all three channels below 0x60, so no pixel can count as both.
            if (b > 0xC0 && r < 0x60)
                ink.blue = grow(ink.blue, x / 2.0, y / 2.0);
            else if (r < 0x60 && g < 0x60 && b < 0x60)
                ink.black = grow(ink.black, x / 2.0, y / 2.0);
        }
    return ink;
}

} // namespace

class UINavigationBarTest : public UIKitTest {
protected:
    std::shared_ptr<UIViewController> screen(const std::string& title)
    {
        auto controller = std::make_shared<UIViewController>();
        controller->init();
        controller->setTitle(title);
        return controller;
    }

    BarInk drawBar(const std::shared_ptr<UINavigationController>& navigation)
    {
        auto window = showWindow(navigation);
        auto bar = navigation->navigationBar();
        // The whole window is drawn with screen updates applied, at scale 2, before the bar's
        // frame is measured in it.
        auto image = fixtures::render(window->bounds().size, 2, [&] { window->drawViewHierarchyInRect_afterScreenUpdates(window->bounds(), true); });
        return barInk(*image, bar->frame());
    }
};

TEST_F(UINavigationBarTest, DrawsTheTitleAndTheButtonsTitles)
{
    auto navigation = std::make_shared<UINavigationController>();
    navigation->initWithRootViewController(screen("Accounts"));
    auto details = screen("Details");
    auto done = std::make_shared<UIBarButtonItem>();
    done->initWithTitle_style_target_action("Done", UIBarButtonItemStyle::Done, nullptr, nullptr);
    details->navigationItem()->setRightBarButtonItem(done);
    navigation->pushViewController_animated(details, false);

    BarInk ink = drawBar(navigation);
    CGFloat width = navigation->navigationBar()->bounds().size.width;
    ASSERT_FALSE(CGRectIsNull(ink.black));
    // ink.blue is one rectangle round every blue pixel, so here it spans both the back button and
    // Done: its left edge checks the one and its right edge the other.
    ASSERT_FALSE(CGRectIsNull(ink.blue));
    EXPECT_NEAR(CGRectGetMidX(ink.black), width / 2, 1.0) << "the title is centred";
    EXPECT_LT(ink.blue.origin.x, 20) << "the back button at the left";
    EXPECT_GT(CGRectGetMaxX(ink.blue), width - 20) << "Done at the right";
}

TEST_F(UINavigationBarTest, ALongTitleStopsShortOfTheButtons)
{
    auto root = screen("A title far too long to fit between the buttons of a navigation bar");
    auto cancel = std::make_shared<UIBarButtonItem>();
    cancel->initWithTitle_style_target_action("Cancel", UIBarButtonItemStyle::Plain, nullptr, nullptr);
    root->navigationItem()->setLeftBarButtonItem(cancel);
    auto navigation = std::make_shared<UINavigationController>();
    navigation->initWithRootViewController(root);

    BarInk ink = drawBar(navigation);
    ASSERT_FALSE(CGRectIsNull(ink.black));
    CGFloat width = navigation->navigationBar()->bounds().size.width;
    CGFloat cancelRight = 8 + 52.92; // "Cancel" at 17 pt
    // The title's ink must begin right of Cancel's right edge and end as far short of the bar's
    // other edge, a symmetric gap even though the right side has no button.
    EXPECT_GT(ink.black.origin.x, cancelRight) << "clear of Cancel";
    EXPECT_LT(CGRectGetMaxX(ink.black), width - cancelRight) << "and as far from the other edge";
}

// The back button gives way to the screen's title: its full name, then "Back", then only
// its arrow, as long as the title would otherwise be cut.
TEST_F(UINavigationBarTest, TheBackButtonShortensToKeepTheTitleWhole)
{
    struct Case {
        const char* below;
        const char* top;
        const char* back;
        const char* why;
    };
    // Each case pushes screen top over screen below and reads the back button's title after
    // layout; every expected title begins with the arrow character.
    const Case cases[] = {
        {"Home", "Details", "\u2039 Home", "room for both"},
        {"Check your details", "Documents", "\u2039 Back", "the full back title would cut the title"},
        {"Check your details", "Choose your identity paper", "\u2039", "even \"Back\" would cut the title"},
        {"", "Details", "\u2039 Back", "a screen without a title is gone back to as \"Back\""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        // A new controller and window for each case, so no layout from an earlier case carries
        // over.
        auto navigation = std::make_shared<UINavigationController>();
        navigation->initWithRootViewController(screen(c.below));
        navigation->pushViewController_animated(screen(c.top), false);
        auto window = showWindow(navigation);
        window->layoutIfNeeded();
        EXPECT_EQ(navigation->navigationBar()->backButtonTitle(), c.back);
    }

    // And the title is drawn whole: as wide as it is on a bar without a back button.
    auto alone = std::make_shared<UINavigationController>();
    alone->initWithRootViewController(screen("Document selection"));
    BarInk whole = drawBar(alone);
    auto stacked = std::make_shared<UINavigationController>();
    stacked->initWithRootViewController(screen("Check your details"));
    stacked->pushViewController_animated(screen("Document selection"), false);
    BarInk beside = drawBar(stacked);
    ASSERT_FALSE(CGRectIsNull(beside.black));
    // Beside a back button the title's black ink must be as wide as alone, within a point, so it
    // was not cut.
    EXPECT_NEAR(beside.black.size.width, whole.black.size.width, 1.0);
}

TEST_F(UINavigationBarTest, TappingAButtonsTitleSendsItsAction)
{
    auto root = screen("Result");
    std::vector<std::string> sent;
    auto makeItem = [&](const std::string& title) {
        auto item = std::make_shared<UIBarButtonItem>();
        // Every item starts titled "Item" and is renamed only after being set on the navigation
        // item, so finding it by its new title shows the bar picked up the later title.
        item->initWithTitle_style_target_action("Item", UIBarButtonItemStyle::Plain, nullptr,
                                                [&sent, title](const std::shared_ptr<UIBarButtonItem>&) { sent.push_back(title); });
        return item;
    };
    auto retry = makeItem("retry");
    auto close = makeItem("close");
    root->navigationItem()->setLeftBarButtonItem(retry);
    root->navigationItem()->setRightBarButtonItem(close);
    // Screens often retitle their items after set-up.
    retry->setTitle("Retry");
    close->setTitle("Close");
    auto navigation = std::make_shared<UINavigationController>();
    navigation->initWithRootViewController(root);
    auto window = showWindow(navigation);
    window->layoutIfNeeded();

    // Taps each button in turn and checks the latest name; the count afterwards rules out one tap
    // firing twice.
    for (const auto& [title, expected] : {std::pair{"Retry", "retry"}, std::pair{"Close", "close"}}) {
        SCOPED_TRACE(title);
        auto target = Automation::ViewFinder::viewWithAccessibilityLabel(window, title);
        ASSERT_TRUE(target);
        auto tapped = Automation::Driver::tap(target);
        ASSERT_TRUE(tapped) << tapped.message();
        ASSERT_FALSE(sent.empty());
        EXPECT_EQ(sent.back(), expected);
    }
    EXPECT_EQ(sent.size(), 2u);

    // A disabled item, or a screen pushed over it, takes no taps.
    close->setEnabled(false);
    // The tap's result is not checked; only that no action ran counts.
    Automation::Driver::tap(Automation::ViewFinder::viewWithAccessibilityLabel(window, "Close"));
    EXPECT_EQ(sent.size(), 2u);
    navigation->pushViewController_animated(screen("Next"), false);
    window->layoutIfNeeded();
    // After the push the bar shows the new screen's items, so the old Retry target is gone.
    EXPECT_FALSE(Automation::ViewFinder::viewWithAccessibilityLabel(window, "Retry")) << "the pushed screen has no items";
}

// The back button is a button: a tap on it goes back one screen, unless the screen hides it.
TEST_F(UINavigationBarTest, TappingTheBackButtonGoesBackOneScreen)
{
    auto navigation = std::make_shared<UINavigationController>();
    navigation->initWithRootViewController(screen("Country"));
    navigation->pushViewController_animated(screen("Document"), false);
    auto photos = screen("Photos");
    navigation->pushViewController_animated(photos, false);
    auto window = showWindow(navigation);
    window->layoutIfNeeded();
    // Three screens deep, the back button names the screen just below the top one.
    ASSERT_EQ(navigation->navigationBar()->backButtonTitle(), "\u2039 Document");

    // A screen that hides its back button after the bar was laid out takes no tap on it.
    auto stale = Automation::ViewFinder::viewWithAccessibilityLabel(window, "Document");
    ASSERT_TRUE(stale) << "the back button is a target";
    photos->navigationItem()->setHidesBackButton(true);
    Automation::Driver::tap(stale);
    // A second on the clock lets any pop that did start finish before the stack is counted.
    runFor(1.0);
    EXPECT_EQ(navigation->viewControllers().size(), 3u) << "the hidden back button goes nowhere";
    EXPECT_FALSE(Automation::ViewFinder::viewWithAccessibilityLabel(window, "Document")) << "and is no target";
    // Shown again, without the bar being laid out in between: a target again.
    photos->navigationItem()->setHidesBackButton(false);

    auto back = Automation::ViewFinder::viewWithAccessibilityLabel(window, "Document");
    ASSERT_TRUE(back);
    auto tapped = Automation::Driver::tap(back);
    ASSERT_TRUE(tapped) << tapped.message();
    (void)Automation::Driver::tap(back); // a double tap goes back once
    runFor(1.0);
    window->layoutIfNeeded();
    ASSERT_EQ(navigation->viewControllers().size(), 2u);
    EXPECT_EQ(navigation->navigationBar()->backButtonTitle(), "\u2039 Country");
    auto again = Automation::Driver::tap(Automation::ViewFinder::viewWithAccessibilityLabel(window, "Country"));
    ASSERT_TRUE(again) << again.message();
    runFor(1.0);
    window->layoutIfNeeded();
    EXPECT_EQ(navigation->viewControllers().size(), 1u);
    // On the root screen there is no back button title at all.
    EXPECT_FALSE(navigation->navigationBar()->backButtonTitle()) << "nothing to go back to";
}

TEST_F(UINavigationBarTest, SystemItemsDrawTheirTitleOrGlyphAndAnswerTaps)
{
    struct Case {
        UIBarButtonSystemItem item;
        const char* label;
        bool blueInk; // a title in the tint; the close glyph is grey
    };
    const Case cases[] = {
        {UIBarButtonSystemItem::Cancel, "Cancel", true},
        {UIBarButtonSystemItem::Done, "Done", true},
        {UIBarButtonSystemItem::Close, "Close", false},
    };
    // English for every case so the labels below match; the override is reset after the loop.
    NSLocale::setPreferredLanguages({"en"});
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        auto navigation = std::make_shared<UINavigationController>();
        auto root = screen("Check");
        navigation->initWithRootViewController(root);
        int taps = 0;
        auto item = std::make_shared<UIBarButtonItem>();
        item->initWithBarButtonSystemItem_target_action(c.item, nullptr, [&](const auto&) { ++taps; });
        root->navigationItem()->setRightBarButtonItem(item);

        auto window = showWindow(navigation);
        auto image =
            fixtures::render(window->bounds().size, 2, [&] { window->drawViewHierarchyInRect_afterScreenUpdates(window->bounds(), true); });
        BarInk ink = barInk(*image, navigation->navigationBar()->frame());
        CGFloat width = navigation->navigationBar()->bounds().size.width;
        // The close glyph draws no tint blue, so blue ink must be found exactly for the titled
        // items.
        EXPECT_EQ(!CGRectIsNull(ink.blue), c.blueInk);
        if (c.blueInk) {
            EXPECT_GT(CGRectGetMaxX(ink.blue), width - 20) << "the system title at the right";
        }
        auto target = Automation::ViewFinder::viewWithAccessibilityLabel(window, c.label);
        ASSERT_TRUE(target) << "named by its system title";
        EXPECT_TRUE(Automation::Driver::tap(target));
        // One tap runs the action once.
        EXPECT_EQ(taps, 1);
    }
    NSLocale::resetOverrides();
}

TEST_F(UINavigationBarTest, CloseGlyphIsGreyDiscAtTheRight)
{
    auto navigation = std::make_shared<UINavigationController>();
    auto root = screen("");
    navigation->initWithRootViewController(root);
    auto close = std::make_shared<UIBarButtonItem>();
    close->initWithBarButtonSystemItem_target_action(UIBarButtonSystemItem::Close, nullptr, nullptr);
    root->navigationItem()->setRightBarButtonItem(close);
    auto window = showWindow(navigation);
    auto bar = navigation->navigationBar();
    auto image =
        fixtures::render(window->bounds().size, 2, [&] { window->drawViewHierarchyInRect_afterScreenUpdates(window->bounds(), true); });
    CGRect frame = bar->frame();
    // The disc's centre is darker than the bar; its cross darker still. The left is bare bar.
    auto at = [&](CGFloat x, CGFloat y) { return image->CGImage()->pixelAt(size_t(x * 2), size_t(y * 2)) & 0xFF; };
    CGFloat midY = CGRectGetMidY(frame);
    // The disc's centre is expected 8 + 15 points in from the bar's right edge; on a bar 320
    // points wide, say, that is x 297.
    CGFloat discX = frame.size.width - 8 - 15;
    // The centre must be more than 40 darker than bare bar at x 20, 11 points further right must
    // still be darker, and 3 points from the edge must match the bare bar exactly.
    EXPECT_LT(at(discX, midY), at(20, midY) - 40) << "the cross at the disc's centre";
    EXPECT_LT(at(discX + 11, midY), at(20, midY)) << "the disc round it";
    EXPECT_EQ(at(frame.size.width - 3, midY), at(20, midY)) << "nothing beyond the margin";
}

// The status bar stands on the bar's colour: a dark screen's content does not show above a
// light bar (nor the window's white above a dark one), and a bar that is not at the top of
// the window reaches nowhere.
TEST_F(UINavigationBarTest, TheBarReachesUpBehindTheStatusBar)
{
    struct Case {
        UIBarStyle style;
        std::shared_ptr<UIColor> content;
    };
    // A light default bar over dark blue content and a black bar over white content, so a status
    // bar area showing the content would differ from the bar.
    for (const auto& c : { Case { UIBarStyle::Default, UIColor::colorWithRed_green_blue_alpha(0.05, 0.1, 0.3, 1) },
                           Case { UIBarStyle::Black, UIColor::whiteColor() } }) {
        auto top = screen("Home");
        top->view()->setBackgroundColor(c.content);
        auto navigation = std::make_shared<UINavigationController>();
        navigation->initWithRootViewController(top);
        navigation->navigationBar()->setBarStyle(c.style);
        auto window = showWindow(navigation);
        window->layoutIfNeeded();
        auto image = fixtures::render(window->bounds().size, 2, [&] { window->drawViewHierarchyInRect_afterScreenUpdates(window->bounds(), true); });
        // Pixels: the status bar's 20 points are rows 0 to 39; row 100 is the bar itself, left of its title.
        uint32_t bar = image->CGImage()->pixelAt(20, 100) & 0xFFFFFF;
        // Pixel rows 0, 20 and 39 are points 0, 10 and 19.5: top, middle and bottom of the
        // 20-point status bar area.
        for (size_t y : { 0, 20, 39 })
            EXPECT_EQ(image->CGImage()->pixelAt(20, y) & 0xFFFFFF, bar) << "pixel row " << y;
    }
}

TEST_F(UINavigationBarTest, ItsButtonTargetsAreMadeAgainOnlyWhenTheButtonsChangedSoLayoutSettles)
{
    auto root = screen("Result");
    auto close = std::make_shared<UIBarButtonItem>();
    close->initWithTitle_style_target_action("Close", UIBarButtonItemStyle::Plain, nullptr, nullptr);
    root->navigationItem()->setRightBarButtonItem(close);
    auto navigation = std::make_shared<UINavigationController>();
    navigation->initWithRootViewController(root);
    auto window = showWindow(navigation);
    // pump lets the layout cycle run; no layout may remain marked afterwards, or a bar that marks
    // itself while laying out would never settle.
    pump();
    EXPECT_FALSE(kvn::LayoutCycle::hasPendingLayout()) << "laying the bar out must not mark layout again";
    auto target = Automation::ViewFinder::viewWithAccessibilityLabel(window, "Close");
    ASSERT_TRUE(target);

    // A layout that changes nothing keeps the target a finger may be on.
    navigation->navigationBar()->setNeedsLayout();
    pump();
    EXPECT_EQ(Automation::ViewFinder::viewWithAccessibilityLabel(window, "Close"), target);

    // A retitled item gets a target of its width.
    close->setTitle("Close this screen");
    navigation->navigationBar()->setNeedsLayout();
    pump();
    auto wider = Automation::ViewFinder::viewWithAccessibilityLabel(window, "Close this screen");
    ASSERT_TRUE(wider);
    // The new target is wider because its title is.
    EXPECT_GT(wider->frame().size.width, target->frame().size.width);
}
