// The photo identification as the user meets it against the simulated service: the country and
// the document from the service's photo configuration, each photo taken from the synthetic
// camera and reviewed, the upload with its progress (one failed upload retried), and the
// result; also the cancel from the first screen. Every screen is drawn to a PNG under the
// build tree.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "../Private/UIElements/Controls/ThemedUIKitTest.h"
#include "AVFoundation/AVCaptureDevice.h"
#include "AVFoundation/SyntheticCameraPicture.h"
#include "CoreGraphics/CGImage.h"
#include "Foundation/NSLocale.h"
#include "Network/SCNetworkReachability.h"
#include "Private/Helper/KVNLocalizer.h"
#include "Private/Helper/KVNRequestManager.h"
#include "Private/Tasks/VideoIdent/Identification/KVNResultViewController.h"
#include "Private/UIElements/KVNProgressView.h"
#include "Private/UIElements/KVNRoundedButton.h"
#include "UIKit/AVCaptureVideoPreviewLayer.h"
#include "UIKit/Automation/Driver.h"
#include "UIKit/Automation/ViewFinder.h"
#include "UIKit/Automation/ViewTreeDump.h"
#include "UIKit/UIAlertController.h"
#include "UIKit/UIApplication.h"
#include "UIKit/UIImage.h"
#include "UIKit/UIImageView.h"
#include "UIKit/UINavigationBar.h"
#include "UIKit/UINavigationController.h"
#include "UIKit/UIScreen.h"
#include "UIKit/UITableViewController.h"
#include "UIKit/UIWindow.h"
#include "models/KVNCountry.h"
#include "models/KVNDocument.h"
#include "models/KVNIdentification.h"
#include "models/KVNPhoto.h"
#include "models/KVNPhotoIdentification.h"
#include "photo-ident/KVNCountrySelectionViewController.h"
#include "photo-ident/KVNDocumentSelectionTableViewController.h"
#include "photo-ident/KVNDocumentSelectionViewController.h"
#include "photo-ident/KVNPhotoCheckViewController.h"
#include "photo-ident/KVNPhotoHelpViewController.h"
#include "photo-ident/KVNPhotoViewController.h"
#include "photo-ident/KVNTodoTableViewController.h"
#include "photo-ident/KVNTodoViewController.h"
#include "photo-ident/KVNUploadProgressViewController.h"
#include "public/KavoniController.h"
#include "public/KavoniSettings.h"
#include "support/ColorNear.h"
#include "support/KvnTestBundle.h"
#include "support/LayoutProbe.h"
#include "support/SessionTestSupport.h"
#include "support/SimFixture.h"
#include "support/TestPicture.h"

namespace {

constexpr double kNetworkBound = 30.0;
const std::string kUploadPath = ".*/identifications/DEVPHOTO0001/uploadScreenshot/.*";

std::string L(const char* key) { return KVNLocalizer::localizedStringForKey(key); }

struct Outcome {
    bool reported = false;
    bool success = false;
    bool canceled = false;
};

class PhotoRoadTest : public SimFixture<ThemedUIKitTest> {
protected:
    void SetUp() override
    {
        SimFixture::SetUp();
        bundle = std::make_unique<KvnTestBundle>();
        // A mask that is only an outline, as wide as an ID card is to its height.
        bundle->addImage("kvn-mask-id-1", 856, 540, 0xFFFFFF30);
        bundle->addImage("kvn-icon-takephoto", 40, 40, 0x888888FF);
        bundle->addImage("kvn-bg", 375, 667, 0xEAF2FAFF);
        NSLocale::setPreferredLanguages({"en"});
        NSLocale::setCurrentLocaleIdentifier("de_DE");
        bundle->activate();
        kvn::test::useDeviceWithBothCameras();
        AVCaptureDevice::setUserAnswerForTesting(AVMediaTypeVideo, true);
    }

    void TearDown() override
    {
        if (auto current = KavoniController::currentKavoniController())
            current->identificationCanceledByUser();
        KVNRequestManager::sharedManager()->cancelTasks();
        runFor(1.0);
        window.reset();
        kvn::test::resetDeviceAndSession();
        UIScreen::mainScreen()->setBounds(CGRectMake(0, 0, 375, 667));
        bundle.reset();
        NSLocale::resetOverrides();
        SimFixture::TearDown();
    }

    // Initialises against the sim with the photo configuration and starts the identification
    // from a host screen in a phone-sized window: the country screen comes up in a stack of its own.
    std::shared_ptr<KVNCountrySelectionViewController> openCountryScreen(CGSize phone = CGSizeMake(375, 667))
    {
        // The phone the app runs on: screens that size themselves by it see the same.
        UIScreen::mainScreen()->setBounds(CGRectMake(0, 0, phone.width, phone.height));
        settings = KavoniSettings::settingsWithCompanyID_transactionToken("vellumbank-photo", "DEVPHOTO0001");
        settings->setEnvironment(8);
        settings->setApiHost(sim->baseURL());
        settings->setVideoHost(sim->baseURL());
        settings->setStunHost("127.0.0.1");
        controller = std::make_shared<KavoniController>();
        controller->initWithSettings(settings);
        Outcome init;
        controller->initializeWithCompletionBlock([&init](bool ok, const std::shared_ptr<NSError>&, bool) {
            init.reported = true;
            init.success = ok;
        });
        loop->spin_until([&] { return init.reported; }, kNetworkBound);
        EXPECT_TRUE(init.success) << "the initialisation against the sim";

        host = std::make_shared<UIViewController>();
        host->init();
        window = std::make_shared<UIWindow>();
        window->initWithFrame(CGRectMake(0, 0, phone.width, phone.height));
        window->setRootViewController(host);
        window->makeKeyAndVisible();
        controller->startIdentificationFromViewController_withCompletionBlock(
            host, [this](bool ok, const std::shared_ptr<NSError>&, bool canceled) {
                outcome.reported = true;
                outcome.success = ok;
                outcome.canceled = canceled;
            });
        runFor(1.0);
        window->layoutIfNeeded();
        navigation = std::dynamic_pointer_cast<UINavigationController>(host->presentedViewController());
        return navigation ? std::dynamic_pointer_cast<KVNCountrySelectionViewController>(navigation->topViewController()) : nullptr;
    }

