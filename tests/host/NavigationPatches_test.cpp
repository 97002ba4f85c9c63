// The app's additions to the navigation add-on's screens, driven as a person drives them.
#include "HostTestFixture.h"

#include <fstream>
#include <sstream>

#include "Foundation/NSLog.h"
#include "NavigationPatches.h"
#include "ScriptRuntime/ScreenController.h"
#include "ScriptRuntime/ScreenTabController.h"
#include "UIKit/Automation/Driver.h"
#include "UIKit/Automation/ViewFinder.h"
#include "UIKit/UIApplication.h"
#include "UIKit/UIImage.h"
#include "UIKit/UIImageView.h"
#include "UIKit/UINavigationController.h"

using Automation::Driver;
using Automation::ViewFinder;
using nlohmann::json;

namespace {

// Reads the whole file as bytes from the host app's Resources folder, two folders above the test
// sources, so the interface file and the PNG reach the test bundle unchanged.
std::string hostResource(const std::string& name)
{
    std::ifstream file(std::string(KVN_TEST_SOURCE_DIR) + "/../../host/Resources/" + name, std::ios::binary);
    std::stringstream contents;
    contents << file.rdbuf();
    return contents.str();
}

// The title doubles as the screen's one text, so a test can find the screen, or the tab named
// after it, by that text.
json screen(const std::string& title, json style = json::object(), json navigatorStyle = json::object())
{
    return {{"type", "screen"}, {"title", title}, {"texts", {title}}, {"style", std::move(style)}, {"navigatorStyle", std::move(navigatorStyle)}};
}

// Each title becomes a stack holding a single screen; `style` goes on the tabs layout itself,
// which is where the overlay settings are read from.
json tabs(const std::vector<std::string>& titles, json style = json::object())
{
    json children = json::array();
    for (const auto& title : titles)
        children.push_back({{"type", "stack"}, {"children", {screen(title)}}});
    return {{"type", "tabs"}, {"children", children}, {"style", std::move(style)}};
}

} // namespace

// Uses a bare window of its own, not the root screen, so the tab controller that `make` builds is
// the window's root.
class NavigationPatchesTest : public HostTest {
protected:
    void SetUp() override
    {
        HostTest::SetUp();
        // Installed before any `make`, so every controller the tests build comes from the patched
        // add-on.
        NavigationPatches::install();
        // The overlay's default view, "OverlayButton", is loaded from this interface file; a name
        // with no such file is the broken case logged further down.
        bundle->writeFile("OverlayButton.nib.json", hostResource("OverlayButton.nib.json"));
        bundle->writeFile("overlay-button@2x.png", hostResource("overlay-button@2x.png"));
        window = std::make_shared<UIWindow>();
        window->init();
    }

    // A layout the add-on rejects gives null and records its error without stopping the test;
    // callers assert on the result.
    std::shared_ptr<UIViewController> make(const json& layout)
    {
        std::string error;
        auto controller = NavigationManager::sharedInstance()->controllerWithLayout(layout, json::object(), error);
        EXPECT_TRUE(controller) << error;
        return controller;
    }

    // One pump lets the tab controller lay out and the overlay be added before anything is
    // checked; the cast gives null when the root is not a tab controller.
    std::shared_ptr<ScreenTabController> show(const std::shared_ptr<UIViewController>& root)
    {
        window->setRootViewController(root);
        window->makeKeyAndVisible();
        loop->pump();
        return std::dynamic_pointer_cast<ScreenTabController>(root);
    }

    // Goes through the driver's hit test, so a hidden or covered view fails with the driver's
    // message instead of being pressed; the pump lets the new selection land.
    void tap(const std::shared_ptr<UIView>& view)
    {
        ASSERT_TRUE(view);
        auto result = Driver::tap(view);
        ASSERT_TRUE(result) << result.message();
        loop->pump();
    }

    // Searched in the whole window by accessibility identifier; null when the shown tabs carry no
    // button.
    std::shared_ptr<UIView> overlayButton() { return ViewFinder::viewWithAccessibilityIdentifier(window, "OverlayButton"); }
};

