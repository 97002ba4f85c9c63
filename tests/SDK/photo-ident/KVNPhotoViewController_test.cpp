// The camera screen as a person meets it: the torch button and the torch it drives, the mask and
// the camera of each kind of slot, tap-to-focus, taking a photo again, and reopening a slot
// whose photo was saved.
#include <gtest/gtest.h>

#include "AVFoundation/AVCaptureDevice.h"
#include "AVFoundation/AVCaptureDeviceInput.h"
#include "AVFoundation/AVCaptureSession.h"
#include "Private/Helper/KVNLocalizer.h"
#include "Private/UIElements/KVNRoundedButton.h"
#include "PhotoIdentTest.h"
#include "UIKit/AVCaptureVideoPreviewLayer.h"
#include "UIKit/Automation/Driver.h"
#include "UIKit/Automation/Finger.h"
#include "UIKit/Automation/ViewFinder.h"
#include "UIKit/Automation/ViewTreeDump.h"
#include "UIKit/UIButton.h"
#include "UIKit/UIImageView.h"
#include "UIKit/UINavigationItem.h"
#include "models/KVNDocument.h"
#include "photo-ident/KVNPhotoCheckViewController.h"
#include "photo-ident/KVNPhotoHelpViewController.h"

namespace {

// Buttons are found by their shown titles, so tests look each title up through the localizer and
// hold no fixed language.
std::string L(const char* key) { return KVNLocalizer::localizedStringForKey(key); }

// Fetched afresh on each call. The tests read torch, focus and exposure state through this device
// even when the screen under test uses the front camera.
std::shared_ptr<AVCaptureDevice> backCamera() { return AVCaptureDevice::defaultDeviceWithMediaType(AVMediaTypeVideo); }

// Each picture the screen may show gets a size of its own, so a test can tell which one it shows.
constexpr CGSize kFlashOn{30, 30};
constexpr CGSize kFlashOff{24, 24};
// The card outline's ratio, 856/540 ≈ 1.585, is what the mask test later compares against the
// on-screen frame's ratio.
constexpr CGSize kMaskCard{856, 540};
constexpr CGSize kMaskPassport{500, 700};
constexpr CGSize kMaskFace{600, 800};
constexpr CGSize kFaceExample{90, 120};

// Each test builds slots, opens the camera screen on them through the base fixture, and drives it
// with real touches. Between touches it runs the loop so animations and queued work can finish.
class CameraScreenTest : public PhotoIdentTest {
protected:
    // The images, the face example file and the two-camera device list are all set up before any
    // screen opens. So every screen finds its pictures and both a back and a front device.
    void SetUp() override
    {
        PhotoIdentTest::SetUp();
        addImage("kvn-icon-flash-on", kFlashOn);
        addImage("kvn-icon-flash-off", kFlashOff);
        addImage("kvn-mask-id-1", kMaskCard);
        addImage("kvn-mask-id-3", kMaskPassport);
        addImage("kvn-mask-face", kMaskFace);
        // The face's own example picture for the help panel; the card's sides fall back to the general one.
        bundle->writeFile("kvn-helper-FACESCREENSHOT.jpg",
                          NSStringFromData(KvnTestBundle::solidPNG(static_cast<int>(kFaceExample.width), static_cast<int>(kFaceExample.height),
                                                                   0x884422FF)));
        bundle->activate();
        AVCaptureDevice::setDevicesForTesting(
            std::vector<AVCaptureDevice::Description>{AVCaptureDevice::Description::backCamera(), AVCaptureDevice::Description::frontCamera()});
        // A fresh delegate per test, so its created and deleted counts start at zero.
        delegate = std::make_shared<RecordingPhotoDelegate>();
    }
    // The screens are released first, and the loop runs half a second so their pending animations
    // and teardown work finish. Only then is the device list restored and the base fixture torn
    // down.
    void TearDown() override
    {
        window.reset();
        navigation.reset();
        runFor(0.5);
        AVCaptureDevice::setDevicesForTesting(std::nullopt);
        PhotoIdentTest::TearDown();
    }

    void addImage(const std::string& name, CGSize size)
    {
        // Only the size matters here; it is what lets a test tell the pictures apart.
        bundle->addImage(name, static_cast<int>(size.width), static_cast<int>(size.height), 0xFFFFFF80);
    }

