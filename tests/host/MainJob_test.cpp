// The main job's watch: a picture of each screen that comes to rest, and the end of the app
// with the outcome's status: the "Error" alert, the identification's first screen, or the
// time-out.
#include "HostTestFixture.h"

#include <filesystem>
#include <fstream>

#include "KavoniViewController.h"
#include "Foundation/JSONValue.h"
#include "Foundation/NSError.h"
#include "Foundation/NSLocale.h"
#include "Foundation/NSTimer.h"
#include "MediaStack/Views/VideoRenderView.h"
#include "MainJob.h"
#include "UIKit/UIGraphics.h"
#include "UIKit/UIImage.h"
#include "UIKit/UINavigationController.h"
#include "Private/Tasks/VideoIdent/Identification/ESignature/KVNCanvas.h"
#include "Private/Tasks/VideoIdent/Identification/ESignature/KVNSignatureViewController.h"
#include "Private/Tasks/VideoIdent/Identification/KVNNotificationResultViewController.h"
#include "UIKit/UIScrollView.h"
#include "UIKit/UIView.h"
#include "models/KVNIdentification.h"
#include "models/KVNPhotoIdentification.h"
#include "photo-ident/KVNCountrySelectionViewController.h"
#include "photo-ident/KVNDocumentSelectionViewController.h"

namespace {

// Stays out of the library: the test puts a first library screen over it by hand.
class QuietKavoniViewController : public KavoniViewController {
public:
    void startVideoIdent() override {}
};

bool isPNG(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    char signature[8] = {};
    in.read(signature, sizeof signature);
    return in && std::string(signature + 1, 3) == "PNG";
}

std::string contents(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The pictures whose file name holds `part`.
std::vector<std::string> picturesNamed(const std::vector<std::string>& pictures, const std::string& part)
{
    std::vector<std::string> named;
    for (const auto& picture : pictures)
        if (std::filesystem::path(picture).filename().string().find(part) != std::string::npos)
            named.push_back(picture);
    return named;
}

// Two pictures in a row with the same bytes tell the reader nothing the first did not.
void expectEachPictureShowsSomethingNew(const std::vector<std::string>& pictures)
{
    for (size_t i = 1; i < pictures.size(); ++i)
        EXPECT_TRUE(contents(pictures[i]) != contents(pictures[i - 1])) << pictures[i] << " repeats " << pictures[i - 1];
}

} // namespace

class MainJobTest : public HostTest {
protected:
    std::shared_ptr<MainJob> startJob(double timeout = 60, std::optional<kvn::MainJobUser> user = std::nullopt)
    {
        showRootScreen();
        MainJob::Options options;
        options.outputFolder = (tempDirectory() / "pictures").string();
        options.timeoutSeconds = timeout;
        job = std::make_shared<MainJob>(options, std::move(user));
        job->start();
        loop->pump();
        return job;
    }

    std::optional<int> status() const { return UIApplication::sharedApplication()->terminationStatus(); }

    // The host's screen over the root, then the library's first screen over it in a navigation
    // controller, each let to come to rest.
    std::shared_ptr<QuietKavoniViewController> presentLibraryScreen(const std::shared_ptr<UIViewController>& first)
    {
        auto host = std::make_shared<QuietKavoniViewController>();
        host->init();
        root->presentModalViewController_animated(host, true);
        runFor(1.0);
        auto navigation = std::make_shared<UINavigationController>();
        navigation->initWithRootViewController(first);
        host->presentViewController_animated_completion(navigation, true, nullptr);
        runFor(1.0);
        return host;
    }

    // A new screen over the root whose panel slides in for `seconds`.
    void presentSlidingPanel(double seconds)
    {
        auto moving = std::make_shared<UIViewController>();
        moving->init();
        moving->setTitle(std::string("Moving"));
        auto panel = std::make_shared<UIView>();
        panel->initWithFrame(CGRectMake(0, 600, 100, 100));
        moving->view()->addSubview(panel);
        root->presentViewController_animated_completion(moving, false, nullptr);
        UIView::animateWithDuration_animations(seconds, [panel] { panel->setFrame(CGRectMake(0, 0, 100, 100)); });
    }