    // Waits for the network or another queue, moving the manual clock along in small steps so
    // that animations and delays on the way (an alert's dismissal) also complete.
    bool waitUntil(const std::function<bool()>& condition)
    {
        return loop->spin_until(
            [&] {
                runFor(0.05);
                return condition();
            },
            kNetworkBound);
    }

    template <class Screen>
    std::shared_ptr<Screen> top() const
    {
        return navigation ? std::dynamic_pointer_cast<Screen>(navigation->topViewController()) : nullptr;
    }

    // Taps the front-most visible view that shows the text, as a person would.
    void tapText(const std::string& text)
    {
        auto view = Automation::ViewFinder::viewWithText(window, text);
        ASSERT_TRUE(view) << "\"" << text << "\" is not on screen:\n" << Automation::ViewTreeDump::textOf(window);
        auto tapped = Automation::Driver::tap(view);
        ASSERT_TRUE(tapped) << tapped.message();
        runFor(1.0);
    }

    // Two taps in quick succession on the same place, as an impatient person's double tap: no
    // time passes between them. The second may land on whatever the first brought up.
    void doubleTapText(const std::string& text)
    {
        auto view = Automation::ViewFinder::viewWithText(window, text);
        ASSERT_TRUE(view) << "\"" << text << "\" is not on screen:\n" << Automation::ViewTreeDump::textOf(window);
        auto tapped = Automation::Driver::tap(view);
        ASSERT_TRUE(tapped) << tapped.message();
        (void)Automation::Driver::tap(view);
        runFor(1.0);
    }

    size_t stackDepth() const { return navigation ? navigation->viewControllers().size() : 0; }

    // The navigation bar's back button, found by the name of the screen it goes back to, once
    // the screen has stopped sliding in (the bar takes no touches while it moves): a screen
    // pushed after work on another thread may still be on its way when the test sees it on top.
    void tapBack()
    {
        ASSERT_TRUE(waitUntil([&] { return !navigation->isInTransition(); })) << "the screens are still sliding";
        window->layoutIfNeeded();
        auto shown = navigation->navigationBar()->backButtonTitle();
        ASSERT_TRUE(shown) << "no back button shows";
        const std::string arrow = "\u2039 ";
        auto back = Automation::ViewFinder::viewWithAccessibilityLabel(window, shown->starts_with(arrow) ? shown->substr(arrow.size()) : "Back");
        auto tapped = Automation::Driver::tap(back);
        ASSERT_TRUE(tapped) << tapped.message();
    }

    void writePicture(const std::string& name) const
    {
        window->layoutIfNeeded();
        kvn::test::writeWindowPicture("photo-ident", name, window);
    }

    // Collapses the help, takes the photo and waits until the review shows it.
    void takePhoto(const std::shared_ptr<KVNPhotoViewController>& camera, const std::string& picture)
    {
        ASSERT_FALSE(camera->helpCollapsed()) << "an empty slot opens with the help over the camera";
        writePicture(picture + "-help");
        // The help's own take-photo button folds the help away; the camera's then takes the photo.
        tapText(L("PHOTO_TAKE_PICTURE_BUTTON_TITLE"));
        ASSERT_TRUE(camera->helpCollapsed());
        writePicture(picture + "-camera");
        tapText(L("PHOTO_TAKE_PICTURE_BUTTON_TITLE"));
        ASSERT_TRUE(loop->spin_until([&] { return camera->photo()->thumbnail() && camera->checkViewController()->view()->alpha() > 0.99; },
                                     kNetworkBound));
        runFor(0.5);
        writePicture(picture + "-review");
    }

    // Whether the service answered the photo identification's completion call with success.
    static bool completionCallAnswered()
    {
        for (const auto& request : sim->requests())
            if (request["path"].get<std::string>().ends_with("/requestVideoChat"))
                return request["status"] == 200;
        return false;
    }

    // From the first screen to the photo list of the German ID card; the document's slots.
    std::vector<std::shared_ptr<KVNPhoto>> reachThePhotoList(CGSize phone = CGSizeMake(375, 667))
    {
        if (!openCountryScreen(phone))
            return {};
        tapText(L("COUNTRY_SELECTION_NEXT_BUTTON_TITLE"));
        tapText(L("PHOTO_DOCUMENT_IDCARD_TITLE"));
        if (!loop->spin_until([&] { return top<KVNTodoViewController>() != nullptr; }, kNetworkBound))
            return {};
        runFor(1.0);
        auto document = KVNIdentification::sharedIdentification()->photoIdentification()->selectedDocument();
        return document ? document->photos() : std::vector<std::shared_ptr<KVNPhoto>>{};
    }