    // A slot of a document of its own, as the service would name them.
    std::shared_ptr<KVNPhoto> slot(const std::string& document, const std::string& photo)
    {
        // Every call makes a document of its own holding just this one photo, so slots never share
        // state across cases.
        auto owner = KVNDocument::documentWithName(document);
        auto made = KVNPhoto::photoWithName(photo);
        made->setDocument(owner);
        owner->setPhotos({made});
        // Kept for the whole test, so the owning document lives as long as the slot does.
        documents.push_back(owner);
        return made;
    }

    // Every screen reports to the fixture's current delegate. The reopen test swaps the delegate
    // before each case to reset its counts.
    std::shared_ptr<KVNPhotoViewController> open(const std::shared_ptr<KVNPhoto>& photo) { return showCamera(photo, delegate); }

    // The platform lays views out when asked, not at the end of each run-loop turn as a phone
    // does before the person sees the screen: ask before each touch.
    void tap(const std::shared_ptr<UIView>& view)
    {
        window->layoutIfNeeded();
        // On a missing view, the failure message carries the whole view tree to show what was on
        // screen instead.
        ASSERT_TRUE(view) << Automation::ViewTreeDump::textOf(window);
        auto tapped = Automation::Driver::tap(view);
        ASSERT_TRUE(tapped) << tapped.message() << "\n" << Automation::ViewTreeDump::textOf(window);
        // A full second lets the tap's animations and any screen change settle before the next
        // check.
        runFor(1.0);
    }
    void tapText(const std::string& text)
    {
        // The finder searches by title, so frames are brought up to date before the search as well
        // as before the touch.
        window->layoutIfNeeded();
        tap(Automation::ViewFinder::viewWithText(window, text));
    }
    void tapTorch()
    {
        window->layoutIfNeeded();
        tap(Automation::ViewFinder::viewWithAccessibilityIdentifier(window, "torch"));
    }

    // The person goes back to the list: the navigation bar's back button.
    void leave()
    {
        // The pop is animated, so the loop runs long enough for it to end. Only the root list
        // should then remain.
        navigation->popViewControllerAnimated(true);
        runFor(1.0);
        ASSERT_EQ(navigation->viewControllers().size(), 1u);
    }

    // A finger down and up at a point of the window, where no control is.
    void touch(CGPoint point)
    {
        window->layoutIfNeeded();
        // A raw finger at a point, unlike the driver's tap on a view, so it reaches whatever the
        // window hit-tests there.
        Automation::Finger finger(window);
        finger.down(point);
        finger.up();
        runFor(0.1);
    }

    // The help panel's own take-photo button folds it away, baring the camera.
    void collapseHelp(const std::shared_ptr<KVNPhotoViewController>& camera)
    {
        tapText(L("PHOTO_TAKE_PICTURE_BUTTON_TITLE"));
        // The helper fails the test if the help panel did not fold.
        ASSERT_TRUE(camera->helpCollapsed());
    }

    void takePhoto(const std::shared_ptr<KVNPhotoViewController>& camera)
    {
        tap(camera->takePhotoButton());
        // Polls for up to thirty seconds, running the loop in 0.05 s steps. It stops once the slot
        // has a thumbnail and the review is fully opaque, which needs the capture and its
        // processing to have finished.
        ASSERT_TRUE(loop->spin_until(
            [&] {
                runFor(0.05);
                return camera->photo()->thumbnail() && camera->checkViewController()->view()->alpha() > 0.99;
            },
            30.0))
            << "the review shows the photo";
        runFor(0.5); // its fade-in, which takes no touches
    }

    static bool reviewShown(const std::shared_ptr<KVNPhotoViewController>& camera)
    {
        // Uses the same opacity threshold that takePhoto waits for.
        return camera->checkViewController()->view()->alpha() > 0.99;
    }

    static CGSize torchImageSize(const std::shared_ptr<KVNPhotoViewController>& camera)
    {
        // The normal-state image stands for the torch state. A missing image yields CGSizeZero,
        // which matches none of the picture sizes.
        auto image = camera->torchButton()->imageForState(UIControlStateNormal);
        return image ? image->size() : CGSizeZero;
    }

    std::shared_ptr<RecordingPhotoDelegate> delegate;
    std::vector<std::shared_ptr<KVNDocument>> documents;
};

// An exact comparison is enough, since every size here is built from whole numbers.
bool sameSize(CGSize a, CGSize b) { return a.width == b.width && a.height == b.height; }

} // namespace

