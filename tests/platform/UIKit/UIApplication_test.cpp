/*
 * Tests for the shared application object. They cover the lifecycle notifications and the state at
 * each one, URL opening, windows and key status, and the status bar. Observers registered in SetUp
 * record each notification with the application state at that moment, and TearDown removes them.
 * StatusBarAppearanceTest points the main bundle at a temporary Info.json, so each test chooses
 * whether screens or the application decide the status bar. The checks cover style, hiding, and
 * the room that a hidden bar gives back to navigation bars, views and top layout guides.
 */
#include "UIKitTestFixture.h"

#include <fstream>

#include "Foundation/NSBundle.h"
#include "Foundation/NSNotificationCenter.h"
#include "UIKit/NSLayoutConstraint.h"
#include "UIKit/NSLayoutDimension.h"
#include "UIKit/NSLayoutXAxisAnchor.h"
#include "UIKit/NSLayoutYAxisAnchor.h"
#include "UIKit/UILayoutGuide.h"
#include "UIKit/UINavigationBar.h"
#include "UIKit/UINavigationController.h"
#include "UIKit/UIScreen.h"

namespace {

// One notification as received: its name, and the state the application reported while it was
// being delivered.
struct Heard {
    std::string name;
    UIApplicationState stateThen;
};

} // namespace

class UIApplicationTest : public UIKitTest {
protected:
    void SetUp() override
    {
        UIKitTest::SetUp();
        app = UIApplication::sharedApplication();
        auto center = NSNotificationCenter::defaultCenter();
        // One block is registered for each of the four lifecycle notifications, with nil for
        // object and queue, so the blocks run during the post call itself.
        for (const auto& name : {UIApplicationWillResignActiveNotification, UIApplicationDidEnterBackgroundNotification,
                                 UIApplicationWillEnterForegroundNotification, UIApplicationDidBecomeActiveNotification})
            observers.push_back(center->addObserverForName_object_queue_usingBlock(name, nullptr, nullptr, [this](const NSNotification& n) {
                // Every notification must be posted with the shared application as its object.
                EXPECT_EQ(n.object(), app.get());
                // The state is read inside the block, so heard shows the state the application was
                // in while each notification was delivered.
                heard.push_back({n.name(), app->applicationState()});
            }));
    }

    void TearDown() override
    {
        // The blocks capture this. They are removed before the fixture is destroyed, so later
        // posts through the same default center do not reach it.
        for (const auto& observer : observers)
            NSNotificationCenter::defaultCenter()->removeObserver(observer);
        UIKitTest::TearDown();
    }

    std::vector<std::string> heardNames() const
    {
        std::vector<std::string> names;
        for (const auto& h : heard)
            names.push_back(h.name);
        return names;
    }

    std::shared_ptr<UIApplication> app;
    std::vector<std::shared_ptr<NSNotificationObserver>> observers;
    std::vector<Heard> heard;
};

TEST_F(UIApplicationTest, NotificationNamesAreThePlatformsTexts)
{
    EXPECT_EQ(UIApplicationDidEnterBackgroundNotification, "UIApplicationDidEnterBackgroundNotification");
    EXPECT_EQ(UIApplicationWillEnterForegroundNotification, "UIApplicationWillEnterForegroundNotification");
    EXPECT_EQ(UIApplicationWillResignActiveNotification, "UIApplicationWillResignActiveNotification");
    EXPECT_EQ(UIApplicationDidBecomeActiveNotification, "UIApplicationDidBecomeActiveNotification");
}

