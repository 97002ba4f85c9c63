// The result screen as the user meets it: pushed onto the identification's stack, drawn,
// left through its bar buttons (tapped through the navigation bar), and hiding the process
// number while the app is inactive.
#include <gtest/gtest.h>

#include "../../../../platform/UIKit/Snapshot.h"
#include "../../UIElements/Controls/ThemedUIKitTest.h"
#include "Foundation/NSLocale.h"
#include "Private/Helper/KVNLocalizer.h"
#include "Private/Tasks/VideoIdent/Identification/KVNIdentificationViewController.h"
#include "Private/Tasks/VideoIdent/Identification/KVNResultViewController.h"
#include "Private/UIElements/KVNLabel.h"
#include "Private/UIElements/KVNUICustomization.h"
#include "StoreKit/SKStoreReviewController.h"
#include "UIKit/Automation/Driver.h"
#include "UIKit/Automation/ViewFinder.h"
#include "UIKit/Automation/ViewTreeDump.h"
#include "UIKit/UIBarButtonItem.h"
#include "UIKit/UIDevice.h"
#include "UIKit/UIGraphics.h"
#include "UIKit/UIImage.h"
#include "UIKit/UINavigationController.h"
#include "UIKit/UINavigationItem.h"
#include "UIKit/UIScrollView.h"
#include "models/KVNIdentification.h"
#include "public/KavoniController.h"
#include "public/KavoniSettings.h"
#include "support/KvnTestBundle.h"
#include "support/TestPicture.h"

namespace {

// A video screen whose reset only counts its calls and never runs the base reset, so tests can
// tell how often the result screen, or the screen's own load, asked for a fresh attempt.
class RecordingIdentificationViewController : public KVNIdentificationViewController {
public:
    // The count is read before and after a tap, because loading the view may already have raised
    // it once.
    void reset() override { ++resets; }
    int resets = 0;
};

// A result screen that also takes KVNUICustomization; the tests expect such a screen to leave out
// the default content and bar buttons and to report its set-up only through onSetupComplete.
class CustomizedResultViewController : public KVNResultViewController, public KVNUICustomization {
public:
    void onSetupComplete() override { ++setupCompleteCalls; }
    int setupCompleteCalls = 0;
};

// One call of the identification's completion block, kept in call order in blockCalls, so a test
// can check how many reports arrived and with which outcome, error and cancel flag.
struct BlockCall {
    bool success;
    std::shared_ptr<NSError> error;
    bool canceledByUser;
};

// Each test drives a real identification start from a host screen, then stacks the video and
// result screens by hand; all shared singletons are put back in SetUp and TearDown because they
// outlive a single test.
class ResultScreenTest : public ThemedUIKitTest {
protected:
    void SetUp() override
    {
        ThemedUIKitTest::SetUp();
        // Plain-coloured images registered under these names; the two 64 by 64 icons are what
        // LayoutFollowsTheThemeSpacing later picks out by their 64-point width.
        bundle = std::make_unique<KvnTestBundle>();
        bundle->addImage("kvn-icon-result-success", 64, 64, 0x2E9E4AFF);
        bundle->addImage("kvn-icon-result-failure", 64, 64, 0xD0342CFF);
        bundle->addImage("kvn-bg", 375, 667, 0xEAF2FAFF);
        // Language, shared identification, review request count and system version are all
        // process-wide, so each test starts from English, an empty identification, zero review
        // requests and system 12.0.
        NSLocale::setPreferredLanguages({"en"});
        KVNIdentification::resetSharedIdentification();
        SKStoreReviewController::resetForTesting();
        UIDevice::currentDevice()->setSystemVersionForTesting("12.0");
        // The settings are shared with the identification, and their transaction token "DEV0001"
        // is the text the tests expect in the process-number label.
        settings = KavoniSettings::settingsWithCompanyID_transactionToken("vellumbank", "DEV0001");
        KVNIdentification::sharedIdentification()->setSettings(settings);
        controller = std::make_shared<KavoniController>();
        controller->initWithSettings(settings);
    }

    void TearDown() override
    {
        // Ends any identification a test left running so its screens and the current controller do
        // not carry into the next test; runFor lets the dismissal finish before the window is
        // released.
        if (auto current = KavoniController::currentKavoniController())
            current->identificationCanceledByUser();
        runFor(1.0);
        window.reset();
        // Restored here as well, since ReviewIsRequestedOnlyForAQuickSuccess changes the version
        // per case.
        UIDevice::currentDevice()->setSystemVersionForTesting("12.0");
        KVNIdentification::resetSharedIdentification();
        bundle.reset();
        ThemedUIKitTest::TearDown();
    }

