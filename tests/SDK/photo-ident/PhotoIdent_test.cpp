/*
 * Checks the photo screens on their own with the fixture's DE, AT and CH session: the country
 * screen's sorting, preselection and picker, the help panel without an example picture, the crop
 * of a captured image to the mask, and captures that fail. Each test gets a fresh session and
 * bundle from the fixture's SetUp. The capture test builds its own camera screen as the root of a
 * stack, so the help comes up over the camera and must be folded away first.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "PhotoIdentTest.h"
#include "AVFoundation/AVCaptureStillImageOutput.h"
#include "Foundation/JSONValue.h"
#include "Foundation/NSLocale.h"
#include "Private/Helper/KVNLocalizer.h"
#include "Private/UIElements/KVNLabel.h"
#include "Private/UIElements/KVNRoundedButton.h"
#include "UIKit/Automation/Driver.h"
#include "UIKit/Automation/ViewFinder.h"
#include "UIKit/UIAlertController.h"
#include "UIKit/UIButton.h"
#include "UIKit/UIGraphics.h"
#include "UIKit/UIImage.h"
#include "UIKit/UIImageView.h"
#include "UIKit/UINavigationController.h"
#include "UIKit/UIPickerView.h"
#include "models/KVNCountry.h"
#include "models/KVNDocument.h"
#include "models/KVNIdentification.h"
#include "models/KVNPhoto.h"
#include "models/KVNPhotoIdentification.h"
#include "photo-ident/KVNCountrySelectionViewController.h"
#include "photo-ident/KVNPhotoCheckViewController.h"
#include "photo-ident/KVNPhotoHelpViewController.h"
#include "photo-ident/KVNPhotoViewController.h"
#include "photo-ident/KVNPhotoViewControllerDelegate.h"
#include "support/KvnTestBundle.h"
#include "support/TestPicture.h"

namespace {

// Turns countries into display names, so an order can be compared as plain strings.
std::vector<std::string> names(const std::vector<std::shared_ptr<KVNCountry>>& countries)
{
    std::vector<std::string> out;
    for (auto& country : countries)
        out.push_back(country->localeDisplayName());
    return out;
}

} // namespace

TEST_F(PhotoIdentTest, CountryPreselectedFromTheRegionAndSortedByName)
{
    NSLocale::setCurrentLocaleIdentifier("en_CH");
    auto screen = showCountryScreen();
    // The session lists DE, AT, CH. The screen sorts by English display name, which the fixture's
    // preferred language fixes.
    EXPECT_EQ(names(screen->sortedCountries()), (std::vector<std::string>{"Austria", "Germany", "Switzerland"}));
    ASSERT_TRUE(screen->selectedCountry());
    EXPECT_EQ(screen->selectedCountry()->locale(), "CH");
    // Both point to the same country object: choosing on the screen writes through to the session.
    EXPECT_EQ(session->selectedCountry(), screen->selectedCountry());
    // Row 0 is the empty row, so Austria is 1, Germany 2 and Switzerland 3.
    EXPECT_EQ(screen->countryPicker()->selectedRowInComponent(0), 3);
    EXPECT_EQ(screen->countryLabel()->text(), std::optional<std::string>("Switzerland"));
    EXPECT_TRUE(screen->nextButton()->isEnabled());
    EXPECT_TRUE(screen->cancelButton()) << "the root of its stack offers a cancel";
}

TEST_F(PhotoIdentTest, ChoosingInThePickerSetsAndClearsTheSessionsCountry)
{
    NSLocale::setCurrentLocaleIdentifier("en_FR");
    auto screen = showCountryScreen();
    EXPECT_FALSE(screen->selectedCountry()) << "a region that is not offered selects the empty row";
    EXPECT_EQ(screen->countryPicker()->selectedRowInComponent(0), 0);
    EXPECT_FALSE(screen->nextButton()->isEnabled());

    // Tapping the label opens the picker panel. Its rows are found by their text.
    auto tapped = Automation::Driver::tap(screen->countryLabel());
    ASSERT_TRUE(tapped) << tapped.message();
    runFor(0.5);
    auto germany = Automation::ViewFinder::viewWithText(window, "Germany");
    ASSERT_TRUE(germany);
    ASSERT_TRUE(Automation::Driver::tap(germany));
    runFor(0.5);
    ASSERT_TRUE(session->selectedCountry());
    EXPECT_EQ(session->selectedCountry()->locale(), "DE");
    EXPECT_TRUE(screen->nextButton()->isEnabled());
    kvn::test::writeWindowPicture("photo-ident", "country-picker", window);

    // The empty row above the countries stands for no country.
    auto picker = screen->countryPicker();
    // The empty row is the one button inside the picker that shows no text, or only empty text.
    auto rows = Automation::ViewFinder::visibleViews(window, [&](const UIView& view) {
        auto button = dynamic_cast<const UIButton*>(&view);
        auto text = Automation::ViewFinder::visibleText(view);
        return button && view.isDescendantOfView(picker) && (!text || text->empty());
    });
    ASSERT_FALSE(rows.empty());
    ASSERT_TRUE(Automation::Driver::tap(rows.front()));
    runFor(0.5);
    EXPECT_FALSE(session->selectedCountry());
    EXPECT_FALSE(screen->nextButton()->isEnabled());
    // With no country chosen, the label falls back to the localized prompt rather than a country's
    // name.
    EXPECT_EQ(screen->countryLabel()->text(), KVNLocalizer::localizedStringForKey("COUNTRY_SELECTION_COMMENT"));

    ASSERT_TRUE(Automation::Driver::tap(Automation::ViewFinder::viewWithText(window, "Done")));
    runFor(0.5);
    EXPECT_TRUE(CGRectIsEmpty(Automation::ViewFinder::visibleRect(picker))) << "done hides the panel";
}

TEST_F(PhotoIdentTest, HelpPanelWithoutExamplePictureStaysFinite)
{
    // Neither the slot's own example nor the general one is in the bundle.
    bundle->removeImage("helpexample-0");
    // The removal only takes effect once the bundle is activated, so it has to come first.
    bundle->activate();
    auto help = std::make_shared<KVNPhotoHelpViewController>();
    help->init();
    window = showWindow(help);
    // The first photo slot of the first available country's first document.
    auto slot = session->availableCountries().front()->documents().front()->photos().front();
    ASSERT_FALSE(slot->helpExampleImage()) << "the case needs a slot without any example picture";
    help->updateContentForPhoto(slot);
    runFor(0.5);
    CGRect frame = help->imageView()->frame();
    EXPECT_TRUE(std::isfinite(frame.size.height));
    // A missing picture must give finite sizes, never NaN or infinity. The test checks the image
    // view, the collapsed height at 320 points and the panel's own view.
    EXPECT_EQ(frame.size.height, 0) << "no picture takes no room";
    EXPECT_TRUE(std::isfinite(help->collapsedHeightForWidth(320)));
    EXPECT_TRUE(std::isfinite(help->view()->frame().size.height));
}

TEST_F(PhotoIdentTest, ThumbnailSquareIsCentredOnTheMaskAndCutAtTheEdge)
{
    struct Case {
        const char* reason;
        CGRect mask;
        CGSize expected;
    };
    // The image is twice the view's width, so points double.
    const Case cases[] = {
        {"wide mask: side = width + 40", CGRectMake(50, 100, 200, 100), CGSizeMake(480, 480)},
        {"tall mask: side = height + 40", CGRectMake(100, 100, 100, 160), CGSizeMake(400, 400)},
        {"past the top edge: cut there", CGRectMake(60, 0, 200, 100), CGSizeMake(480, 340)},
    };
    // The image is 640 wide and the view 320, so one point is 2 pixels. In the third case the
    // 240-point side is centred on the mask's middle at y = 50, running from -70 to 170. Cut at 0,
    // that leaves 170 points, or 340 pixels.
    auto image = blankImage(CGSizeMake(640, 1000));
    for (const auto& c : cases) {
        KVNPhotoViewController::CropGeometry geometry;
        geometry.maskFrame = c.mask;
        geometry.viewWidth = 320;
        auto cut = KVNPhotoViewController::croppedImageBasedOnMaskForImage(image, geometry);
        ASSERT_TRUE(cut) << c.reason;
        EXPECT_EQ(cut->size().width, c.expected.width) << c.reason;
        EXPECT_EQ(cut->size().height, c.expected.height) << c.reason;
    }
}

TEST_F(PhotoIdentTest, CropWithoutAViewWidthGivesNothing)
{
    // No viewWidth is set here, so there is nothing to scale by, and the crop must return no
    // image.
    KVNPhotoViewController::CropGeometry geometry;
    geometry.maskFrame = CGRectMake(0, 0, 10, 10);
    EXPECT_FALSE(KVNPhotoViewController::croppedImageBasedOnMaskForImage(blankImage(CGSizeMake(10, 10)), geometry));
}

TEST_F(PhotoIdentTest, AFailedCaptureLeavesTheSlotEmptyAndTheCameraReady)
{
    using Fault = AVCaptureStillImageOutput::CaptureFault;
    struct Case {
        const char* reason;
        bool hasCamera;
        std::optional<Fault> fault;
        bool saysSo;
    };
    // Only the case without a camera expects an alert. A fault from the capture itself is expected
    // to pass silently.
    const Case cases[] = {
        {"no camera: no review to save, an alert instead", false, std::nullopt, true},
        {"the camera reports an error", true, Fault::Error, false},
        {"the picture is no JPEG", true, Fault::DamagedData, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reason);
        // Both a back and a front camera, or an empty device list for the first case.
        if (c.hasCamera)
            AVCaptureDevice::setDevicesForTesting(std::vector<AVCaptureDevice::Description>{AVCaptureDevice::Description::backCamera(),
                                                                                            AVCaptureDevice::Description::frontCamera()});
        else
            AVCaptureDevice::setDevicesForTesting(std::vector<AVCaptureDevice::Description>{});
        auto slot = session->availableCountries().front()->documents().front()->photos().front();
        auto recorder = std::make_shared<RecordingPhotoDelegate>();
        auto camera = std::make_shared<KVNPhotoViewController>();
        camera->init();
        camera->setPhoto(slot);
        camera->setDelegate(recorder);
        auto navigation = std::make_shared<UINavigationController>();
        navigation->initWithRootViewController(camera);
        window = showWindow(navigation);
        runFor(0.5);
        // Makes only the next capture fail, with the given fault.
        if (c.fault)
            camera->imageOutput()->failNextCapturesForTesting(1, *c.fault);

        // This tap hits the help's button, which folds the help away. The camera's own button is
        // tapped after that.
        ASSERT_TRUE(Automation::Driver::tap(
            Automation::ViewFinder::viewWithText(window, KVNLocalizer::localizedStringForKey("PHOTO_TAKE_PICTURE_BUTTON_TITLE"))));
        runFor(1.0);
        ASSERT_TRUE(camera->helpCollapsed());
        ASSERT_TRUE(Automation::Driver::tap(camera->takePhotoButton()));
        // Reads the presented controller on each call, so it sees an alert that appears later.
        auto alert = [&] { return std::dynamic_pointer_cast<UIAlertController>(camera->presentedViewController()); };
        // The button is already enabled before the capture runs. So with a camera, the wait also
        // needs at least one capture attempt, otherwise it could end at once. With no camera, only
        // the alert or the enabled button ends it.
        ASSERT_TRUE(loop->spin_until(
            [&] {
                runFor(0.05);
                return alert() ||
                    (camera->takePhotoButton()->isEnabled() && (!c.hasCamera || camera->imageOutput()->captureCountForTesting() > 0));
            },
            30.0));
        runFor(0.5);
        EXPECT_EQ(alert() != nullptr, c.saysSo);
        EXPECT_TRUE(camera->takePhotoButton()->isEnabled()) << "the user may try again";
        // An alpha near 0 means the review stays hidden.
        EXPECT_LT(camera->checkViewController()->view()->alpha(), 0.01) << "no review of a photo that was not taken";
        EXPECT_FALSE(slot->image());
        EXPECT_FALSE(slot->thumbnail());
        // No created callback reached the delegate. The slot stays empty, as the two checks above
        // show.
        EXPECT_EQ(recorder->created, 0);
        // Each case gets its own window. The half second lets the old one go away before the next
        // case.
        window.reset();
        runFor(0.5);
    }
    // Clears, by passing nullopt, the device list the loop set for the last case.
    AVCaptureDevice::setDevicesForTesting(std::nullopt);
}