TEST_F(NavigationPatchesTest, TheOverlayButtonFloatsOverTheTabBarAndSelectsItsTab)
{
    struct Case {
        json overlay;
        long selected;
        const char* why;
    } cases[] = {
        {{{"view", "OverlayButton"}, {"overlayTabIndex", 1}}, 1, "the second tab"},
        {json::object(), 1, "no view: \"OverlayButton\"; no index: the one the earlier tab controller stored"},
        {{{"overlayTabIndex", "2"}}, 2, "the index as text, as a script reading it from settings writes it"},
        {{{"overlayTabIndex", " 1 "}}, 1, "text with spaces round the number"},
        {{{"overlayTabIndex", 1.0}}, 1, "a whole number converted from a script number"},
        // Read as the platform reads a number or a text as an integer.
        {{{"overlayTabIndex", 1.5}}, 1, "a fraction is cut off"},
        {{{"overlayTabIndex", 2.99}}, 2, "cut off, not rounded"},
        {{{"overlayTabIndex", true}}, 1, "true counts one"},
        {{{"overlayTabIndex", false}}, 0, "false counts nought"},
        {{{"overlayTabIndex", "2x"}}, 2, "text gives its leading number"},
        {{{"overlayTabIndex", "two"}}, 0, "text that is no number gives nought"},
        {{{"overlayTabIndex", ""}}, 0, "empty text gives nought"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        auto controller = show(make(tabs({"Home", "Identify", "Settings"}, {{"overlay", c.overlay}})));
        ASSERT_TRUE(controller);
        auto button = overlayButton();
        ASSERT_TRUE(button);
        EXPECT_EQ(button, NavigationPatches::overlayView());
        EXPECT_EQ(button->superview(), controller->tabBar());
        EXPECT_EQ(controller->tabBar()->subviews().back(), button) << "in front of the tabs' buttons";
        // Centred on the 375-point bar: 375 / 2 - 30 = 157.5 across, and 24 points above the bar's
        // top edge, 60 by 60.
        EXPECT_EQ(button->frame(), CGRectMake(375.0 / 2 - 30, -24, 60, 60));

        // The middle tab lies under the button; the first and the last are free. The button
        // starts from a tab other than the one it must select.
        const long from = c.selected == 2 ? 0 : 2;
        tap(ViewFinder::viewWithText(window, from == 0 ? "Home" : "Settings"));
        ASSERT_EQ(controller->selectedIndex(), from);
        tap(button);
        EXPECT_EQ(controller->selectedIndex(), c.selected);
    }
}

// The index lives for the process, as the button view does: a later layout that gives one
// replaces it for every button, one that gives none keeps it, and a button whose tab controller
// lacks that tab leaves its selection alone.
TEST_F(NavigationPatchesTest, TheOverlayIndexIsTheLastOneATabLayoutGave)
{
    // All three are built before any is shown; the third gives no index, so the one stored is
    // still the second's 3.
    auto older = make(tabs({"A1", "A2", "A3"}, {{"overlay", {{"overlayTabIndex", 1}}}}));
    auto newer = make(tabs({"B1", "B2", "B3", "B4", "B5"}, {{"overlay", {{"overlayTabIndex", 3}}}}));
    auto unset = make(tabs({"C1", "C2", "C3", "C4", "C5"}, {{"overlay", json::object()}}));
    EXPECT_EQ(NavigationPatches::overlayTabIndex(), 3);

    const struct {
        std::shared_ptr<UIViewController> root;
        long selected;
        const char* why;
    } cases[] = {
        {newer, 3, "its own index, the last given"},
        {unset, 3, "no index of its own: the newer controller's"},
        {older, 0, "the older controller has no fourth tab: its selection stays"},
    };
    // Each case first taps its first tab, so the button's tap starts from index 0; the older
    // controller has tabs 0 to 2 only, so index 3 leaves it at 0.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        auto controller = show(c.root);
        tap(ViewFinder::viewWithText(window, controller->viewControllers().front()->title().value_or("")));
        ASSERT_EQ(controller->selectedIndex(), 0);
        tap(overlayButton());
        EXPECT_EQ(controller->selectedIndex(), c.selected);
    }
}