TEST_F(UIApplicationTest, BackgroundAndForegroundPostInOrderWithTheNewState)
{
    EXPECT_EQ(app->applicationState(), UIApplicationState::Active);
    app->simulateEnterBackground();
    // Entering the background a second time posts nothing, which is why exactly four notifications
    // are expected.
    app->simulateEnterBackground(); // already there: nothing more
    EXPECT_EQ(app->applicationState(), UIApplicationState::Background);
    app->simulateEnterForeground();
    EXPECT_EQ(app->applicationState(), UIApplicationState::Active);

    ASSERT_EQ(heard.size(), 4u);
    EXPECT_EQ(heardNames(), (std::vector<std::string>{UIApplicationWillResignActiveNotification, UIApplicationDidEnterBackgroundNotification,
                                                      UIApplicationWillEnterForegroundNotification, UIApplicationDidBecomeActiveNotification}));
    // Resigning active comes with Inactive, and entering the background already shows Background.
    // On the way back, Inactive comes first and Active last.
    EXPECT_EQ(heard[0].stateThen, UIApplicationState::Inactive);
    EXPECT_EQ(heard[1].stateThen, UIApplicationState::Background);
    EXPECT_EQ(heard[2].stateThen, UIApplicationState::Inactive);
    EXPECT_EQ(heard[3].stateThen, UIApplicationState::Active);
}

TEST_F(UIApplicationTest, ResignAndBecomeActiveAlone)
{
    app->simulateResignActive();
    // The application only resigned active and was never in the background. Entering the
    // foreground therefore skips the foreground notification and posts only the become-active one.
    app->simulateEnterForeground(); // not in the background: only becomes active
    EXPECT_EQ(heardNames(), (std::vector<std::string>{UIApplicationWillResignActiveNotification, UIApplicationDidBecomeActiveNotification}));
}

TEST_F(UIApplicationTest, CanOpenURL)
{
    struct Case {
        std::string url;
        bool openable;
        const char* why;
    };
    // Each case prints its reason on failure. The rejections cover an unknown scheme, a missing
    // scheme, an empty scheme, a scheme starting with a digit, and the empty string.
    for (const auto& c : std::vector<Case>{
             {"https://example.org/ok", true, "web"},
             {"HTTP://example.org", true, "schemes are case-insensitive"},
             {UIApplicationOpenSettingsURLString, true, "the settings page"},
             {"tel:+4989123", true, "phone"},
             {"unknownapp://x", false, "no application for the scheme"},
             {"example.org/path", false, "no scheme"},
             {"://x", false, "empty scheme"},
             {"1http://x", false, "a scheme starts with a letter"},
             {"", false, "empty"},
         })
        EXPECT_EQ(app->canOpenURL(c.url), c.openable) << c.why;
}

TEST_F(UIApplicationTest, OpenedURLsAreRecorded)
{
    EXPECT_TRUE(app->openURL("https://example.org/a"));
    // A URL that cannot be opened returns false and, as the later list shows, is not recorded.
    EXPECT_FALSE(app->openURL("unknownapp://b"));

    std::vector<bool> answers;
    // Passing an empty options map is enough for these calls.
    app->openURL_options_completionHandler(UIApplicationOpenSettingsURLString, {}, [&](bool ok) { answers.push_back(ok); });
    app->openURL_options_completionHandler("nothing", {}, [&](bool ok) { answers.push_back(ok); });
    // With no completion handler, the URL is still opened and recorded.
    app->openURL_options_completionHandler("https://example.org/c", {}, nullptr);
    // No completion runs before pump(), so handlers are not called from inside openURL.
    EXPECT_TRUE(answers.empty()) << "completions come on a later turn";
    pump();
    EXPECT_EQ(answers, (std::vector<bool>{true, false}));
    // Only the URLs that opened are recorded, in call order. Both the synchronous and the
    // completion-based calls add to the same list.
    EXPECT_EQ(app->openedURLs(), (std::vector<std::string>{"https://example.org/a", UIApplicationOpenSettingsURLString, "https://example.org/c"}));

    // Replaces the openable schemes instead of adding to them: the listed scheme starts to open
    // and https stops.
    app->setOpenableURLSchemesForTesting({"unknownapp"});
    EXPECT_TRUE(app->openURL("unknownapp://b"));
    EXPECT_FALSE(app->canOpenURL("https://example.org"));
}