    // Opens each of the slots from the list, takes its photo and saves it.
    void photograph(const std::vector<std::shared_ptr<KVNPhoto>>& slots)
    {
        for (const auto& slot : slots) {
            SCOPED_TRACE(slot->localizedTitle());
            tapText(slot->localizedTitle());
            ASSERT_TRUE(loop->spin_until([&] { return top<KVNPhotoViewController>() != nullptr; }, kNetworkBound));
            runFor(1.0);
            takePhoto(top<KVNPhotoViewController>(), "slot-" + slot->photoName());
            tapText(L("SAVE"));
            ASSERT_TRUE(top<KVNTodoViewController>());
        }
    }

    // The alert the screen shows now, once it has appeared.
    std::shared_ptr<UIAlertController> alertOver(const std::shared_ptr<UIViewController>& screen)
    {
        std::shared_ptr<UIAlertController> alert;
        if (!waitUntil([&] { return (alert = std::dynamic_pointer_cast<UIAlertController>(screen->presentedViewController())) != nullptr; }))
            return nullptr;
        runFor(1.0);
        return alert;
    }

    static std::vector<std::string> buttonsOf(const std::shared_ptr<UIAlertController>& alert)
    {
        std::vector<std::string> buttons;
        for (const auto& action : alert->actions())
            buttons.push_back(action->title().value_or(""));
        return buttons;
    }

    // The photos' names sent to the upload path since `from`, each with the answer's status.
    std::vector<std::string> uploadsSince(size_t from) const
    {
        std::vector<std::string> uploads;
        auto requests = sim->requests();
        for (size_t i = from; i < requests.size(); ++i) {
            const std::string path = requests[i]["path"].get<std::string>();
            if (path.find("/uploadScreenshot/") != std::string::npos)
                uploads.push_back(path.substr(path.rfind('/') + 1) + " " + std::to_string(requests[i]["status"].get<int>()));
        }
        return uploads;
    }

    std::unique_ptr<KvnTestBundle> bundle;
    std::shared_ptr<KavoniSettings> settings;
    std::shared_ptr<KavoniController> controller;
    std::shared_ptr<UIViewController> host;
    std::shared_ptr<UIWindow> window;
    std::shared_ptr<UINavigationController> navigation;
    Outcome outcome;
};

// The photo the camera screen keeps is what the preview showed: the camera's upright 3:4 picture
// cut at its sides or at its top and bottom to the preview's shape, so the card's photo box
// stands where the fixture drew it, and the whole card, down to the last of its machine-readable
// lines, is in the photo. The front camera's photo is mirrored like its preview.
void expectCropOfTheCard(const std::shared_ptr<UIImage>& image, CGSize previewSize, AVCaptureDevicePosition position)
{
    ASSERT_TRUE(image);
    const CGFloat width = image->size().width, height = image->size().height;
    EXPECT_NEAR(width / height, previewSize.width / previewSize.height, 0.01) << "the preview's shape, not the camera's";
    const CGFloat fullWidth = std::max(width, height * 3.0 / 4.0), fullHeight = std::max(height, width * 4.0 / 3.0);
    const CGFloat cutX = (fullWidth - width) / 2, cutY = (fullHeight - height) / 2;
    auto inPhoto = [&](CGFloat ux, CGFloat uy) { return CGPointMake(ux * fullWidth - cutX, uy * fullHeight - cutY); };
    auto at = [&](CGFloat ux, CGFloat uy) {
        if (position == AVCaptureDevicePositionFront)
            ux = 1 - ux;
        const CGPoint p = inPhoto(ux, uy);
        return image->CGImage()->pixelAt(static_cast<size_t>(p.x), static_cast<size_t>(p.y));
    };
    const CGRect box = kvn::SyntheticCameraPicture::photoBoxRect();
    EXPECT_TRUE(kvn::test::colorNear(at(CGRectGetMidX(box), CGRectGetMidY(box)), kvn::SyntheticCameraPicture::photoBoxColor));
    const CGRect card = kvn::SyntheticCameraPicture::cardRect();
    EXPECT_TRUE(kvn::test::colorNear(at(0.5, CGRectGetMinY(card) / 2), kvn::SyntheticCameraPicture::deskColor(position)))
        << "above the card lies the desk";
    const CGPoint topLeft = inPhoto(CGRectGetMinX(card), CGRectGetMinY(card)),
                  bottomRight = inPhoto(CGRectGetMaxX(card), CGRectGetMaxY(card));
    EXPECT_TRUE(topLeft.x >= 0 && topLeft.y >= 0 && bottomRight.x <= width && bottomRight.y <= height) << "the whole card is in the photo";
    const CGRect zone = kvn::SyntheticCameraPicture::machineReadableZoneRect();
    EXPECT_TRUE(kvn::test::colorNear(at(CGRectGetMidX(zone), CGRectGetMinY(zone) + 0.95 * zone.size.height),
                                     kvn::SyntheticCameraPicture::machineReadableZoneColor))
        << "under the last machine-readable line";
}

} // namespace