TEST_F(CameraScreenTest, TheTorchFollowsItsButtonAndGoesOutWhenTheScreenLeaves)
{
    // An ID card side opens the back camera with its torch off.
    auto camera = open(slot("IDCARD", "IDFRONTSIDE"));
    ASSERT_FALSE(camera->torchButton()->isHidden()) << "the back camera has a torch";
    EXPECT_FALSE(backCamera()->isTorchActive());
    EXPECT_TRUE(sameSize(torchImageSize(camera), kFlashOff));
    // The help panel is folded first so the torch button is free to be tapped.
    collapseHelp(camera);

    struct Step {
        const char* reason;
        bool lit;
        CGSize image;
    };
    // Three taps in a row check that the button toggles rather than merely switching on. Each step
    // checks the screen's flag, the device's torch and the button picture together.
    const Step steps[] = {
        {"the first tap lights the torch", true, kFlashOn},
        {"the second puts it out", false, kFlashOff},
        {"and the third lights it again", true, kFlashOn},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.reason);
        tapTorch();
        EXPECT_EQ(camera->torchEnabled(), step.lit);
        EXPECT_EQ(backCamera()->isTorchActive(), step.lit) << "the camera's own torch";
        EXPECT_TRUE(sameSize(torchImageSize(camera), step.image)) << "the button shows the torch's state";
    }

    // Leaving must put the torch out and hand focus back to continuous autofocus, even though the
    // last step left the torch lit.
    leave();
    EXPECT_FALSE(backCamera()->isTorchActive()) << "no torch left burning behind the screen";
    EXPECT_EQ(backCamera()->focusMode(), AVCaptureFocusModeContinuousAutoFocus) << "the focus is given back to the camera";
}

TEST_F(CameraScreenTest, EachKindOfSlotOpensItsCameraTorchMaskAndExample)
{
    struct Case {
        const char* reason;
        const char* document;
        const char* photo;
        AVCaptureDevicePosition camera;
        bool torchShown;
        bool torchLit;
        std::optional<CGSize> mask; // none: no mask shown
        bool focusOnTap;
        std::optional<CGSize> example; // none: the general example
    };
    // The first three cases use the back camera; the face slot alone uses the front one. A
    // hologram slot is the only case that opens with the torch already lit.
    const Case cases[] = {
        {"an ID card's side: the card's outline", "IDCARD", "IDFRONTSIDE", AVCaptureDevicePositionBack, true, false, kMaskCard, true, std::nullopt},
        {"a passport's page: the passport's outline", "PASSPORT", "IDFRONTSIDE", AVCaptureDevicePositionBack, true, false, kMaskPassport, true,
         std::nullopt},
        {"holograms: under the torch, without an outline", "IDCARD", "IDHOLOGRAMS", AVCaptureDevicePositionBack, true, true, std::nullopt, true,
         std::nullopt},
        {"the face: the front camera, no torch, no focus, its own outline and example", "IDCARD", "FACESCREENSHOT", AVCaptureDevicePositionFront,
         false, false, kMaskFace, false, kFaceExample},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reason);
        auto camera = open(slot(c.document, c.photo));
        // Exactly one input, so the screen did not add a second camera next to the first.
        auto inputs = camera->previewLayer()->session()->inputs();
        ASSERT_EQ(inputs.size(), 1u);
        EXPECT_EQ(inputs.front()->device()->position(), c.camera);

        EXPECT_EQ(!camera->torchButton()->isHidden(), c.torchShown);
        EXPECT_EQ(camera->torchEnabled(), c.torchLit);
        // The back camera is read even in the face case, where its torch must stay off.
        EXPECT_EQ(backCamera()->isTorchActive(), c.torchLit);

        auto mask = camera->maskImageView();
        EXPECT_EQ(!mask->isHidden(), c.mask.has_value());
        if (c.mask) {
            ASSERT_TRUE(mask->image());
            EXPECT_TRUE(sameSize(mask->image()->size(), *c.mask)) << "the slot's own outline";
            CGSize shown = mask->frame().size;
            ASSERT_GT(shown.width, 0);
            // Compares the shown frame's width-to-height ratio with the image's, for example
            // 856/540 ≈ 1.585 for the card, within 0.01.
            EXPECT_NEAR(shown.width / shown.height, c.mask->width / c.mask->height, 0.01) << "the outline keeps its shape";
        }

        auto example = camera->helpViewController()->imageView()->image();
        ASSERT_TRUE(example);
        if (c.example)
            EXPECT_TRUE(sameSize(example->size(), *c.example));
        else
            EXPECT_FALSE(sameSize(example->size(), kFaceExample));

        // A tap on the bare preview focuses only a camera that can.
        collapseHelp(camera);
        // The same bare-preview point the next test confirms by hit-testing.
        touch(CGPointMake(90, 150));
        // For the face case the back camera must not have been set to one-shot focus, because the
        // tap goes to the front camera's screen.
        EXPECT_EQ(backCamera()->focusMode() == AVCaptureFocusModeAutoFocus, c.focusOnTap);
        // Each case leaves before the next opens, so the navigation stack holds one camera at a
        // time.
        leave();
        EXPECT_FALSE(backCamera()->isTorchActive());
    }
}