TEST_F(UIApplicationTest, KeyWindowAndWindows)
{
    EXPECT_EQ(app->keyWindow(), nullptr);
    auto root = std::make_shared<RecordingViewController>();
    auto window = std::make_shared<UIWindow>();
    window->initWithFrame(CGRectMake(0, 0, 100, 200));
    window->setRootViewController(root);
    // A newly made window is hidden and is not yet counted among the application's windows.
    EXPECT_TRUE(window->isHidden());
    EXPECT_TRUE(app->windows().empty());
    // The root's view loaded when it was set, but no appearance events follow while the window
    // stays hidden.
    EXPECT_EQ(root->events, std::vector<std::string>{"didLoad"}) << "a hidden window shows nothing";

    window->makeKeyAndVisible();
    EXPECT_FALSE(window->isHidden());
    EXPECT_TRUE(window->isKeyWindow());
    EXPECT_EQ(app->keyWindow(), window);
    EXPECT_EQ(app->windows(), std::vector<std::shared_ptr<UIWindow>>{window});
    EXPECT_EQ(root->events, (std::vector<std::string>{"didLoad", "willAppear", "didAppear"}));
    // Showing the window sizes the root's view to the window's frame.
    EXPECT_EQ(root->view()->frame(), CGRectMake(0, 0, 100, 200));

    auto second = std::make_shared<UIWindow>();
    second->initWithFrame(CGRectMake(0, 0, 100, 200));
    // Making a second window key takes key status away from the first, while both stay in
    // windows().
    second->makeKeyAndVisible();
    EXPECT_EQ(app->keyWindow(), second);
    EXPECT_FALSE(window->isKeyWindow());
    EXPECT_EQ(app->windows().size(), 2u);
}

TEST_F(UIApplicationTest, IdleTimerAndStatusBarSetters)
{
    app->setIdleTimerDisabled(true);
    EXPECT_TRUE(app->isIdleTimerDisabled());
    app->setStatusBarStyle_animated(UIStatusBarStyle::LightContent, true);
    EXPECT_EQ(app->statusBarStyle(), UIStatusBarStyle::LightContent);
}

class StatusBarAppearanceTest : public UIApplicationTest {
protected:
    // Points the main bundle at a folder whose Info.json holds `info`.
    void useInfo(const std::string& info)
    {
        // The temporary stream is closed at the end of this statement, so the file is complete
        // before the bundle path is pointed at the folder.
        std::ofstream(tempDirectory() / "Info.json") << info;
        NSBundle::setMainBundlePath(tempDirectory().string());
    }
};

TEST_F(StatusBarAppearanceTest, ScreensDecideWhenViewControllerBased)
{
    // With the key absent, appearance is view-controller based, so presented screens set the
    // style.
    useInfo("{}"); // absent key: view-controller based
    auto root = std::make_shared<RecordingViewController>();
    auto window = showWindow(root);
    auto modal = std::make_shared<RecordingViewController>();
    modal->statusBarStyle = UIStatusBarStyle::LightContent;

    root->presentViewController_animated_completion(modal, true, nullptr);
    // During the animated presentation the style stays at Default. It switches only once the
    // transition duration has passed.
    EXPECT_EQ(app->statusBarStyle(), UIStatusBarStyle::Default);
    clock->advance(UIViewControllerTransitionDuration);
    EXPECT_EQ(app->statusBarStyle(), UIStatusBarStyle::LightContent);

    modal->statusBarStyle = UIStatusBarStyle::DarkContent;
    modal->setNeedsStatusBarAppearanceUpdate();
    // After the transition, an update request takes effect at once, with no clock advance.
    EXPECT_EQ(app->statusBarStyle(), UIStatusBarStyle::DarkContent);

    // A non-animated dismissal returns the style straight to the root's.
    root->dismissViewControllerAnimated_completion(false, nullptr);
    EXPECT_EQ(app->statusBarStyle(), UIStatusBarStyle::Default);
}