TEST_F(PhotoRoadTest, PhotographsEachSlotUploadsWithARetryAndEndsInSuccess)
{
    auto country = openCountryScreen();
    ASSERT_TRUE(country);
    ASSERT_TRUE(country->selectedCountry()) << "the device's region is offered";
    EXPECT_EQ(country->selectedCountry()->locale(), "DE");
    writePicture("01-country");
    tapText(L("COUNTRY_SELECTION_NEXT_BUTTON_TITLE"));

    ASSERT_TRUE(top<KVNDocumentSelectionViewController>());
    writePicture("02-document");
    tapText(L("PHOTO_DOCUMENT_IDCARD_TITLE"));
    ASSERT_TRUE(loop->spin_until([&] { return top<KVNTodoViewController>() != nullptr; }, kNetworkBound));
    runFor(1.0);
    auto starts = sim->requests();
    const auto& start = starts.back();
    EXPECT_EQ(start["path"], "/api/v1/vellumbank/identifications/DEVPHOTO0001/start");
    EXPECT_EQ(start["json"]["data"]["idType"], "IDCARD");
    EXPECT_EQ(start["json"]["data"]["idCountry"], "DE");
    writePicture("03-todo");

    auto document = KVNIdentification::sharedIdentification()->photoIdentification()->selectedDocument();
    ASSERT_TRUE(document);
    ASSERT_FALSE(document->photos().empty());
    int index = 0;
    for (const auto& slot : document->photos()) {
        SCOPED_TRACE(slot->localizedTitle());
        tapText(slot->localizedTitle());
        // The camera permission's answer may come on another queue.
        ASSERT_TRUE(loop->spin_until([&] { return top<KVNPhotoViewController>() != nullptr; }, kNetworkBound));
        runFor(1.0);
        auto camera = top<KVNPhotoViewController>();
        const auto picture = "04-slot" + std::to_string(++index);
        takePhoto(camera, picture);
        expectCropOfTheCard(slot->image(), camera->previewLayer()->bounds().size, slot->captureDevicePosition());
        ASSERT_TRUE(slot->thumbnail());
        const CGFloat scale = UIScreen::mainScreen()->scale();
        EXPECT_NEAR(std::min(slot->thumbnail()->size().width, slot->thumbnail()->size().height) * slot->thumbnail()->scale(), 70 * scale, 1)
            << "the thumbnail's shorter side is 70 points";
        tapText(L("SAVE"));
        EXPECT_TRUE(top<KVNTodoViewController>()) << "saving goes back to the list";
    }
    writePicture("05-todo-ready");

    // The first upload fails on the service's side; retrying sends every photo from the first.
    sim->setAnswer("POST", kUploadPath, 500, "{}", 1);
    tapText(L("PHOTO_TODO_TRANSFER_BUTTON_TITLE"));
    auto upload = top<KVNUploadProgressViewController>();
    ASSERT_TRUE(upload);
    std::shared_ptr<UIAlertController> alert;
    ASSERT_TRUE(loop->spin_until(
        [&] { return (alert = std::dynamic_pointer_cast<UIAlertController>(upload->presentedViewController())) != nullptr; },
        kNetworkBound));
    runFor(0.5);
    writePicture("06-upload-failed");
    EXPECT_EQ(alert->message(), L("PHOTO_UPLOAD_FAILED_ALERT_MESSAGE"));
    EXPECT_EQ(upload->uploadedPhotosCount(), 0);
    tapText(L("RETRY"));
    ASSERT_TRUE(waitUntil(completionCallAnswered));
    EXPECT_EQ(upload->uploadedPhotosCount(), static_cast<long>(document->photos().size()));
    EXPECT_FLOAT_EQ(upload->progressView()->progress(), 1.0f);
    runFor(0.5); // the bar's animation
    writePicture("07-upload-done");
    std::vector<std::string> uploads;
    for (const auto& request : sim->requests())
        if (request["path"].get<std::string>().find("/uploadScreenshot/") != std::string::npos)
            uploads.push_back(request["path"].get<std::string>().substr(request["path"].get<std::string>().rfind('/') + 1) + " " +
                              std::to_string(request["status"].get<int>()));
    std::vector<std::string> expected{document->photos().front()->photoName() + " 500"};
    for (const auto& slot : document->photos())
        expected.push_back(slot->photoName() + " 200");
    EXPECT_EQ(uploads, expected);

    // One second after the completion call the result shows; its Done ends the identification.
    runFor(0.2);
    EXPECT_FALSE(top<KVNResultViewController>()) << "not before a second has passed";
    runFor(1.0);
    ASSERT_TRUE(top<KVNResultViewController>());
    writePicture("08-result");
    EXPECT_FALSE(outcome.reported);
    auto done = Automation::ViewFinder::viewWithAccessibilityLabel(window, L("RESULT_SUCCESS_DONE_BUTTON_TITLE"));
    ASSERT_TRUE(done) << Automation::ViewTreeDump::textOf(window);
    ASSERT_TRUE(Automation::Driver::tap(done));
    runFor(1.0);
    EXPECT_TRUE(outcome.reported);
    EXPECT_TRUE(outcome.success);
    EXPECT_FALSE(outcome.canceled);
}