    // The identification started from a host screen in a phone-sized window, the video screen
    // at the bottom of its own stack and the result screen pushed above it, as the video
    // screen's endings do.
    void showResult(bool success, std::shared_ptr<KVNResultViewController> screen = nullptr)
    {
        // A fresh host and a 375 by 667 window on each call, so loops that dismiss and call again
        // never reuse an old stack.
        host = std::make_shared<UIViewController>();
        host->init();
        window = std::make_shared<UIWindow>();
        window->initWithFrame(CGRectMake(0, 0, 375, 667));
        window->setRootViewController(host);
        window->makeKeyAndVisible();
        // The block captures this and appends to blockCalls; an ended identification reports
        // through it exactly once in the tests below.
        controller->startIdentificationFromViewController_withCompletionBlock(
            host, [this](bool ok, const std::shared_ptr<NSError>& error, bool canceled) { blockCalls.push_back({ok, error, canceled}); });
        runFor(1.0);
        // The start must have presented a navigation controller on the host; ASSERT_TRUE here
        // leaves only this helper, not the calling test.
        auto checkScreens = std::dynamic_pointer_cast<UINavigationController>(host->presentedViewController());
        ASSERT_TRUE(checkScreens);
        // The data check's start presents the video screen in a navigation controller of its own.
        ident = std::make_shared<RecordingIdentificationViewController>();
        navigation = std::make_shared<UINavigationController>();
        navigation->initWithRootViewController(ident);
        checkScreens->presentViewController_animated_completion(navigation, false, nullptr);
        runFor(1.0);
        // A caller-supplied screen lets CustomizedScreenDoesItsOwnSetUp use its subclass;
        // otherwise a plain result screen is made.
        result = screen ? screen : std::make_shared<KVNResultViewController>();
        // Success is set before the push, so it is in place by the time the screen's view is
        // loaded.
        result->setSuccess(success);
        // The push is animated; the following runFor(1.0) lets it finish before anything is looked
        // at.
        navigation->pushViewController_animated(result, true);
        runFor(1.0);
        // Forces layout, so frames are final for the measurements and pictures taken afterwards.
        window->layoutIfNeeded();
    }

    // The dump lists labels as text="…", which is the form the text checks search for.
    std::string dump() const { return Automation::ViewTreeDump::textOf(window); }

    // Bar buttons are looked up by accessibility label, so the visible title, e.g. "Done" or
    // "Schließen", serves as the key; a missing button gives null.
    std::shared_ptr<UIView> barButton(const std::string& title) const
    {
        return Automation::ViewFinder::viewWithAccessibilityLabel(window, title);
    }

    // The window as a PNG under the build tree, for people to look at.
    void writePicture(const std::string& name) const
    {
        // Pictures are written under the "result-screen" group with the case's name, and nothing
        // compares them.
        kvn::test::writeTestPicture("result-screen", name, fixtures::snapshot(window));
    }

    std::unique_ptr<KvnTestBundle> bundle;
    std::shared_ptr<KavoniSettings> settings;
    std::shared_ptr<KavoniController> controller;
    std::vector<BlockCall> blockCalls;
    std::shared_ptr<UIViewController> host;
    std::shared_ptr<UIWindow> window;
    std::shared_ptr<UINavigationController> navigation;
    std::shared_ptr<RecordingIdentificationViewController> ident;
    std::shared_ptr<KVNResultViewController> result;
};

// A plain substring test; an empty part always matches.
bool contains(const std::string& text, const std::string& part)
{
    return text.find(part) != std::string::npos;
}

} // namespace