// A screen that hides the status bar, and a container that hands the choice to a child.
class HidingScreen : public UIViewController {
public:
    // Reports the hides field, so a test sets it and then calls setNeedsStatusBarAppearanceUpdate
    // to have it read.
    bool prefersStatusBarHidden() const override { return hides; }
    // Null by default, so the screen decides for itself until a child is named.
    std::shared_ptr<UIViewController> childViewControllerForStatusBarHidden() const override { return decider; }
    bool hides = false;
    // The child asked about hiding. The container's own hides value is ignored once this is set.
    std::shared_ptr<UIViewController> decider;
};

TEST_F(StatusBarAppearanceTest, TheDecidingScreenOrTheChildItNamesHidesTheStatusBar)
{
    useInfo("{}");
    auto child = std::make_shared<HidingScreen>();
    auto container = std::make_shared<HidingScreen>();
    auto navigation = std::make_shared<UINavigationController>();
    navigation->initWithRootViewController(container);
    auto window = showWindow(navigation);
    navigation->setNeedsStatusBarAppearanceUpdate();
    EXPECT_FALSE(app->isStatusBarHidden());

    container->hides = true;
    container->setNeedsStatusBarAppearanceUpdate();
    // The container is the navigation controller's top screen, and its preference is what counts.
    EXPECT_TRUE(app->isStatusBarHidden()) << "a navigation controller hands the choice to its top screen";

    container->decider = child;
    container->setNeedsStatusBarAppearanceUpdate();
    // Once a child is named, the child's false wins over the container's true.
    EXPECT_FALSE(app->isStatusBarHidden()) << "the container names a child that shows it";
    child->hides = true;
    child->setNeedsStatusBarAppearanceUpdate();
    EXPECT_TRUE(app->isStatusBarHidden());

    // A full-screen modal decides while it is presented.
    auto modal = std::make_shared<HidingScreen>();
    navigation->presentViewController_animated_completion(modal, false, nullptr);
    // The modal's hides field is false, so while it is presented the bar is shown even though the
    // child below wants it hidden. The child's choice comes back after the dismissal.
    EXPECT_FALSE(app->isStatusBarHidden());
    navigation->dismissViewControllerAnimated_completion(false, nullptr);
    EXPECT_TRUE(app->isStatusBarHidden());
}

TEST_F(StatusBarAppearanceTest, APresentedScreenDecidesWhenItTakesThePlaceOfWhatIsBelowOrCapturesTheBar)
{
    useInfo("{}");
    struct Case {
        UIModalPresentationStyle style;
        bool captures;
        bool decides;
    };
    // Full screen and the two sheets always decide. The "over" and custom styles decide only when
    // they capture the status bar appearance.
    const Case cases[] = {
        {UIModalPresentationStyle::FullScreen, false, true},
        {UIModalPresentationStyle::PageSheet, false, true},
        {UIModalPresentationStyle::FormSheet, false, true},
        {UIModalPresentationStyle::OverFullScreen, false, false},
        {UIModalPresentationStyle::OverFullScreen, true, true},
        {UIModalPresentationStyle::OverCurrentContext, false, false},
        {UIModalPresentationStyle::OverCurrentContext, true, true},
        {UIModalPresentationStyle::Custom, false, false},
        {UIModalPresentationStyle::Custom, true, true},
    };
    for (const auto& c : cases) {
        // The style is printed as a number, together with the capturing flag, since the same style
        // appears twice in the table.
        SCOPED_TRACE(std::to_string(static_cast<long>(c.style)) + (c.captures ? ", capturing" : ""));
        // The application is reset for each case, so a status bar hidden by one case cannot carry
        // into the next.
        app->resetForTesting();
        auto root = std::make_shared<HidingScreen>();
        root->init();
        auto window = showWindow(root);
        auto modal = std::make_shared<HidingScreen>();
        modal->init();
        modal->hides = true;
        modal->setModalPresentationStyle(c.style);
        modal->setModalPresentationCapturesStatusBarAppearance(c.captures);
        root->presentViewController_animated_completion(modal, false, nullptr);
        modal->setNeedsStatusBarAppearanceUpdate();
        EXPECT_EQ(app->isStatusBarHidden(), c.decides);
        root->dismissViewControllerAnimated_completion(false, nullptr);
        // Dismissing gives the decision back to the root, whose hides is false.
        EXPECT_FALSE(app->isStatusBarHidden());
    }
}