// On the smallest phone too the preview and the review stand above their buttons and the help's
// strip: no control lies over any part of the photo, which holds the whole card down to its
// machine-readable lines, as the help asks the user to check.
TEST_F(PhotoRoadTest, OnTheSmallPhoneNoControlLiesOverThePhoto)
{
    const auto slots = reachThePhotoList(CGSizeMake(320, 480));
    ASSERT_FALSE(slots.empty());
    const auto& slot = slots.front();
    tapText(slot->localizedTitle());
    ASSERT_TRUE(loop->spin_until([&] { return top<KVNPhotoViewController>() != nullptr; }, kNetworkBound));
    runFor(1.0);
    auto camera = top<KVNPhotoViewController>();
    tapText(L("PHOTO_TAKE_PICTURE_BUTTON_TITLE"));
    ASSERT_TRUE(camera->helpCollapsed());

    auto expectClear = [&](const CGRect& photo, const std::vector<std::pair<std::shared_ptr<UIView>, const char*>>& controls,
                           const char* what) {
        window->layoutIfNeeded();
        EXPECT_GT(photo.size.height, 0) << what;
        EXPECT_TRUE(kvn::test::liesInside(photo, window->bounds())) << what;
        for (const auto& [control, name] : controls) {
            const CGRect shown = Automation::ViewFinder::visibleRect(control);
            EXPECT_FALSE(CGRectIsEmpty(shown)) << name << " shows";
            if (!CGRectIsEmpty(shown)) {
                EXPECT_FALSE(kvn::test::overlap(photo, shown)) << what << " under " << name;
            }
        }
    };
    const std::shared_ptr<UIView> help = camera->helpViewController()->view();
    expectClear(camera->view()->convertRect_toView(camera->previewLayer()->frame(), window),
                {{camera->takePhotoButton(), "Take photo"}, {help, "the help's strip"}}, "the preview");
    writePicture("small-phone-camera");

    tapText(L("PHOTO_TAKE_PICTURE_BUTTON_TITLE"));
    ASSERT_TRUE(
        loop->spin_until([&] { return slot->thumbnail() && camera->checkViewController()->view()->alpha() > 0.99; }, kNetworkBound));
    runFor(0.5);
    auto review = camera->checkViewController();
    expectClear(kvn::test::frameIn(review->imageView(), window),
                {{Automation::ViewFinder::viewWithText(window, L("SAVE")), "Save"},
                 {Automation::ViewFinder::viewWithText(window, L("PHOTO_CHECK_RETRY_BUTTON_TITLE")), "Take again"},
                 {help, "the help's strip"}},
                "the photo");
    expectCropOfTheCard(slot->image(), camera->previewLayer()->bounds().size, slot->captureDevicePosition());
    writePicture("small-phone-review");
}

TEST_F(PhotoRoadTest, CancelOnTheFirstScreenReportsACancelOnce)
{
    auto country = openCountryScreen();
    ASSERT_TRUE(country);
    ASSERT_TRUE(country->cancelButton()) << "the root of its own stack offers a cancel";
    auto cancel = Automation::ViewFinder::viewWithAccessibilityLabel(window, "Cancel");
    ASSERT_TRUE(cancel) << Automation::ViewTreeDump::textOf(window);
    ASSERT_TRUE(Automation::Driver::tap(cancel));
    runFor(1.0);
    EXPECT_TRUE(outcome.reported);
    EXPECT_TRUE(outcome.canceled);
    EXPECT_FALSE(outcome.success);
    EXPECT_FALSE(host->presentedViewController()) << "the identification's screens are gone";
    EXPECT_FALSE(KavoniController::currentKavoniController());
}

TEST_F(PhotoRoadTest, ADocumentWithoutPhotosGoesStraightToTheCompletionCall)
{
    // The service asks for no photo of the document at all.
    sim->setAnswer("GET", "/api/v1/vellumbank-photo", 200, R"({
        "shortname": "vellumbank", "officeOpen": true, "officeHours": [],
        "settings": {"processtype": "PHOTO", "processsteps": {"identitydocument": {
            "alloweddocuments": [{"country": "DE", "documents": ["IDCARD"]}], "images": []}}}
    })");
    ASSERT_TRUE(openCountryScreen());
    tapText(L("COUNTRY_SELECTION_NEXT_BUTTON_TITLE"));
    tapText(L("PHOTO_DOCUMENT_IDCARD_TITLE"));
    ASSERT_TRUE(waitUntil([&] { return top<KVNTodoViewController>() != nullptr; }));
    runFor(1.0);
    tapText(L("PHOTO_TODO_TRANSFER_BUTTON_TITLE"));
    // With nothing to send the completion call may answer, and the result follow, within the tap's own second.
    std::shared_ptr<KVNUploadProgressViewController> upload;
    for (const auto& screen : navigation->viewControllers())
        if (auto found = std::dynamic_pointer_cast<KVNUploadProgressViewController>(screen))
            upload = found;
    ASSERT_TRUE(upload);
    ASSERT_TRUE(waitUntil(completionCallAnswered));
    for (const auto& request : sim->requests())
        EXPECT_EQ(request["path"].get<std::string>().find("/uploadScreenshot/"), std::string::npos) << "nothing to upload";
    EXPECT_FLOAT_EQ(upload->progressView()->progress(), 1.0f);
    runFor(1.5);
    EXPECT_TRUE(top<KVNResultViewController>());
}

TEST_F(PhotoRoadTest, ADoubleTapPushesOrSendsOnce)
{
    ASSERT_TRUE(openCountryScreen());
    ASSERT_EQ(stackDepth(), 1u);
    doubleTapText(L("COUNTRY_SELECTION_NEXT_BUTTON_TITLE"));
    ASSERT_TRUE(top<KVNDocumentSelectionViewController>());
    EXPECT_EQ(stackDepth(), 2u) << "one document screen";

    doubleTapText(L("PHOTO_DOCUMENT_IDCARD_TITLE"));
    ASSERT_TRUE(loop->spin_until([&] { return top<KVNTodoViewController>() != nullptr; }, kNetworkBound));
    runFor(1.0);
    EXPECT_EQ(stackDepth(), 3u) << "one photo list";
    size_t starts = 0;
    for (const auto& request : sim->requests())
        if (request["path"].get<std::string>().ends_with("/start"))
            ++starts;
    EXPECT_EQ(starts, 1u) << "the identification is started once";

    auto document = KVNIdentification::sharedIdentification()->photoIdentification()->selectedDocument();
    ASSERT_TRUE(document && !document->photos().empty());
    const auto slot = document->photos().front();
    doubleTapText(slot->localizedTitle());
    ASSERT_TRUE(loop->spin_until([&] { return top<KVNPhotoViewController>() != nullptr; }, kNetworkBound));
    runFor(1.0);
    EXPECT_EQ(stackDepth(), 4u) << "one camera for the slot: each granted answer must not push one";
}