TEST_F(ResultScreenTest, EachVariantShowsItsTextsAndButtons)
{
    struct Case {
        const char* picture;
        const char* language;
        bool success;
        KVNIdentificationType type;
        std::optional<std::string> serviceMessage;
        const char* title;
        const char* message;
        const char* done;
        const char* retry; // nullptr: none
    };
    // A service message replaces the standard text but keeps the title; only failures add the
    // retry button on the left, and the German cases check the localized titles too.
    const Case cases[] = {
        {"video-success", "en", true, KVNIdentificationTypeVideo, std::nullopt, "Video identification complete",
         "Thank you. Your identity has been confirmed in the video call.", "Done", nullptr},
        {"photo-success", "en", true, KVNIdentificationTypePhoto, std::nullopt, "Photo identification complete",
         "Thank you. Your photos have been sent and will be checked shortly.", "Done", nullptr},
        {"service-success-message", "en", true, KVNIdentificationTypeVideo, "Welcome aboard, your account is ready.",
         "Video identification complete", "Welcome aboard, your account is ready.", "Done", nullptr},
        {"failure", "en", false, KVNIdentificationTypeVideo, std::nullopt, "Identification not completed",
         "Your identification could not be completed. Please try again.", "Close", "Retry"},
        {"service-failure-message", "en", false, KVNIdentificationTypePhoto, "Please call us on 0800 123 456.",
         "Identification not completed", "Please call us on 0800 123 456.", "Close", "Retry"},
        {"video-success-de", "de", true, KVNIdentificationTypeVideo, std::nullopt, "Video-Identifizierung abgeschlossen",
         "Vielen Dank. Ihre Identität wurde im Videogespräch bestätigt.", "Fertig", nullptr},
        {"failure-de", "de", false, KVNIdentificationTypeVideo, std::nullopt, "Identifizierung nicht abgeschlossen",
         "Ihre Identifizierung konnte nicht abgeschlossen werden. Bitte versuchen Sie es erneut.", "Schließen", "Wiederholen"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.picture);
        // The language is set before the bundle is activated and the screen is made, so the German
        // cases get German texts.
        NSLocale::setPreferredLanguages({c.language});
        bundle->activate();
        auto identification = KVNIdentification::sharedIdentification();
        identification->setIdentificationType(c.type);
        // Only the message matching the outcome is set and the other is cleared, so a message from
        // an earlier pass cannot linger in the shared identification.
        identification->setSuccessMessage(c.success ? c.serviceMessage : std::nullopt);
        identification->setFailureMessage(c.success ? std::nullopt : c.serviceMessage);
        showResult(c.success);

        const auto tree = dump();
        EXPECT_TRUE(contains(tree, "KVNLabel")) << tree;
        // Every variant must show its title, its message, the token and the localized caption for
        // the transaction number.
        for (const std::string& text : {std::string(c.title), std::string(c.message), std::string("DEV0001"),
                                       KVNLocalizer::localizedStringForKey("RESULT_TRANSACTION_ID")})
            EXPECT_TRUE(contains(tree, "text=\"" + text + "\"")) << text << "\n" << tree;
        EXPECT_EQ(result->navigationItem()->title(), KVNLocalizer::localizedStringForKey("NAVIGATION_ITEM_TITLE_RESULT"));
        // With the back button hidden, the bar buttons are the only way off the screen.
        EXPECT_TRUE(result->navigationItem()->hidesBackButton());
        EXPECT_TRUE(barButton(c.done)) << "done button \"" << c.done << "\" on the right";
        ASSERT_TRUE(result->navigationItem()->rightBarButtonItem());
        EXPECT_EQ(result->navigationItem()->rightBarButtonItem()->title(), c.done);
        if (c.retry) {
            ASSERT_TRUE(result->navigationItem()->leftBarButtonItem());
            EXPECT_EQ(result->navigationItem()->leftBarButtonItem()->title(), c.retry);
            EXPECT_TRUE(barButton(c.retry));
        } else {
            EXPECT_FALSE(result->navigationItem()->leftBarButtonItem()) << "a success offers no retry";
        }
        writePicture(c.picture);

        // Ends the identification and dismisses the host's screens, so the next case starts from a
        // new window and stack.
        controller->identificationCanceledByUser();
        host->dismissViewControllerAnimated_completion(false, nullptr);
        runFor(1.0);
    }
}

TEST_F(ResultScreenTest, LayoutFollowsTheThemeSpacing)
{
    struct Case {
        const char* reason;
        CGFloat spacing;
        CGFloat expected;
    };
    // A spacing of 0 counts as unset and falls back to 24 points; 40 is used as given.
    const Case cases[] = {
        {"unset: the theme's fallback", 0, 24},
        {"set", 40, 40},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reason);
        KavoniAppearance::sharedAppearance()->setResultIconToTextVerticalSpacing(c.spacing);
        showResult(true);
        // The icon is the only visible image view that is 64 points wide; the background image is
        // 375 wide and cannot match.
        auto icon = Automation::ViewFinder::visibleViews(window, [](const UIView& view) {
            return Automation::ViewTreeDump::className(view) == "UIImageView" && view.frame().size.width == 64;
        });
        auto title = Automation::ViewFinder::viewWithText(window, "Video identification complete");
        ASSERT_EQ(icon.size(), 1u);
        ASSERT_TRUE(title);
        // Both frames are converted to window coordinates (nullptr), so the gap is measured even
        // though the two views may have different superviews.
        auto iconFrame = icon.front()->convertRect_toView(icon.front()->bounds(), nullptr);
        auto titleFrame = title->convertRect_toView(title->bounds(), nullptr);
        // For example, an icon ending at y = 200 puts the title's top at 224 when unset, and at
        // 240 when set to 40.
        EXPECT_DOUBLE_EQ(CGRectGetMinY(titleFrame) - CGRectGetMaxY(iconFrame), c.expected);
        EXPECT_DOUBLE_EQ(CGRectGetMidX(iconFrame), 375.0 / 2) << "the icon is centred";
        // A 20-point margin on each side gives a title width of 375 − 2 × 20 = 335.
        EXPECT_DOUBLE_EQ(CGRectGetMinX(titleFrame), 20);
        EXPECT_DOUBLE_EQ(titleFrame.size.width, 375 - 40);

        controller->identificationCanceledByUser();
        host->dismissViewControllerAnimated_completion(false, nullptr);
        runFor(1.0);
    }
}