TEST_F(StatusBarAppearanceTest, AHiddenStatusBarGivesItsRoomToTheBarsAndTheGuides)
{
    useInfo("{}");
    struct Case {
        bool inNavigation;
        bool hides;
        double barY; // the navigation bar's top
        double contentTop; // the top screen's view
        double guideLength; // its top layout guide
    };
    // Alone and showing, the guide is 20 long. In a navigation controller and showing, the bar
    // starts at 20 and the content at 64, 20 above plus 44 below. Hidden, the room goes away: 0
    // and 0 alone, and 0 and 44 in navigation. In a navigation controller the guide is 0, because
    // the content already starts below the bar.
    const Case cases[] = {
        {false, false, 0, 0, 20},
        {false, true, 0, 0, 0},
        {true, false, 20, 64, 0},
        {true, true, 0, 44, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.inNavigation ? "in a navigation controller" : "alone") + (c.hides ? ", hiding" : ", showing"));
        auto screen = std::make_shared<HidingScreen>();
        screen->init();
        std::shared_ptr<UINavigationController> navigation;
        if (c.inNavigation) {
            navigation = std::make_shared<UINavigationController>();
            navigation->initWithRootViewController(screen);
        }
        auto window = showWindow(navigation ? std::shared_ptr<UIViewController>(navigation) : screen);
        auto box = std::make_shared<UIView>();
        box->init();
        box->setTranslatesAutoresizingMaskIntoConstraints(false);
        screen->view()->addSubview(box);
        NSLayoutConstraint::activateConstraints({box->topAnchor()->constraintEqualToAnchor(screen->topLayoutGuide()->bottomAnchor()),
                                                 box->leftAnchor()->constraintEqualToAnchor(screen->view()->leftAnchor()),
                                                 box->widthAnchor()->constraintEqualToConstant(10),
                                                 box->heightAnchor()->constraintEqualToConstant(10)});
        window->layoutIfNeeded();
        ASSERT_FALSE(app->isStatusBarHidden());
        // The box hangs from the guide's bottom. Before any change it sits at 20 when alone and at
        // 0 inside the navigation controller.
        EXPECT_EQ(box->frame().origin.y, c.inNavigation ? 0 : 20) << "laid out under the status bar first";

        // The screen asks for its preference to be read; the layout follows at the next pass.
        screen->hides = c.hides;
        screen->setNeedsStatusBarAppearanceUpdate();
        // The hidden state and the status bar frame change as soon as the update is asked for.
        // Frames and guides follow only at the next layoutIfNeeded.
        EXPECT_EQ(app->isStatusBarHidden(), c.hides);
        // While shown, the bar frame is the screen's width by 20 points. Hidden, it is CGRectZero.
        EXPECT_EQ(app->statusBarFrame(), c.hides ? CGRectZero : CGRectMake(0, 0, UIScreen::mainScreen()->bounds().size.width, 20));
        window->layoutIfNeeded();
        if (navigation) {
            EXPECT_EQ(navigation->navigationBar()->frame(), CGRectMake(0, c.barY, 320, UINavigationBarHeight));
        }
        EXPECT_EQ(screen->view()->frame().origin.y, c.contentTop);
        EXPECT_EQ(screen->topLayoutGuide()->length(), c.guideLength);
        // The box's top tracks the guide's length, because its top is pinned to the guide's
        // bottom.
        EXPECT_EQ(box->frame().origin.y, c.guideLength);

        // Showing it again gives the room back.
        screen->hides = false;
        screen->setNeedsStatusBarAppearanceUpdate();
        window->layoutIfNeeded();
        EXPECT_EQ(box->frame().origin.y, c.inNavigation ? 0 : 20);
        if (navigation) {
            EXPECT_EQ(navigation->navigationBar()->frame().origin.y, 20);
        }
    }
}