TEST_F(NavigationPatchesTest, ABrokenOverlayIsLoggedAndTheTabsStillWork)
{
    struct Case {
        json overlay;
        const char* why;
    } cases[] = {
        {{{"view", "NoSuchInterface"}}, "a missing interface file"},
        {{{"overlayTabIndex", nullptr}}, "an index that is neither a number nor a text"},
        {{{"overlayTabIndex", json::array({1})}}, "an index in a list"},
        {json::array(), "an overlay that is not a dictionary"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        std::vector<std::string> lines;
        // Catches NSLog lines only while the broken layout is built and shown; the observer is
        // cleared before the taps so their lines are not counted.
        NSLogSetObserverForTesting([&](const std::string& message) { lines.push_back(message); });
        auto controller = show(make(tabs({"Home", "Identify", "Settings"}, {{"overlay", c.overlay}})));
        NSLogSetObserverForTesting(nullptr);

        ASSERT_TRUE(controller);
        EXPECT_FALSE(overlayButton()) << "no button in this tab bar";
        // The search for "finally" starts at the exception's line, so it passes only when
        // "finally" is logged after it.
        auto exception = std::find_if(lines.begin(), lines.end(), [](const auto& line) { return line.starts_with("OVERLAY INIT Exception: "); });
        ASSERT_NE(exception, lines.end());
        EXPECT_NE(std::find(exception, lines.end(), "finally"), lines.end()) << "\"finally\" follows the exception";
        // The tab bar must still switch tabs even though the overlay failed to load.
        tap(ViewFinder::viewWithText(window, "Settings"));
        EXPECT_EQ(controller->selectedIndex(), 2);
    }
}

TEST_F(NavigationPatchesTest, AScreenThatHidesTheTabBarTakesTheOverlayWithItAndTheNextBringsThemBack)
{
    auto controller = show(make(tabs({"Home", "Identify", "Settings"}, {{"overlay", json::object()}})));
    auto bar = controller->tabBar();
    auto stack = std::dynamic_pointer_cast<UINavigationController>(controller->selectedViewController());
    ASSERT_TRUE(stack);

    // A screen whose navigator style hides both the tab bar and the navigation bar, pushed onto
    // the selected tab's stack.
    stack->pushViewController_animated(ScreenController::controllerWithLayout(screen("Hidden", {}, {{"tabBarHidden", true}, {"navBarHidden", true}}), json::object()), true);
    runFor(UIViewControllerTransitionDuration + 0.1);
    // The bar is moved, not removed: translated down by 49 + 90 points; the button sat above it
    // and must leave the window too, and the status bar turns light.
    EXPECT_EQ(bar->transform(), CGAffineTransformMakeTranslation(0, 49 + 90));
    EXPECT_FALSE(overlayButton()) << "the button stood above the bar; it must go too";
    EXPECT_FALSE(ViewFinder::viewWithText(window, "Settings"));
    EXPECT_EQ(UIApplication::sharedApplication()->statusBarStyle(), UIStatusBarStyle::LightContent);

    // The next screen does not hide the bar, so the bar and the button come back, while its own
    // "dark" scheme replaces the light default.
    stack->pushViewController_animated(
        ScreenController::controllerWithLayout(screen("Dark text", {}, {{"statusBarTextColorScheme", "dark"}, {"navBarHidden", true}}), json::object()), true);
    runFor(UIViewControllerTransitionDuration + 0.1);
    EXPECT_TRUE(CGAffineTransformIsIdentity(bar->transform()));
    EXPECT_TRUE(overlayButton());
    EXPECT_EQ(UIApplication::sharedApplication()->statusBarStyle(), UIStatusBarStyle::DarkContent)
        << "the screen's own scheme is applied after the light default";

    // Popping back to the first screen leaves the bar where it is and its tabs usable.
    stack->popToRootViewControllerAnimated(true);
    runFor(UIViewControllerTransitionDuration + 0.1);
    EXPECT_TRUE(CGAffineTransformIsIdentity(bar->transform()));
    tap(ViewFinder::viewWithText(window, "Settings"));
    EXPECT_EQ(controller->selectedIndex(), 2);
}

TEST_F(NavigationPatchesTest, AScreenNamingABackgroundSwapsTheRootBackgroundAndTheSwapStays)
{
    // Two images of different sizes, so the size of the image shown tells which one is the
    // background.
    bundle->addImage("root-background", 30, 40);
    bundle->addImage("other-background", 50, 20);
    auto layout = tabs({"Identify", "Settings"});
    // Only the first tab's screen names a root background; the screen that shows it is then the
    // one titled "Home".
    layout["children"][0]["children"][0] = screen("Home", {{"rootBackgroundImageName", "root-background"}});
    auto controller = show(make(layout));
    auto root = NavigationPatches::rootBackgroundController();
    ASSERT_TRUE(root);
    EXPECT_EQ(root->title(), "Home");
    // Reads the first subview of the root screen's view; the size is zero when that is not an
    // image view or it holds no image.
    auto backgroundSize = [&] {
        auto imageView = std::dynamic_pointer_cast<UIImageView>(root->view()->subviews().front());
        return imageView && imageView->image() ? imageView->image()->size() : CGSizeZero;
    };
    EXPECT_EQ(backgroundSize(), CGSizeMake(30, 40));

    auto stack = std::dynamic_pointer_cast<UINavigationController>(controller->selectedViewController());
    // The pushed screen names another background in its navigator style; the root screen shows it,
    // stretched to the root view's bounds.
    stack->pushViewController_animated(
        ScreenController::controllerWithLayout(screen("Evening", {}, {{"rootBackgroundImageName", "other-background"}}), json::object()), true);
    runFor(UIViewControllerTransitionDuration + 0.1);
    EXPECT_EQ(backgroundSize(), CGSizeMake(50, 20));
    EXPECT_EQ(root->view()->subviews().front()->frame(), root->view()->bounds());

    // Popping does not restore the first image: the root screen stays the same controller and
    // keeps the 50 by 20 image.
    stack->popViewControllerAnimated(true);
    runFor(UIViewControllerTransitionDuration + 0.1);
    EXPECT_EQ(NavigationPatches::rootBackgroundController(), root);
    EXPECT_EQ(backgroundSize(), CGSizeMake(50, 20)) << "the swap outlives the screen that made it";
}