TEST_F(ResultScreenTest, DoneClosesTheScreensAndReportsTheOutcome)
{
    for (bool success : {true, false}) {
        SCOPED_TRACE(success ? "success" : "failure");
        blockCalls.clear();
        showResult(success);
        auto done = barButton(success ? "Done" : "Close");
        ASSERT_TRUE(done);
        // The tap goes through the navigation bar, as a user's would, and its message explains why
        // it failed.
        auto tapped = Automation::Driver::tap(done);
        ASSERT_TRUE(tapped) << tapped.message();
        runFor(1.0);

        // Done must close every identification screen, report once with canceledByUser false, give
        // error code 1011 only on failure, and clear the current controller.
        EXPECT_FALSE(host->presentedViewController()) << "the identification's screens are closed";
        ASSERT_EQ(blockCalls.size(), 1u);
        EXPECT_EQ(blockCalls[0].success, success);
        EXPECT_FALSE(blockCalls[0].canceledByUser);
        if (success) {
            EXPECT_FALSE(blockCalls[0].error);
        } else {
            ASSERT_TRUE(blockCalls[0].error);
            EXPECT_EQ(blockCalls[0].error->code(), 1011);
        }
        EXPECT_FALSE(KavoniController::currentKavoniController());
    }
}

TEST_F(ResultScreenTest, RetryResetsTheVideoScreenAndGoesBackToIt)
{
    showResult(false);
    auto retry = barButton("Retry");
    ASSERT_TRUE(retry);
    // The count already includes any reset the screen did when its view loaded.
    const int resetsOnLoad = ident->resets; // the screen's first attempt starts with its view
    auto tapped = Automation::Driver::tap(retry);
    ASSERT_TRUE(tapped) << tapped.message();
    runFor(1.0);

    EXPECT_EQ(ident->resets, resetsOnLoad + 1);
    // The result screen is popped, leaving only the video screen on its stack.
    ASSERT_EQ(navigation->viewControllers().size(), 1u);
    EXPECT_EQ(navigation->topViewController(), ident);
    EXPECT_TRUE(blockCalls.empty()) << "a retry reports nothing";
    // A retry keeps the identification running and reports nothing through the block.
    EXPECT_TRUE(KavoniController::currentKavoniController());
}

TEST_F(ResultScreenTest, ReviewIsRequestedOnlyForAQuickSuccess)
{
    struct Case {
        const char* reason;
        bool success;
        bool activate;
        int32_t duration;
        int32_t limit;
        const char* system;
        long requests;
    };
    // The limit is inclusive: 300 against 300 asks, 301 does not; between the systems, 10.3.0 asks
    // and 10.2 does not.
    const Case cases[] = {
        {"duration equal to the limit", true, true, 300, 300, "12.0", 1},
        {"one second over the limit", true, true, 301, 300, "12.0", 0},
        {"rating not activated", true, false, 10, 300, "12.0", 0},
        {"system 10.3.0 has the prompt", true, true, 10, 300, "10.3.0", 1},
        {"system 10.2 has none", true, true, 10, 300, "10.2", 0},
        {"a failure never asks", false, true, 10, 300, "12.0", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reason);
        // Each case sets review state before showResult, because the request is decided while the
        // screen's content is set up.
        SKStoreReviewController::resetForTesting();
        UIDevice::currentDevice()->setSystemVersionForTesting(c.system);
        settings->setActivateAppRating(c.activate);
        settings->setReviewTimeLimit(c.limit);
        KVNIdentification::sharedIdentification()->setDurationInSeconds(c.duration);
        showResult(c.success);
        EXPECT_EQ(SKStoreReviewController::requestCountForTesting(), c.requests);

        // Appearing again does not ask again: the request belongs to the content's set-up.
        result->viewWillAppear(false);
        EXPECT_EQ(SKStoreReviewController::requestCountForTesting(), c.requests);

        controller->identificationCanceledByUser();
        host->dismissViewControllerAnimated_completion(false, nullptr);
        runFor(1.0);
    }
}