TEST_F(StatusBarAppearanceTest, TheAppsOwnCallHidesTheStatusBarOnlyWhenScreensDoNotDecide)
{
    struct Case {
        const char* info;
        bool screenHides; // the screen's preference, with an update asked for
        bool appHides; // the application's own call
        bool hidden;
    };
    // With the key set to false, only the application's own call hides the bar, and the screen's
    // preference is not asked. With "{}", only the screen decides, and the application's call is
    // ignored.
    const Case cases[] = {
        {R"({"UIViewControllerBasedStatusBarAppearance": false})", true, false, false}, // the screen is not asked
        {R"({"UIViewControllerBasedStatusBarAppearance": false})", false, true, true},
        {R"({"UIViewControllerBasedStatusBarAppearance": false})", true, true, true},
        {"{}", false, true, false}, // the app's call is ignored
        {"{}", true, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.info) + (c.screenHides ? ", the screen hides it" : "") + (c.appHides ? ", the app hides it" : ""));
        app->resetForTesting();
        useInfo(c.info);
        auto screen = std::make_shared<HidingScreen>();
        screen->init();
        auto window = showWindow(screen);
        auto box = std::make_shared<UIView>();
        box->init();
        box->setTranslatesAutoresizingMaskIntoConstraints(false);
        screen->view()->addSubview(box);
        NSLayoutConstraint::activateConstraints({box->topAnchor()->constraintEqualToAnchor_constant(screen->topLayoutGuide()->bottomAnchor(), 15),
                                                 box->leftAnchor()->constraintEqualToAnchor(screen->view()->leftAnchor()),
                                                 box->widthAnchor()->constraintEqualToConstant(10),
                                                 box->heightAnchor()->constraintEqualToConstant(10)});
        window->layoutIfNeeded();
        // 35 is the 20-point guide plus the constraint's 15.
        ASSERT_EQ(box->frame().origin.y, 35);

        screen->hides = c.screenHides;
        screen->setNeedsStatusBarAppearanceUpdate();
        if (c.appHides)
            app->setStatusBarHidden_withAnimation(true, UIStatusBarAnimation::Slide);
        // The application's call comes after the screen's update request, so the table tests both
        // in the same order.
        EXPECT_EQ(app->isStatusBarHidden(), c.hidden);
        window->layoutIfNeeded();
        // Hidden, only the 15-point constant remains, since the guide drops to 0.
        EXPECT_EQ(box->frame().origin.y, c.hidden ? 15 : 35);

        // Shown again by the same means, the room comes back.
        if (c.appHides)
            app->setStatusBarHidden(false);
        screen->hides = false;
        screen->setNeedsStatusBarAppearanceUpdate();
        EXPECT_FALSE(app->isStatusBarHidden());
        window->layoutIfNeeded();
        // Showing the bar again through whichever path hid it brings the box back to 35.
        EXPECT_EQ(box->frame().origin.y, 35);
    }
}

TEST_F(StatusBarAppearanceTest, ApplicationDecidesWhenNotViewControllerBased)
{
    useInfo(R"({"UIViewControllerBasedStatusBarAppearance": false})");
    auto root = std::make_shared<RecordingViewController>();
    root->statusBarStyle = UIStatusBarStyle::DarkContent;
    auto window = showWindow(root);
    // The root prefers DarkContent, but the screen does not decide here: the application's own
    // style holds, even after the root asks for an update.
    app->setStatusBarStyle_animated(UIStatusBarStyle::LightContent, false);
    root->setNeedsStatusBarAppearanceUpdate();
    EXPECT_EQ(app->statusBarStyle(), UIStatusBarStyle::LightContent);
}