TEST_F(PhotoRoadTest, ADeniedCameraExplainsItselfAndOpensNothing)
{
    ASSERT_TRUE(openCountryScreen());
    tapText(L("COUNTRY_SELECTION_NEXT_BUTTON_TITLE"));
    tapText(L("PHOTO_DOCUMENT_IDCARD_TITLE"));
    ASSERT_TRUE(loop->spin_until([&] { return top<KVNTodoViewController>() != nullptr; }, kNetworkBound));
    runFor(1.0);
    const auto depth = stackDepth();
    AVCaptureDevice::setUserAnswerForTesting(AVMediaTypeVideo, false);

    auto document = KVNIdentification::sharedIdentification()->photoIdentification()->selectedDocument();
    ASSERT_TRUE(document && !document->photos().empty());
    tapText(document->photos().front()->localizedTitle());
    std::shared_ptr<UIAlertController> alert;
    ASSERT_TRUE(waitUntil([&] {
        return (alert = std::dynamic_pointer_cast<UIAlertController>(navigation->presentedViewController())) != nullptr;
    }));
    runFor(1.0); // the alert's appearance
    EXPECT_EQ(alert->title(), L("CAMERA_ACCESS_DENIED_ALERT_TITLE"));
    std::vector<std::string> buttons;
    for (const auto& action : alert->actions())
        buttons.push_back(action->title().value_or(""));
    EXPECT_EQ(buttons, (std::vector<std::string>{L("OK"), L("SETTINGS")})) << "a way to the settings";
    EXPECT_EQ(stackDepth(), depth) << "no camera without permission";
    tapText(L("OK"));
    EXPECT_FALSE(navigation->presentedViewController());
    EXPECT_TRUE(top<KVNTodoViewController>());

    // Asked again, the same answer; this time the person goes to the settings.
    tapText(document->photos().front()->localizedTitle());
    ASSERT_TRUE(waitUntil([&] {
        return (alert = std::dynamic_pointer_cast<UIAlertController>(navigation->presentedViewController())) != nullptr;
    }));
    runFor(1.0);
    EXPECT_EQ(stackDepth(), depth);
    const auto opened = UIApplication::sharedApplication()->openedURLs().size();
    tapText(L("SETTINGS"));
    ASSERT_EQ(UIApplication::sharedApplication()->openedURLs().size(), opened + 1);
    EXPECT_EQ(UIApplication::sharedApplication()->openedURLs().back(), UIApplicationOpenSettingsURLString);
    EXPECT_FALSE(navigation->presentedViewController());
    EXPECT_EQ(stackDepth(), depth) << "still no camera";
    EXPECT_FALSE(document->photos().front()->image());
}

TEST_F(PhotoRoadTest, AServiceDownAtTheStartIsToldAndTheDocumentMayBeChosenAgain)
{
    ASSERT_TRUE(openCountryScreen());
    tapText(L("COUNTRY_SELECTION_NEXT_BUTTON_TITLE"));
    ASSERT_TRUE(top<KVNDocumentSelectionViewController>());
    sim->setAnswer("POST", ".*/identifications/DEVPHOTO0001/start", 503, "{}", 1);
    tapText(L("PHOTO_DOCUMENT_IDCARD_TITLE"));
    std::shared_ptr<UIAlertController> alert;
    ASSERT_TRUE(waitUntil([&] {
        return (alert = std::dynamic_pointer_cast<UIAlertController>(navigation->presentedViewController())) != nullptr;
    }));
    runFor(1.0); // the alert's appearance
    EXPECT_EQ(alert->message(), L("KAVONI_ERROR_DESCRIPTION_1009_503"));
    EXPECT_TRUE(top<KVNDocumentSelectionViewController>()) << "no photo list without a start";
    ASSERT_FALSE(alert->actions().empty());
    tapText(alert->actions().front()->title().value_or(""));
    EXPECT_FALSE(navigation->presentedViewController());

    // The service is back: the same choice starts the identification.
    tapText(L("PHOTO_DOCUMENT_IDCARD_TITLE"));
    ASSERT_TRUE(loop->spin_until([&] { return top<KVNTodoViewController>() != nullptr; }, kNetworkBound));
}

TEST_F(PhotoRoadTest, AFailedUploadGoesBackToTheListWithEveryPhotoKept)
{
    auto slots = reachThePhotoList();
    ASSERT_GE(slots.size(), 2u);
    photograph(slots);
    ASSERT_FALSE(HasFatalFailure());

    struct Case {
        const char* reason;
        int status;
        std::string message;
        std::vector<std::string> buttons;
        std::string leave;
    };
    const Case cases[] = {
        {"a failed upload offers a retry, or a way back to the list", 500, L("PHOTO_UPLOAD_FAILED_ALERT_MESSAGE"), {L("CANCEL"), L("RETRY")},
         L("CANCEL")},
        {"the service down offers the way back alone", 503, L("KAVONI_ERROR_DESCRIPTION_1009_503"), {L("OK")}, L("OK")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reason);
        // The second photo fails: the first has gone already.
        sim->setAnswer("POST", ".*/uploadScreenshot/" + slots[1]->photoName(), c.status, "{}", 1);
        const size_t before = sim->requests().size();
        tapText(L("PHOTO_TODO_TRANSFER_BUTTON_TITLE"));
        auto upload = top<KVNUploadProgressViewController>();
        ASSERT_TRUE(upload);
        auto alert = alertOver(upload);
        ASSERT_TRUE(alert);
        EXPECT_EQ(alert->message(), c.message);
        EXPECT_EQ(buttonsOf(alert), c.buttons);
        EXPECT_EQ(uploadsSince(before), (std::vector<std::string>{slots[0]->photoName() + " 200", slots[1]->photoName() + " " + std::to_string(c.status)}));
        tapText(c.leave);
        ASSERT_TRUE(top<KVNTodoViewController>()) << "back on the list";
        for (const auto& slot : slots) {
            EXPECT_TRUE(slot->image()) << slot->photoName() << " keeps its photo";
            EXPECT_TRUE(slot->thumbnail()) << slot->photoName();
        }
        EXPECT_TRUE(Automation::ViewFinder::viewWithText(window, L("PHOTO_TODO_TRANSFER_BUTTON_TITLE"))) << "ready to send again";
    }

    // The service is back: the same photos go, every one from the first.
    const size_t before = sim->requests().size();
    tapText(L("PHOTO_TODO_TRANSFER_BUTTON_TITLE"));
    ASSERT_TRUE(waitUntil(completionCallAnswered));
    std::vector<std::string> expected;
    for (const auto& slot : slots)
        expected.push_back(slot->photoName() + " 200");
    EXPECT_EQ(uploadsSince(before), expected);
}