TEST_F(CameraScreenTest, ATapOnThePreviewFocusesThereInTheCamerasCoordinates)
{
    auto camera = open(slot("IDCARD", "IDFRONTSIDE"));
    collapseHelp(camera);
    // Off the centre and off every control: only the preview is there.
    const CGPoint point = CGPointMake(90, 150);
    // Guards the premise: if a control covered the point, the touch would never reach the preview.
    auto hit = window->hitTest_withEvent(point, nullptr);
    ASSERT_EQ(hit, camera->view()) << "the point lies on the bare preview";
    const CGPoint inView = window->convertPoint_toView(point, camera->view());
    const CGPoint expected = camera->previewLayer()->captureDevicePointOfInterestForPoint(inView);
    const CGSize size = camera->view()->bounds().size;
    // If the camera's point equalled the plain normalized point (x/width, y/height), an
    // unconverted point would pass too. The test refuses to run in that layout.
    ASSERT_FALSE(std::abs(expected.x - inView.x / size.width) < 0.01 && std::abs(expected.y - inView.y / size.height) < 0.01)
        << "the camera's coordinates differ from the screen's, so a point left unconverted shows";

    // A one-shot focus and exposure at the converted point is expected, not at the screen point.
    touch(point);
    auto device = backCamera();
    EXPECT_NEAR(device->focusPointOfInterest().x, expected.x, 1e-6);
    EXPECT_NEAR(device->focusPointOfInterest().y, expected.y, 1e-6);
    EXPECT_EQ(device->focusMode(), AVCaptureFocusModeAutoFocus) << "focus once there";
    EXPECT_NEAR(device->exposurePointOfInterest().x, expected.x, 1e-6);
    EXPECT_EQ(device->exposureMode(), AVCaptureExposureModeAutoExpose);

    // The focus mark (the screen's one picture of its own) shows where the finger was, then fades.
    std::vector<std::shared_ptr<UIView>> marks;
    // The only image view among the camera view's direct subviews is taken to be the focus mark.
    for (const auto& view : camera->view()->subviews())
        if (std::dynamic_pointer_cast<UIImageView>(view))
            marks.push_back(view);
    ASSERT_EQ(marks.size(), 1u) << "one focus mark";
    EXPECT_NEAR(marks.front()->center().x, inView.x, 0.5);
    EXPECT_NEAR(marks.front()->center().y, inView.y, 0.5);
    // After 2.5 seconds the mark has faded out but is still in the view tree, since the same view
    // is read again.
    runFor(2.5);
    EXPECT_LT(marks.front()->alpha(), 0.01);

    // Touches meant for something else do not focus: a control, or the review over the preview.
    const CGPoint before = device->focusPointOfInterest();
    tapTorch();
    takePhoto(camera);
    // This point lies under the review, which now covers the preview.
    touch(CGPointMake(200, 200));
    EXPECT_EQ(device->focusPointOfInterest().x, before.x);
    EXPECT_EQ(device->focusPointOfInterest().y, before.y);
}

TEST_F(CameraScreenTest, TakingThePhotoAgainDiscardsItAndBringsTheCameraBack)
{
    auto photo = slot("IDCARD", "IDFRONTSIDE");
    auto camera = open(photo);
    collapseHelp(camera);
    takePhoto(camera);
    // Kept so the retaken photo can be told apart by identity.
    auto first = photo->image();
    ASSERT_TRUE(first);

    // While a photo is under review, the back button is hidden.
    EXPECT_TRUE(camera->navigationItem()->hidesBackButton()) << "a photo under review is saved or taken again";

    tapText(L("PHOTO_CHECK_RETRY_BUTTON_TITLE"));
    EXPECT_FALSE(photo->image()) << "the discarded photo is gone from the slot";
    EXPECT_FALSE(photo->thumbnail());
    // Discarding is reported through the delegate's deleted count right away, before any save.
    EXPECT_EQ(delegate->deleted, 1) << "the list learns of it at once";
    EXPECT_LT(camera->checkViewController()->view()->alpha(), 0.01) << "the camera is back";
    EXPECT_FALSE(camera->navigationItem()->hidesBackButton());
    EXPECT_TRUE(camera->helpCollapsed()) << "the help stays as it was";
    // The camera can take a new photo at once, with the help panel left folded.
    EXPECT_TRUE(camera->takePhotoButton()->isEnabled());

    takePhoto(camera);
    ASSERT_TRUE(photo->image());
    // Pointer inequality: a new image object, not the same one shown again.
    EXPECT_NE(photo->image(), first) << "a new photo";
    tapText(L("SAVE"));
    EXPECT_EQ(delegate->created, 1);
    // Saving pops the camera, leaving only the list.
    EXPECT_EQ(navigation->viewControllers().size(), 1u) << "saving closes the camera";
    EXPECT_TRUE(photo->image());
    EXPECT_TRUE(photo->thumbnail());
}