TEST_F(ResultScreenTest, ProcessNumberIsHiddenWhileTheAppIsInactive)
{
    showResult(true);
    auto application = UIApplication::sharedApplication();
    // While inactive, the label is emptied, so no view shows the token at all.
    application->simulateEnterBackground();
    EXPECT_EQ(result->processNumberLabel()->text().value_or(""), "");
    EXPECT_FALSE(Automation::ViewFinder::viewWithText(window, "DEV0001"));

    application->simulateEnterForeground();
    // Back in the foreground the token returns, and the held text in tempText is cleared once it
    // has been put back.
    EXPECT_EQ(result->processNumberLabel()->text(), "DEV0001");
    EXPECT_FALSE(result->tempText());
}

TEST_F(ResultScreenTest, ProcessNumberShownWhileTheUserWasAwayStaysWhenTheAppComesBack)
{
    // The agent finishes while the user is in another app: the screen is made in the background.
    auto application = UIApplication::sharedApplication();
    // The screen is made while the app is already in the background, so nothing hides the token
    // this time.
    application->simulateEnterBackground();
    showResult(true);
    ASSERT_EQ(result->processNumberLabel()->text(), "DEV0001");

    application->simulateEnterForeground();
    // Coming back with no saved text must not overwrite the label the screen set.
    EXPECT_EQ(result->processNumberLabel()->text(), "DEV0001") << "nothing was saved, so nothing is put back over it";
    EXPECT_TRUE(Automation::ViewFinder::viewWithText(window, "DEV0001"));

    // A later background and foreground cycle hides and restores the token in the usual way.
    application->simulateEnterBackground();
    application->simulateEnterForeground();
    EXPECT_EQ(result->processNumberLabel()->text(), "DEV0001") << "the next trip away hides and restores it as ever";
}

TEST_F(ResultScreenTest, CustomizedScreenDoesItsOwnSetUp)
{
    auto customized = std::make_shared<CustomizedResultViewController>();
    showResult(false, customized);
    // The customized screen's own set-up hook runs exactly once.
    EXPECT_EQ(customized->setupCompleteCalls, 1);
    // It gets no scroll view and neither bar button from the default set-up.
    EXPECT_FALSE(customized->scrollView());
    EXPECT_FALSE(customized->navigationItem()->leftBarButtonItem());
    EXPECT_FALSE(customized->navigationItem()->rightBarButtonItem());

    // The inactive-app observers stand either way and leave a missing label alone.
    UIApplication::sharedApplication()->simulateEnterBackground();
    UIApplication::sharedApplication()->simulateEnterForeground();
    // With no process-number label present, the observers still run and save nothing.
    EXPECT_FALSE(customized->tempText());
}

// An impatient user's second tap on the result screen's bar, before the first one's closing
// or going back has finished: the first tap decides, and the second does nothing more.
TEST_F(ResultScreenTest, ASecondTapWhileTheScreenLeavesDoesNothingMore)
{
    struct Case {
        const char* why;
        const char* first;
        const char* second;
        size_t reports;
        int resets;
    };
    // The first tap decides: Close reports once and resets nothing, while Retry resets once and
    // reports nothing, whatever the second tap was.
    const Case cases[] = {
        {"Close twice reports once", "Close", "Close", 1, 0},
        {"Retry while closing neither resets nor keeps the screens", "Close", "Retry", 1, 0},
        {"Close while going back to the call reports nothing", "Retry", "Close", 0, 1},
        {"Retry twice resets once", "Retry", "Retry", 0, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        blockCalls.clear();
        showResult(false);
        const int resetsOnLoad = ident->resets;
        auto first = barButton(c.first);
        auto second = barButton(c.second);
        ASSERT_TRUE(first && second);
        ASSERT_TRUE(Automation::Driver::tap(first).ok());
        (void)Automation::Driver::tap(second); // the bar may have left with the screen already
        runFor(1.0);
        EXPECT_EQ(blockCalls.size(), c.reports);
        EXPECT_EQ(ident->resets - resetsOnLoad, c.resets);
        // Ends whatever identification is left and makes a newly initialised controller, so the
        // next case starts from a fresh one rather than the one this case ended.
        if (auto current = KavoniController::currentKavoniController())
            current->identificationCanceledByUser();
        runFor(1.0);
        controller = std::make_shared<KavoniController>();
        controller->initWithSettings(settings);
    }
}