TEST_F(PhotoRoadTest, StartingOverAsksFirstThenClearsEverySlotAndGoesBackToTheDocuments)
{
    auto slots = reachThePhotoList();
    ASSERT_GE(slots.size(), 2u);
    window->layoutIfNeeded();
    EXPECT_FALSE(Automation::ViewFinder::viewWithAccessibilityLabel(window, L("START_OVER"))) << "nothing to start over from yet";
    photograph({slots.front()});
    ASSERT_FALSE(HasFatalFailure());
    auto list = top<KVNTodoViewController>();

    // Continue keeps everything as it was. (The bar lays its items out when asked.)
    window->layoutIfNeeded();
    auto item = Automation::ViewFinder::viewWithAccessibilityLabel(window, L("START_OVER"));
    ASSERT_TRUE(item) << "one photo taken: a way to start over" << Automation::ViewTreeDump::textOf(window);
    ASSERT_TRUE(Automation::Driver::tap(item));
    auto alert = alertOver(list);
    ASSERT_TRUE(alert);
    writePicture("start-over-alert");
    EXPECT_EQ(alert->message(), L("PHOTO_TODO_RESTART_ALERT_MESSAGE"));
    EXPECT_EQ(buttonsOf(alert), (std::vector<std::string>{L("CONTINUE"), L("START_OVER")}));
    tapText(L("CONTINUE"));
    EXPECT_FALSE(list->presentedViewController());
    EXPECT_EQ(top<KVNTodoViewController>(), list);
    EXPECT_TRUE(slots.front()->image());
    EXPECT_TRUE(slots.front()->thumbnail());

    // Start over discards every photo and goes back to the choice of document.
    window->layoutIfNeeded();
    item = Automation::ViewFinder::viewWithAccessibilityLabel(window, L("START_OVER"));
    ASSERT_TRUE(item);
    ASSERT_TRUE(Automation::Driver::tap(item));
    alert = alertOver(list);
    ASSERT_TRUE(alert);
    auto confirm = Automation::ViewFinder::viewWithText(window, L("START_OVER"));
    ASSERT_TRUE(confirm);
    ASSERT_TRUE(Automation::Driver::tap(confirm));
    ASSERT_TRUE(waitUntil([&] { return top<KVNDocumentSelectionViewController>() != nullptr; }));
    runFor(1.0);
    for (const auto& slot : slots) {
        EXPECT_FALSE(slot->image()) << slot->photoName();
        EXPECT_FALSE(slot->thumbnail()) << slot->photoName();
    }
    EXPECT_EQ(stackDepth(), 2u);

    // The same document again opens a list with nothing taken.
    tapText(L("PHOTO_DOCUMENT_IDCARD_TITLE"));
    ASSERT_TRUE(loop->spin_until([&] { return top<KVNTodoViewController>() != nullptr; }, kNetworkBound));
    runFor(1.0);
    EXPECT_NE(top<KVNTodoViewController>(), list);
    window->layoutIfNeeded();
    EXPECT_FALSE(Automation::ViewFinder::viewWithAccessibilityLabel(window, L("START_OVER")));
}