    // A user at the agent's request, and the signature pad in a child screen of the root.
    std::shared_ptr<KVNSignatureViewController> startAtThePad()
    {
        startJob(60, kvn::MainJobUser(kvn::MainJobUser::textsFromLibrary(), kvn::MainJobUser::Answers(), kvn::MainJobUser::Step::RequestCode));
        auto panel = std::make_shared<KVNSignatureViewController>();
        panel->init();
        root->addChildViewController(panel);
        panel->view()->setFrame(CGRectMake(10, 180, 355, 460));
        root->view()->addSubview(panel->view());
        panel->didMoveToParentViewController(root);
        return panel;
    }

    std::shared_ptr<MainJob> job;
};

TEST_F(MainJobTest, TheErrorAlertEndsTheAppWithStatusOneAfterAPictureOfEachScreen)
{
    startJob();
    ASSERT_EQ(job->pictures().size(), 1u) << "the root screen";

    auto screen = std::make_shared<KavoniViewController>();
    screen->init(); // no token: the "Error" alert follows
    root->presentModalViewController_animated(screen, true);
    runFor(1.0);

    EXPECT_TRUE(job->isFinished());
    EXPECT_EQ(status(), 1);
    ASSERT_EQ(job->pictures().size(), 2u);
    EXPECT_NE(job->pictures()[1].find("02-UIAlertController.png"), std::string::npos);
    for (const auto& picture : job->pictures())
        EXPECT_TRUE(isPNG(picture)) << picture;

    runFor(5.0);
    EXPECT_EQ(job->pictures().size(), 2u) << "the watch has stopped";
}

struct HostOutcome {
    bool success;
    bool canceled;
    int status;
};

class MainJobOutcomeTest : public MainJobTest, public ::testing::WithParamInterface<HostOutcome> {};

TEST_P(MainJobOutcomeTest, TheLibrarysFirstScreenDoesNotEndTheApp_TheHostsOutcomeDoes)
{
    const auto [success, canceled, expected] = GetParam();
    startJob();
    auto first = std::make_shared<UIViewController>();
    first->init();
    auto screen = presentLibraryScreen(first);
    EXPECT_FALSE(job->isFinished()) << "the user goes on from the first screen";
    EXPECT_EQ(job->pictures().size(), 3u) << "root, host, first library screen";

    // What the library hands the host's completion when the identification ends.
    ASSERT_TRUE(screen->endObserver()) << "the job listens to the host";
    screen->endObserver()(success, success || canceled ? nullptr : NSError::errorWithDomain_code_userInfo("de.kavoni.kavoni", 1011), canceled);
    EXPECT_EQ(status(), expected);
    EXPECT_TRUE(job->isFinished());
}

INSTANTIATE_TEST_SUITE_P(Outcomes, MainJobOutcomeTest,
                         ::testing::Values(HostOutcome{true, false, 0}, HostOutcome{false, false, 1}, HostOutcome{false, true, 3}),
                         [](const auto& info) { return info.param.success ? "Success" : info.param.canceled ? "Cancel" : "Failure"; });

TEST_F(MainJobTest, ThePhotoRoadsFirstScreenHandsTheRoadToItsUserWhoseDeadEndIsStatusOne)
{
    startJob();
    auto screen = std::make_shared<QuietKavoniViewController>();
    screen->init();
    root->presentModalViewController_animated(screen, true);
    runFor(1.0);

    // No photo session: the country screen offers nothing to choose, a dead end for the user.
    auto country = std::make_shared<KVNCountrySelectionViewController>();
    country->init();
    auto navigation = std::make_shared<UINavigationController>();
    navigation->initWithRootViewController(country);
    screen->presentViewController_animated_completion(navigation, true, nullptr);
    runFor(MainJob::kWatchInterval * 2);
    EXPECT_FALSE(job->isFinished()) << "the first screen of the photo road is not the outcome; the user takes over";

    runFor(2.0);
    EXPECT_EQ(status(), 1);
}

TEST_F(MainJobTest, WithoutAnOutcomeTheTimeOutEndsTheAppWithStatusTwo)
{
    startJob(3.0);
    runFor(2.9);
    EXPECT_FALSE(status());
    runFor(0.2);
    EXPECT_EQ(status(), 2);
    EXPECT_EQ(job->pictures().size(), 1u);
}

// A success the host hears after the waiting list's notification screen is a place on the
// list, not an identification: the run says so with a status of its own.
TEST_F(MainJobTest, ASuccessAfterTheEnrolmentScreenIsStatusFour)
{
    startJob();
    auto enrolled = std::make_shared<KVNNotificationResultViewController>();
    enrolled->init();
    auto screen = presentLibraryScreen(enrolled);
    ASSERT_TRUE(screen->endObserver());
    screen->endObserver()(true, nullptr, false);
    EXPECT_EQ(status(), 4);
}

// A picture shows the screen once it has come to rest: a screen whose views still move is
// pictured after the animation has ended, with its end state.
TEST_F(MainJobTest, AScreenIsPicturedOnceItsAnimationsHaveEnded)
{
    startJob();
    ASSERT_EQ(job->pictures().size(), 1u);

    presentSlidingPanel(2.0);
    EXPECT_FALSE(MainJob::windowIsSettled(window));

    runFor(1.5);
    EXPECT_EQ(job->pictures().size(), 1u) << "the panel is still sliding in";
    runFor(1.0);
    EXPECT_TRUE(MainJob::windowIsSettled(window));
    EXPECT_EQ(job->pictures().size(), 2u);
}

// A list gliding to its end (a message just came) is still moving: the picture waits for it, so
// the last message is not caught half under the input bar.
TEST_F(MainJobTest, AScrollingListIsPicturedWhereItComesToRest)
{
    startJob();
    ASSERT_EQ(job->pictures().size(), 1u);
    auto chat = std::make_shared<UIViewController>();
    chat->init();
    chat->setTitle(std::string("Scrolling"));
    auto list = std::make_shared<UIScrollView>();
    list->initWithFrame(CGRectMake(0, 0, 320, 400));
    list->setContentSize(CGSizeMake(320, 4000));
    chat->view()->addSubview(list);
    root->presentViewController_animated_completion(chat, false, nullptr);
    list->setContentOffset_animated(CGPointMake(0, 3600), true);
    EXPECT_FALSE(MainJob::windowIsSettled(window));

    runFor(MainJob::kWatchInterval * 2);
    EXPECT_EQ(job->pictures().size(), 1u) << "the list is still on its way";
    runFor(2.0);
    EXPECT_TRUE(MainJob::windowIsSettled(window));
    EXPECT_EQ(job->pictures().size(), 2u);
    EXPECT_DOUBLE_EQ(list->contentOffset().y, 3600);
}

// Something that never comes to rest does not stop the watch: it looks once the longest wait
// has passed.
TEST_F(MainJobTest, AWindowThatKeepsMovingIsPicturedAfterTheLongestWait)
{
    startJob();
    presentSlidingPanel(60.0);
    runFor(MainJob::kLongestSettle - 0.5);
    EXPECT_EQ(job->pictures().size(), 1u);
    runFor(1.0);
    EXPECT_EQ(job->pictures().size(), 2u);
}

// A step's picture shows the step done: the move that finished it is pictured once its result
// is on the screen and the screen has come to rest, not the screen the user was about to act on.
TEST_F(MainJobTest, TheDrawnSignatureIsPicturedWithItsInk)
{
    auto panel = startAtThePad();
    runFor(3.0);

    ASSERT_TRUE(panel->canvas()->hasInk()) << "the user drew";
    const auto& pictures = job->pictures();
    ASSERT_EQ(picturesNamed(pictures, "draws-a-signature-on-the-pad").size(), 1u);
    ASSERT_GE(pictures.size(), 3u) << "the root, the pad as it came, the pad drawn on";
    EXPECT_NE(pictures[2].find("draws-a-signature-on-the-pad"), std::string::npos) << pictures[2];
    EXPECT_TRUE(contents(pictures[2]) != contents(pictures[1])) << "the pad with its ink, not the empty pad";
    expectEachPictureShowsSomethingNew(pictures);
}

// The call's videos move on between any two looks: a step's picture that would differ from the
// one before it only there shows nothing new, and is left out.
TEST_F(MainJobTest, ALiveVideoAloneIsNothingNewToPicture)
{
    startAtThePad();
    auto video = std::make_shared<VideoRenderView>();
    video->initWithFrame(CGRectMake(0, 20, 375, 150));
    root->view()->addSubview(video);
    // A grey that darkens frame by frame.
    uint8_t luma = 255;
    auto frames = NSTimer::scheduledTimerWithTimeInterval_repeats_block(1.0 / 30, true, [&](const std::shared_ptr<NSTimer>&) {
        auto frame = std::make_shared<VideoFrame>();
        frame->width = frame->height = 16;
        const auto plane = [](uint8_t value, int side) {
            return VideoFramePlane{std::make_shared<const std::vector<uint8_t>>(side * side, value), side};
        };
        frame->planes = {plane(luma--, 16), plane(128, 8), plane(128, 8)};
        video->renderFrame(frame);
    });
    runFor(MainJob::kLongestSettle * 3);
    frames->invalidate();

    ASSERT_EQ(job->user().step(), kvn::MainJobUser::Step::WaitForSigningPage) << "the user drew and sent the signature";
    ASSERT_EQ(picturesNamed(job->pictures(), "draws-a-signature-on-the-pad").size(), 1u);
    EXPECT_EQ(picturesNamed(job->pictures(), "taps-Sign-contracts").size(), 0u) << "sending changed nothing here but the video";
}

// The photo road's country is pictured once chosen, not as the screen came (the screen's own
// picture shows that already).
TEST_F(MainJobTest, ThePhotoRoadsCountryIsPicturedOnceChosen)
{
    NSLocale::setCurrentLocaleIdentifier("en_US"); // a region the list does not have: nothing is offered
    auto session = std::make_shared<KVNPhotoIdentification>();
    session->updateWithProcessStepsResponse(*JSONFromText<JSONValue>(R"({
        "identitydocument": {"alloweddocuments": [{"country": "DE", "documents": ["IDCARD"]}], "images": ["IDFRONTSIDE"]}
    })"));
    KVNIdentification::sharedIdentification()->setPhotoIdentification(session);

    startJob();
    auto host = std::make_shared<QuietKavoniViewController>();
    host->init();
    root->presentModalViewController_animated(host, true);
    runFor(1.0);
    auto country = std::make_shared<KVNCountrySelectionViewController>();
    country->init();
    auto navigation = std::make_shared<UINavigationController>();
    navigation->initWithRootViewController(country);
    host->presentViewController_animated_completion(navigation, true, nullptr);
    runFor(1.0);
    ASSERT_FALSE(country->selectedCountry()) << "nothing chosen yet";
    for (int look = 0; look < 300 && !std::dynamic_pointer_cast<KVNDocumentSelectionViewController>(navigation->topViewController());
         ++look)
        runFor(MainJob::kWatchInterval);
    ASSERT_TRUE(country->selectedCountry());

    const auto chosen = picturesNamed(job->pictures(), "photo-country");
    ASSERT_EQ(chosen.size(), 1u);
    const auto came = picturesNamed(job->pictures(), "KVNCountrySelectionViewController.png");
    ASSERT_EQ(came.size(), 1u);
    EXPECT_TRUE(contents(chosen.front()) != contents(came.front())) << "the country chosen";
    expectEachPictureShowsSomethingNew(job->pictures());
    KVNIdentification::sharedIdentification()->setPhotoIdentification(nullptr);
}

TEST(MainJobOptions, AScreenSizeIsWidthByHeightInPoints)
{
    struct Case {
        const char* text;
        std::optional<CGSize> size;
    };
    const Case cases[] = {
        {"320x480", CGSizeMake(320, 480)},
        {"375x667", CGSizeMake(375, 667)},
        {"320", std::nullopt},           // no height
        {"320x480x2", std::nullopt},     // more than two numbers
        {"320 x 480", std::nullopt},     // blanks
        {"0x480", std::nullopt},         // no phone is that narrow
        {"-320x480", std::nullopt},      // negative
        {"99999x480", std::nullopt},     // nor that wide
        {"", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const auto size = MainJob::screenSizeFromText(c.text);
        ASSERT_EQ(size.has_value(), c.size.has_value());
        if (size) {
            EXPECT_EQ(size->width, c.size->width);
            EXPECT_EQ(size->height, c.size->height);
        }
    }
}