TEST_F(CameraScreenTest, AReopenedSlotShowsItsSavedPhotoUntilARetakeReplacesIt)
{
    struct Case {
        const char* reason;
        bool retake;
    };
    const Case cases[] = {
        {"saved again: the same photo stays", false},
        {"taken again: the new photo replaces it", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reason);
        auto photo = slot("IDCARD", "IDBACKSIDE");
        // A saved photo and thumbnail are set on the slot before the screen opens.
        auto saved = blankImage(CGSizeMake(400, 300));
        auto savedThumbnail = blankImage(CGSizeMake(70, 70));
        photo->setImage(saved);
        photo->setThumbnail(savedThumbnail);
        // A new delegate per case, so each case expects exactly one created.
        delegate = std::make_shared<RecordingPhotoDelegate>();
        auto camera = open(photo);
        // A slot that already has a photo opens straight on the review, with the help folded and
        // no back button.
        EXPECT_TRUE(reviewShown(camera)) << "the review at once";
        EXPECT_EQ(camera->checkViewController()->imageView()->image(), saved) << "showing the saved photo";
        EXPECT_TRUE(camera->helpCollapsed());
        EXPECT_TRUE(camera->navigationItem()->hidesBackButton());
        EXPECT_EQ(photo->image(), saved) << "opening changes nothing";

        if (c.retake) {
            tapText(L("PHOTO_CHECK_RETRY_BUTTON_TITLE"));
            takePhoto(camera);
            EXPECT_NE(photo->image(), saved);
            EXPECT_NE(photo->thumbnail(), savedThumbnail);
            EXPECT_EQ(camera->checkViewController()->imageView()->image(), photo->image()) << "the review shows the new photo";
        }
        // Whatever the slot holds just before saving must be what stays afterwards.
        auto kept = photo->image();
        tapText(L("SAVE"));
        EXPECT_EQ(delegate->created, 1);
        EXPECT_EQ(navigation->viewControllers().size(), 1u);
        EXPECT_EQ(photo->image(), kept);
        // The saved image survives only when no retake happened.
        EXPECT_EQ(photo->image() == saved, !c.retake);
        EXPECT_TRUE(photo->thumbnail());
    }
}

TEST_F(CameraScreenTest, APhotoStillOnItsWayWhenThePersonGoesBackIsNotKept)
{
    auto photo = slot("IDCARD", "IDFRONTSIDE");
    // Held weakly, so the test's own reference does not keep the screen alive after it leaves.
    std::weak_ptr<KVNPhotoViewController> screen;
    {
        auto camera = open(photo);
        screen = camera;
        collapseHelp(camera);
        window->layoutIfNeeded();
        // The driver's tap is used directly, skipping the fixture's one-second settle, so the
        // capture is still in progress when the screen is left.
        ASSERT_TRUE(Automation::Driver::tap(camera->takePhotoButton()));
        EXPECT_FALSE(camera->navigationItem()->hidesBackButton()) << "the way back is open while the photo is taken";
    }
    leave();
    // Long enough for the capture, the crops on the global queue and the hand-back to the main
    // queue: nothing can tell when a dropped photo has been dropped.
    loop->spin_until(
        [&] {
            runFor(0.05);
            return photo->image() != nullptr;
        },
        1.0);
    EXPECT_FALSE(photo->image()) << "a photo nobody reviewed is not the slot's";
    EXPECT_FALSE(photo->thumbnail());
    // No save reached the delegate for the dropped photo.
    EXPECT_EQ(delegate->created, 0);
    // The screen was freed along with the navigation stack, so no late work still holds it.
    EXPECT_TRUE(screen.expired()) << "the screen went with the stack";
}