// A second document tapped while the first one's start is on its way, while the loading
// overlay fades in (when it takes no touches) or once it shows, changes nothing: the one start,
// the photo list and the upload are all for the document tapped first.
TEST_F(PhotoRoadTest, AnotherDocumentTappedDuringTheStartChangesNothing)
{
    ASSERT_TRUE(openCountryScreen());
    tapText(L("COUNTRY_SELECTION_NEXT_BUTTON_TITLE"));
    ASSERT_TRUE(top<KVNDocumentSelectionViewController>());
    auto session = KVNIdentification::sharedIdentification()->photoIdentification();
    std::shared_ptr<KVNDocument> idCard, licence;
    for (const auto& document : session->selectedCountry()->documents()) {
        if (document->documentName() == "IDCARD")
            idCard = document;
        if (document->documentName() == "DRIVERS_LICENSE")
            licence = document;
    }
    ASSERT_TRUE(idCard && licence) << "the country offers both documents";

    sim->setAnswer("POST", ".*/identifications/DEVPHOTO0001/start", 0, "", 1, 1.0);
    window->layoutIfNeeded();
    auto idCardRow = Automation::ViewFinder::viewWithText(window, idCard->localizedTitle());
    auto licenceRow = Automation::ViewFinder::viewWithText(window, licence->localizedTitle());
    ASSERT_TRUE(idCardRow && licenceRow);
    ASSERT_TRUE(Automation::Driver::tap(idCardRow).ok());
    // Taps half-way through the overlay's 0.25 s fade, at its end, and after it.
    for (double step : {0.1, 0.15, 0.1}) {
        runFor(step);
        (void)Automation::Driver::tap(licenceRow);
        EXPECT_EQ(session->selectedDocument()->documentName(), "IDCARD") << "the session keeps the document being started";
    }
    ASSERT_TRUE(loop->spin_until([&] { return top<KVNTodoViewController>() != nullptr; }, kNetworkBound));
    runFor(1.0);

    std::vector<std::string> starts;
    for (const auto& request : sim->requests())
        if (request["path"].get<std::string>().ends_with("/start"))
            starts.push_back(request["json"]["data"]["idType"].get<std::string>());
    EXPECT_EQ(starts, std::vector<std::string>{"IDCARD"}) << "one start, for the first document";
    EXPECT_TRUE(session->selectedDocument() == idCard);
    EXPECT_TRUE(top<KVNTodoViewController>()->tableViewController()->photos() == idCard->photos()) << "the list shows the ID card's slots";

    const size_t before = sim->requests().size();
    photograph(idCard->photos());
    ASSERT_FALSE(HasFatalFailure());
    tapText(L("PHOTO_TODO_TRANSFER_BUTTON_TITLE"));
    ASSERT_TRUE(waitUntil([] { return completionCallAnswered(); }));
    std::vector<std::string> uploaded;
    for (const auto& slot : idCard->photos())
        uploaded.push_back(slot->photoName() + " 200");
    EXPECT_EQ(uploadsSince(before), uploaded) << "the ID card's photos are uploaded";
}

// The person goes back while the document's start is on its way: its answer, a success or an
// error, shows nothing on the screen that is gone, and choosing again starts again.
TEST_F(PhotoRoadTest, AStartAnsweredAfterThePersonWentBackShowsNothing)
{
    const auto startsAnswered = [] {
        size_t n = 0;
        for (const auto& request : sim->requests())
            if (request["path"].get<std::string>().ends_with("/start") && !request["status"].is_null())
                ++n;
        return n;
    };
    struct Case {
        const char* why;
        int status;
    };
    const Case cases[] = {
        {"the start succeeds", 0},
        {"the service is down", 503},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        ASSERT_TRUE(openCountryScreen());
        tapText(L("COUNTRY_SELECTION_NEXT_BUTTON_TITLE"));
        ASSERT_TRUE(top<KVNDocumentSelectionViewController>());
        sim->setAnswer("POST", ".*/identifications/DEVPHOTO0001/start", c.status, "{}", 1, 1.0);
        const auto answered = startsAnswered();
        auto document = Automation::ViewFinder::viewWithText(window, L("PHOTO_DOCUMENT_IDCARD_TITLE"));
        ASSERT_TRUE(Automation::Driver::tap(document).ok());
        runFor(0.3);
        tapBack();
        runFor(1.0);
        ASSERT_TRUE(waitUntil([&] { return startsAnswered() > answered; }));
        runFor(1.0);
        EXPECT_EQ(stackDepth(), 1u) << "no photo list pushed from the screen that is gone";
        EXPECT_TRUE(top<KVNCountrySelectionViewController>());
        EXPECT_FALSE(navigation->presentedViewController()) << "no alert for the screen that is gone";

        tapText(L("COUNTRY_SELECTION_NEXT_BUTTON_TITLE"));
        tapText(L("PHOTO_DOCUMENT_IDCARD_TITLE"));
        EXPECT_TRUE(waitUntil([&] { return top<KVNTodoViewController>() != nullptr; })) << "chosen again, started again";
        controller->identificationCanceledByUser();
        runFor(1.0);
        window.reset();
    }
}

// A row that opened the next screen is no longer selected once the person is back on its list:
// a row left highlighted reads as chosen (or, on the photo list, as the slot still open).
TEST_F(PhotoRoadTest, BackOnAListNoRowStaysSelected)
{
    auto slots = reachThePhotoList();
    ASSERT_GE(slots.size(), 2u);
    const auto selectedOn = [](const std::shared_ptr<UITableViewController>& table) { return table->tableView()->indexPathForSelectedRow(); };

    // A photo saved, and a camera left without one.
    photograph({slots.front()});
    ASSERT_FALSE(HasFatalFailure());
    auto list = top<KVNTodoViewController>();
    EXPECT_FALSE(selectedOn(list->tableViewController())) << "after the saved photo";
    tapText(slots.back()->localizedTitle());
    ASSERT_TRUE(waitUntil([&] { return top<KVNPhotoViewController>() != nullptr; }));
    tapBack();
    runFor(1.0);
    ASSERT_EQ(top<KVNTodoViewController>(), list);
    EXPECT_FALSE(selectedOn(list->tableViewController())) << "after the camera was left";

    // Starting over goes back to the documents, where the document chosen before was tapped.
    window->layoutIfNeeded();
    ASSERT_TRUE(Automation::Driver::tap(Automation::ViewFinder::viewWithAccessibilityLabel(window, L("START_OVER"))));
    ASSERT_TRUE(alertOver(list));
    ASSERT_TRUE(Automation::Driver::tap(Automation::ViewFinder::viewWithText(window, L("START_OVER"))));
    ASSERT_TRUE(waitUntil([&] { return top<KVNDocumentSelectionViewController>() != nullptr; }));
    runFor(1.0);
    EXPECT_FALSE(selectedOn(top<KVNDocumentSelectionViewController>()->tableViewController()));
    writePicture("documents-after-start-over");
}
