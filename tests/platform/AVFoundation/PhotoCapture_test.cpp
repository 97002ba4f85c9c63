// The capture pieces a camera screen stands on: the preview layer's geometry, the still image
// with its orientation, and a session that starts and stops.
#include <cmath>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "AVFoundation/AVCaptureSession.h"
#include "AVFoundation/AVCaptureStillImageOutput.h"
#include "AVFoundation/AVError.h"
#include "AVFoundation/CaptureGeometry.h"
#include "AVFoundation/SyntheticCameraPicture.h"
#include "StillCapture.h"
#include "UIKit/AVCaptureVideoPreviewLayer.h"
#include "UIKit/UIGraphics.h"
#include "UIKit/UIImage.h"
#include "support/ColorNear.h"
#include "support/ManualClockFixture.h"

namespace {

using Description = AVCaptureDevice::Description;
using kvn::SyntheticCameraPicture;
using kvn::test::colorNear;

// Every geometric comparison in this file allows this absolute slack, in points for layer
// coordinates and in fractions for the camera's unit square, so rounding inside the geometry code
// does not fail a case.
constexpr double kTolerance = 1e-4;

// Prints origin then size, so a failed rectangle comparison shows the whole actual value and not
// only the field that missed.
std::string describe(CGRect r)
{
    return "(" + std::to_string(r.origin.x) + ", " + std::to_string(r.origin.y) + ", " + std::to_string(r.size.width) + ", " +
        std::to_string(r.size.height) + ")";
}

// Both axes are checked separately, so a failure names the axis that missed and carries the case's
// reason.
void expectNear(CGPoint actual, CGPoint expected, const std::string& why)
{
    EXPECT_NEAR(actual.x, expected.x, kTolerance) << why;
    EXPECT_NEAR(actual.y, expected.y, kTolerance) << why;
}

// Each of the four fields is checked on its own, and every failure message also prints the whole
// actual rectangle.
void expectNear(CGRect actual, CGRect expected, const std::string& why)
{
    EXPECT_NEAR(actual.origin.x, expected.origin.x, kTolerance) << why << ": " << describe(actual);
    EXPECT_NEAR(actual.origin.y, expected.origin.y, kTolerance) << why << ": " << describe(actual);
    EXPECT_NEAR(actual.size.width, expected.size.width, kTolerance) << why << ": " << describe(actual);
    EXPECT_NEAR(actual.size.height, expected.size.height, kTolerance) << why << ": " << describe(actual);
}

// For a layer's bounds this is the point that must map to (0.5, 0.5) in the camera's unit square,
// because the aspect-fill crop cuts both sides equally.
CGPoint centre(CGRect r) { return CGPointMake(r.origin.x + r.size.width / 2, r.origin.y + r.size.height / 2); }

class PhotoCaptureTest : public ManualClockFixture {
protected:
    void SetUp() override
    {
        ManualClockFixture::SetUp();
        // The device list is cleared before each test, and again in TearDown, so a list installed
        // by one test, such as the back-camera-only list in the no-camera test, cannot reach the
        // next.
        AVCaptureDevice::setDevicesForTesting(std::nullopt);
    }
    void TearDown() override
    {
        // Undone in the reverse order of SetUp: the test devices first, then the base fixture.
        AVCaptureDevice::setDevicesForTesting(std::nullopt);
        ManualClockFixture::TearDown();
    }

    // A session set up as a camera screen sets one up: photo preset, the camera at that
    // position (none when there is none), a JPEG still output, running.
    struct Camera {
        // The preview layer and the still output are both attached to this session, so stopping it
        // or changing its inputs shows through both.
        std::shared_ptr<AVCaptureSession> session;
        std::shared_ptr<AVCaptureStillImageOutput> output;
        // Its frame is the layer size given to cameraAt with aspect-fill gravity, so its geometry
        // crops the camera picture rather than leaving bars.
        std::shared_ptr<AVCaptureVideoPreviewLayer> preview;
    };
    // All set-up happens inside one beginConfiguration and commitConfiguration pair and the
    // session is started last; the default 375 x 667 layer is the portrait screen that the
    // hand-worked numbers in the tests assume.
    static Camera cameraAt(AVCaptureDevicePosition position, CGSize layerSize = CGSizeMake(375, 667))
    {
        Camera camera;
        camera.session = std::make_shared<AVCaptureSession>();
        camera.session->beginConfiguration();
        camera.session->setSessionPreset(AVCaptureSessionPresetPhoto);
        auto device = AVCaptureDevice::defaultDeviceWithDeviceType_mediaType_position(AVCaptureDeviceTypeBuiltInWideAngleCamera,
                                                                                       AVMediaTypeVideo, position);
        auto input = AVCaptureDeviceInput::deviceInputWithDevice_error(device);
        // The input is added only when the session accepts it; with no camera at the position the
        // session is still built and started without an input, as the no-camera test checks.
        if (camera.session->canAddInput(input))
            camera.session->addInput(input);
        camera.preview = AVCaptureVideoPreviewLayer::layerWithSession(camera.session);
        camera.preview->setVideoGravity(AVLayerVideoGravityResizeAspectFill);
        camera.preview->setFrame(CGRectMake(0, 0, layerSize.width, layerSize.height));
        camera.output = std::make_shared<AVCaptureStillImageOutput>();
        camera.session->addOutput(camera.output);
        camera.session->commitConfiguration();
        camera.session->startRunning();
        return camera;
    }

    // Where a point of the upright card scene shows in the preview layer.
    static CGPoint layerPointOfScene(const AVCaptureVideoPreviewLayer& preview, CGPoint scene)
    {
        // Scene points are taken as the upright portrait picture without mirroring; going through
        // the sensor's unit point lets the preview apply its own orientation, mirroring and crop,
        // so the result follows whatever the preview's connection is set to.
        auto sensor = kvn::CaptureGeometry::sensorPointForDisplayedPoint(scene, AVCaptureVideoOrientationPortrait, false);
        return preview.pointForCaptureDevicePointOfInterest(sensor);
    }
};

TEST_F(PhotoCaptureTest, PreviewGeometryUnderCoverMapsLayerPointsToTheCamerasUnitSquare)
{
    // Expected values worked out by hand: a 3:4 portrait picture in a 375 x 667 layer shows
    // 375 / 667 / 0.75 = 74.96 % of its width, so the layer's corners sit 12.52 % in from the
    // picture's sides; the camera's x runs down the portrait picture and its y from right to left.
    const CGFloat cut = (1 - (375.0 / 667.0) / 0.75) / 2;
    // The same cut for a 1280 x 720 landscape picture shown in a 667-point-tall layer: at that
    // height it is 1280 * 667 / 720 ≈ 1185.8 points wide, 375 of them show, so about 34.2 % goes
    // from each side.
    const CGFloat wide = (1 - 375.0 / (1280.0 * 667.0 / 720.0)) / 2;
    // A 320 x 480 layer shows 320 / 480 / 0.75 = 16/18 of the picture's width, cutting 1/18 from
    // each side in the camera's y; a 600 x 400 layer shows the full width and 400 of the picture's
    // 800 points of height, cutting a quarter from each end of the camera's x.
    struct Case {
        const char* why;
        CGSize layer;
        AVCaptureSessionPreset preset;
        AVCaptureVideoOrientation orientation;
        AVCaptureDevicePosition camera; // the front camera's preview is mirrored
        // What the whole layer maps to in the camera's unit square, which is the part of the
        // picture the layer shows.
        CGRect boundsOfInterest;
        CGPoint topLeft; // the layer's top left corner in the camera's unit square
    } cases[] = {
        {"phone, portrait", {375, 667}, AVCaptureSessionPresetPhoto, AVCaptureVideoOrientationPortrait, AVCaptureDevicePositionBack,
         {0, cut, 1, 1 - 2 * cut}, {0, 1 - cut}},
        {"front camera: mirrored", {375, 667}, AVCaptureSessionPresetPhoto, AVCaptureVideoOrientationPortrait,
         AVCaptureDevicePositionFront, {0, cut, 1, 1 - 2 * cut}, {0, cut}},
        {"upside down", {375, 667}, AVCaptureSessionPresetPhoto, AVCaptureVideoOrientationPortraitUpsideDown,
         AVCaptureDevicePositionBack, {0, cut, 1, 1 - 2 * cut}, {1, cut}},
        {"a 2:3 layer cuts less", {320, 480}, AVCaptureSessionPresetPhoto, AVCaptureVideoOrientationPortrait,
         AVCaptureDevicePositionBack, {0, 1.0 / 18, 1, 16.0 / 18}, {0, 17.0 / 18}},
        {"a landscape layer cuts the picture's height", {600, 400}, AVCaptureSessionPresetPhoto,
         AVCaptureVideoOrientationPortrait, AVCaptureDevicePositionBack, {0.25, 0, 0.5, 1}, {0.25, 1}},
        {"same aspect: the whole picture", {640, 360}, AVCaptureSessionPreset1280x720, AVCaptureVideoOrientationLandscapeRight,
         AVCaptureDevicePositionBack, {0, 0, 1, 1}, {0, 0}},
        {"landscape left: a half turn", {640, 360}, AVCaptureSessionPreset1280x720, AVCaptureVideoOrientationLandscapeLeft,
         AVCaptureDevicePositionBack, {0, 0, 1, 1}, {1, 1}},
        {"a wide picture in a tall layer", {375, 667}, AVCaptureSessionPreset1280x720, AVCaptureVideoOrientationLandscapeRight,
         AVCaptureDevicePositionBack, {wide, 0, 1 - 2 * wide, 1}, {wide, 0}},
    };
    // Each case builds a running session at its layer size and only then changes the preset and
    // the preview's orientation, so the geometry has to follow changes made after the session
    // started.
    for (const auto& c : cases) {
        auto camera = cameraAt(c.camera, c.layer);
        camera.session->setSessionPreset(c.preset);
        camera.preview->connection()->setVideoOrientation(c.orientation);
        const auto& preview = *camera.preview;
        const CGRect bounds = preview.bounds();

        // The whole layer's rectangle of interest is the visible part of the picture, the same
        // rectangle the still-image test crops with.
        expectNear(preview.metadataOutputRectOfInterestForRect(bounds), c.boundsOfInterest, c.why);
        expectNear(preview.captureDevicePointOfInterestForPoint(CGPointZero), c.topLeft, c.why);
        expectNear(preview.captureDevicePointOfInterestForPoint(centre(bounds)), CGPointMake(0.5, 0.5), c.why);

        // Round trips, both ways, for points and rectangles anywhere in the layer.
        for (CGPoint p : {CGPointMake(10, 20), CGPointMake(c.layer.width - 1, 3), CGPointMake(c.layer.width / 3, c.layer.height)})
            expectNear(preview.pointForCaptureDevicePointOfInterest(preview.captureDevicePointOfInterestForPoint(p)), p, c.why);
        // One rectangle hugs the layer's right edge and runs half its height, so the reverse
        // mapping is checked at a border and not only in the middle.
        for (CGRect r : {bounds, CGRectMake(20, 40, 100, 60), CGRectMake(c.layer.width - 30, 0, 30, c.layer.height / 2)})
            expectNear(preview.rectForMetadataOutputRectOfInterest(preview.metadataOutputRectOfInterestForRect(r)), r, c.why);
        // In the wide case the visible camera x runs only from about 0.342 to 0.658, so this unit
        // rectangle reaches past what the layer shows and the round trip must hold off-screen too.
        const CGRect unit = CGRectMake(0.2, 0.3, 0.4, 0.1);
        expectNear(preview.metadataOutputRectOfInterestForRect(preview.rectForMetadataOutputRectOfInterest(unit)), unit, c.why);
    }
}

TEST_F(PhotoCaptureTest, PreviewGeometryWithNothingToShowStaysFinite)
{
    // A 600 x 400 layer fitting a 3:4 portrait picture shows it 400 tall and 300 wide, centred,
    // with 150-point bars on either side.
    auto fitted = cameraAt(AVCaptureDevicePositionBack, CGSizeMake(600, 400));
    fitted.preview->setVideoGravity(AVLayerVideoGravityResizeAspect);
    // x = 5 lies on the left bar; the camera's y runs from right to left across the portrait
    // picture and reaches 1 at its left edge, so a point left of the picture lies beyond 1.
    const CGPoint onBar = fitted.preview->captureDevicePointOfInterestForPoint(CGPointMake(5, 200));
    EXPECT_GT(onBar.y, 1) << "a point on the bar beside a fitted picture lies off the camera's picture";

    // A zero-sized layer has a session but nothing to show; the unattached layer has a frame but
    // no session and so no connection.
    auto empty = cameraAt(AVCaptureDevicePositionBack, CGSizeZero);
    auto unattached = std::make_shared<AVCaptureVideoPreviewLayer>();
    unattached->setFrame(CGRectMake(0, 0, 100, 100));
    EXPECT_FALSE(unattached->connection());
    // With no picture, each point maps to the centre and each rectangle to the zero rectangle in
    // both directions, never to an infinite or NaN value.
    for (const auto& layer : {empty.preview, unattached}) {
        expectNear(layer->captureDevicePointOfInterestForPoint(CGPointMake(3, 4)), CGPointMake(0.5, 0.5), "no picture: the centre");
        expectNear(layer->metadataOutputRectOfInterestForRect(CGRectMake(0, 0, 10, 10)), CGRectZero, "no picture: no rectangle");
        expectNear(layer->rectForMetadataOutputRectOfInterest(CGRectMake(0, 0, 1, 1)), CGRectZero, "no picture: no rectangle");
    }
    // A NaN coordinate on a layer that does show a picture also falls back to the centre.
    expectNear(fitted.preview->captureDevicePointOfInterestForPoint(CGPointMake(NAN, 1)), CGPointMake(0.5, 0.5), "not a point");
}

TEST_F(PhotoCaptureTest, StillImageCroppedToThePreviewShowsTheCardWhereThePreviewShowsIt)
{
    struct Case {
        const char* why;
        AVCaptureDevicePosition camera;
        bool mirror;
    } cases[] = {
        {"rear camera", AVCaptureDevicePositionBack, false},
        {"front camera, mirrored like its preview", AVCaptureDevicePositionFront, true},
    };
    for (const auto& c : cases) {
        auto camera = cameraAt(c.camera);
        // The still output's own connection, separate from the preview's; mirroring is set here
        // and the preview's connection is checked against it.
        auto connection = camera.output->connectionWithMediaType(AVMediaTypeVideo);
        ASSERT_TRUE(connection) << c.why;
        // Mirroring is asserted as supported before it is set, for both camera positions.
        ASSERT_TRUE(connection->isVideoMirroringSupported());
        connection->setVideoMirrored(c.mirror);
        EXPECT_EQ(camera.output->connectionWithMediaType(AVMediaTypeVideo), connection) << "the output keeps its connection";
        // The preview mirrors a front camera and not a rear one, so with the output set the same
        // way the still and the preview agree.
        EXPECT_EQ(camera.preview->connection()->isVideoMirrored(), c.mirror) << c.why << ": the preview mirrors a front camera";

        auto result = kvn::test::captureStill(camera.output, connection);
        ASSERT_TRUE(result.buffer) << c.why;
        auto photo = UIImage::imageWithData(*AVCaptureStillImageOutput::jpegStillImageNSDataRepresentation(result.buffer));
        ASSERT_TRUE(photo) << c.why;
        // The pixels stay in the sensor's landscape layout; the orientation tag is what turns them
        // upright, Right for the rear camera and LeftMirrored for the mirrored front one.
        EXPECT_EQ(photo->imageOrientation(), c.mirror ? UIImageOrientationLeftMirrored : UIImageOrientationRight) << c.why;
        EXPECT_EQ(photo->CGImage()->width(), 2048u) << "the pixels stay in the sensor's orientation";
        EXPECT_EQ(photo->size(), CGSizeMake(1536, 2048)) << "and show in portrait";

        // The crop a camera screen makes: the preview's rectangle of interest in the bitmap's
        // pixels, then turned upright.
        const CGRect interest = camera.preview->metadataOutputRectOfInterestForRect(camera.preview->bounds());
        // With the default layer's cut of about 0.1252 the crop keeps all 2048 pixels of width and
        // about 1151.4 of the 1536 rows, starting near row 192.3.
        const CGFloat pw = photo->CGImage()->width(), ph = photo->CGImage()->height();
        auto cropped = CGImageCreateWithImageInRect(
            photo->CGImage(), CGRectMake(interest.origin.x * pw, interest.origin.y * ph, interest.size.width * pw, interest.size.height * ph));
        // Wrapping the crop with the photo's own orientation tag and turning it upright gives a
        // portrait image about 1151 pixels wide and 2048 tall.
        auto image = UIImage(cropped, 1, photo->imageOrientation()).uprightCGImage();
        ASSERT_TRUE(image);
        // Pixels per layer point: about 1151.4 / 375 ≈ 3.07, so 2048 rows come back to about 667
        // points, the layer's height.
        const double f = double(image->width()) / camera.preview->bounds().size.width;
        EXPECT_NEAR(double(image->height()) / f, 667, 2) << c.why << ": the crop has the preview's aspect";

        // A scene point goes to its place in the preview layer and is then scaled by f into the
        // upright crop, so a match means the still shows the card where the preview does.
        auto colourAt = [&](CGPoint scene) {
            const CGPoint p = layerPointOfScene(*camera.preview, scene);
            return image->pixelAt(size_t(p.x * f), size_t(p.y * f));
        };
        const CGPoint photoBox = centre(SyntheticCameraPicture::photoBoxRect());
        EXPECT_TRUE(colorNear(colourAt(photoBox), SyntheticCameraPicture::photoBoxColor)) << c.why;
        // The photo box's layer point lies right of the layer's middle exactly when the still is
        // mirrored.
        EXPECT_EQ(layerPointOfScene(*camera.preview, photoBox).x > 375.0 / 2, c.mirror)
            << c.why << ": the photo box stands left on the card, right when mirrored";
        const CGRect zone = SyntheticCameraPicture::machineReadableZoneRect();
        // Sampled 0.002 inside the band's left edge, in the scene's unit coordinates, at the
        // band's vertical middle.
        EXPECT_TRUE(colorNear(colourAt(CGPointMake(zone.origin.x + 0.002, centre(zone).y)), SyntheticCameraPicture::machineReadableZoneColor))
            << c.why << ": the machine-readable band runs along the card's bottom";
        // The desk colour is looked up by camera position, so the same scene point has a different
        // expected colour for each camera.
        EXPECT_TRUE(colorNear(colourAt(CGPointMake(0.5, 0.2)), SyntheticCameraPicture::deskColor(c.camera))) << c.why;
    }
}

TEST_F(PhotoCaptureTest, ExifOrientationOfAStillShowsWhatThePreviewShows)
{
    // Whatever the orientation and mirroring, a still turned upright is the picture the
    // preview draws: the photo box's centre lands on the same pixel.
    auto camera = cameraAt(AVCaptureDevicePositionBack);
    // One connection is reused for every orientation and mirroring, so each capture must follow
    // the settings made just before it.
    auto connection = camera.output->connectionWithMediaType(AVMediaTypeVideo);
    for (auto orientation : {AVCaptureVideoOrientationPortrait, AVCaptureVideoOrientationPortraitUpsideDown,
                             AVCaptureVideoOrientationLandscapeRight, AVCaptureVideoOrientationLandscapeLeft}) {
        for (bool mirrored : {false, true}) {
            connection->setVideoOrientation(orientation);
            connection->setVideoMirrored(mirrored);
            const std::string why = "orientation " + std::to_string(orientation) + (mirrored ? " mirrored" : "");
            auto result = kvn::test::captureStill(camera.output, connection);
            ASSERT_TRUE(result.buffer) << why;
            // The JPEG is decoded and turned upright through its orientation tag, the path an app
            // takes with a saved still.
            auto upright = UIImage::imageWithData(result.buffer->jpegData())->uprightCGImage();
            // A reference picture of the back camera's scene at the still's 2048 x 1536 sensor
            // size, which displayedPicture then turns as the preview would.
            const auto sensor = kvn::SyntheticCameraPicture::drawDocumentCard(AVCaptureDevicePositionBack, 1, 2048, 1536);
            const auto shown = kvn::CaptureGeometry::displayedPicture(sensor, orientation, mirrored);
            ASSERT_EQ(upright->width(), shown->width()) << why;
            // The photo box's centre goes from the upright scene to the sensor and back out under
            // this orientation and mirroring, giving where it appears in the displayed picture.
            const CGPoint box = kvn::CaptureGeometry::displayedPointForSensorPoint(
                kvn::CaptureGeometry::sensorPointForDisplayedPoint(centre(SyntheticCameraPicture::photoBoxRect()),
                                                                    AVCaptureVideoOrientationPortrait, false),
                orientation, mirrored);
            const size_t x = size_t(box.x * shown->width()), y = size_t(box.y * shown->height());
            // Checking the reference first separates a fault in the geometry from a fault in the
            // still's orientation tag.
            EXPECT_TRUE(colorNear(shown->pixelAt(x, y), SyntheticCameraPicture::photoBoxColor)) << why;
            EXPECT_TRUE(colorNear(upright->pixelAt(x, y), SyntheticCameraPicture::photoBoxColor)) << why;
        }
    }
}

TEST_F(PhotoCaptureTest, PreviewDrawsTheCameraWhileTheSessionRuns)
{
    auto camera = cameraAt(AVCaptureDevicePositionBack, CGSizeMake(150, 200));
    auto snapshot = [&] {
        // Scale 1 and a context the layer's size make layer points and pixels the same, so box can
        // index pixels directly.
        UIGraphicsBeginImageContextWithOptions(CGSizeMake(150, 200), false, 1);
        camera.preview->drawInContext(UIGraphicsGetCurrentContext());
        auto image = UIGraphicsGetImageFromCurrentImageContext();
        UIGraphicsEndImageContext();
        return image->CGImage();
    };
    auto running = snapshot();
    const CGPoint box = layerPointOfScene(*camera.preview, centre(SyntheticCameraPicture::photoBoxRect()));
    EXPECT_TRUE(colorNear(running->pixelAt(size_t(box.x), size_t(box.y)), SyntheticCameraPicture::photoBoxColor));
    // Near the top middle of the layer, away from the card, only the desk shows.
    EXPECT_TRUE(colorNear(running->pixelAt(75, 10), SyntheticCameraPicture::deskColor(AVCaptureDevicePositionBack)));

    camera.session->stopRunning();
    // The top byte is alpha; zero means the stopped session left that pixel transparent.
    EXPECT_EQ(snapshot()->pixelAt(75, 10) >> 24, 0u) << "a stopped session shows nothing";
}

TEST_F(PhotoCaptureTest, ThePreviewShowsEachNewFrameAndEachChangeOfCameraOrMirroring)
{
    // The picture of a frame is made once and shown again while the frame lasts; anything it
    // was made from changing must show at the next draw.
    auto camera = cameraAt(AVCaptureDevicePositionBack, CGSizeMake(150, 200));
    auto snapshot = [&] {
        UIGraphicsBeginImageContextWithOptions(CGSizeMake(150, 200), false, 1);
        camera.preview->drawInContext(UIGraphicsGetCurrentContext());
        auto image = UIGraphicsGetImageFromCurrentImageContext()->CGImage();
        UIGraphicsEndImageContext();
        // Raw bytes are compared, so any change anywhere in the drawn picture counts.
        return std::vector<uint8_t>(image->data(), image->data() + image->bytesPerRow() * image->height());
    };
    camera.session->setFrameNumber(1);
    const auto first = snapshot();
    // Drawing twice within one frame must give identical bytes.
    EXPECT_EQ(snapshot(), first) << "the same frame, the same picture";
    camera.session->setFrameNumber(2);
    const auto second = snapshot();
    EXPECT_NE(second, first) << "a new frame shows (its number is drawn on it)";

    // Automatic mirroring is turned off before the explicit setting, the order a camera screen
    // uses to force mirroring.
    camera.preview->connection()->setAutomaticallyAdjustsVideoMirroring(false);
    camera.preview->connection()->setVideoMirrored(true);
    const auto mirrored = snapshot();
    EXPECT_NE(mirrored, second) << "mirrored";

    // The swap to the front camera happens inside a configuration block, and the next draw must
    // show it without a new frame number.
    camera.session->beginConfiguration();
    for (const auto& input : camera.session->inputs())
        camera.session->removeInput(input);
    auto front = AVCaptureDevice::defaultDeviceWithDeviceType_mediaType_position(AVCaptureDeviceTypeBuiltInWideAngleCamera,
                                                                                 AVMediaTypeVideo, AVCaptureDevicePositionFront);
    camera.session->addInput(AVCaptureDeviceInput::deviceInputWithDevice_error(front));
    camera.session->commitConfiguration();
    EXPECT_NE(snapshot(), mirrored) << "the front camera";
}

TEST_F(PhotoCaptureTest, ASessionStartsAndStopsTwice)
{
    auto camera = cameraAt(AVCaptureDevicePositionBack);
    auto connection = camera.output->connectionWithMediaType(AVMediaTypeVideo);
    // The second round restarts a stopped session, so start and stop must leave no state that
    // stops a later round.
    for (int round = 0; round < 2; ++round) {
        const std::string why = "round " + std::to_string(round + 1);
        // Only in the second round does this start do the work; the start below then checks that a
        // repeated start changes nothing.
        if (round > 0)
            camera.session->startRunning();
        camera.session->startRunning(); // a second start changes nothing
        EXPECT_TRUE(camera.session->isRunning()) << why;
        EXPECT_TRUE(connection->isActive()) << why;
        const uint64_t first = camera.session->frameNumber();
        // One second on the fixture's manual clock must give exactly 30 new frames.
        runFor(1.0);
        EXPECT_EQ(camera.session->frameNumber(), first + 30) << why << ": 30 pictures a second on the run loop's clock";
        EXPECT_TRUE(kvn::test::captureStill(camera.output, connection).buffer) << why;

        camera.session->stopRunning();
        // Stopping twice must also be harmless.
        camera.session->stopRunning();
        EXPECT_FALSE(camera.session->isRunning()) << why;
        EXPECT_FALSE(connection->isActive()) << why;
        auto stopped = kvn::test::captureStill(camera.output, connection);
        // A capture from a stopped session gives no buffer and an error whose code says the
        // session is not running.
        EXPECT_FALSE(stopped.buffer) << why;
        ASSERT_TRUE(stopped.error) << why;
        EXPECT_EQ(stopped.error->code(), AVErrorSessionNotRunning) << why;
    }
    EXPECT_EQ(camera.output->connectionWithMediaType(AVMediaTypeVideo), connection) << "a restart keeps the connection";
}

TEST_F(PhotoCaptureTest, WithoutACameraThereIsNoPictureOnlyAnError)
{
    // No camera at the slot's position: the session runs without input and offers no connection.
    AVCaptureDevice::setDevicesForTesting(std::vector<Description>{Description::backCamera()});
    auto noFront = cameraAt(AVCaptureDevicePositionFront);
    EXPECT_TRUE(noFront.session->isRunning());
    EXPECT_FALSE(noFront.output->connectionWithMediaType(AVMediaTypeVideo));
    // With no input the session still runs but offers no picture and no output connection.
    EXPECT_FALSE(noFront.session->currentPicture());

    // A connection taken while the camera was there, used after it went.
    auto camera = cameraAt(AVCaptureDevicePositionBack);
    auto connection = camera.output->connectionWithMediaType(AVMediaTypeVideo);
    ASSERT_TRUE(connection);
    // Removing the input while the session keeps running leaves the earlier connection inactive.
    camera.session->removeInput(camera.session->inputs().front());
    EXPECT_FALSE(connection->isActive());
    auto result = kvn::test::captureStill(camera.output, connection);
    EXPECT_FALSE(result.buffer) << "no empty picture";
    ASSERT_TRUE(result.error);
    // The code differs from the stopped-session case: the session runs but the device is gone.
    EXPECT_EQ(result.error->code(), AVErrorDeviceNotConnected);
    EXPECT_EQ(result.error->domain(), AVFoundationErrorDomain);
}

TEST_F(PhotoCaptureTest, ATapOnThePreviewAimsTheRearCamerasFocusAndExposure)
{
    auto camera = cameraAt(AVCaptureDevicePositionBack);
    auto device = camera.session->videoDevice();
    ASSERT_TRUE(device->focusPointOfInterestSupported());
    // A tap near the top right of the portrait layer, mapped into the camera's unit square as a
    // focus point must be.
    const CGPoint aim = camera.preview->captureDevicePointOfInterestForPoint(CGPointMake(300, 100));
    // The settings are made only between lock and unlock, and the test asserts the lock succeeds
    // first.
    ASSERT_TRUE(device->lockForConfiguration());
    device->setFocusPointOfInterest(aim);
    device->setFocusMode(AVCaptureFocusModeAutoFocus);
    device->setExposurePointOfInterest(aim);
    device->setExposureMode(AVCaptureExposureModeAutoExpose);
    device->unlockForConfiguration();
    expectNear(device->focusPointOfInterest(), aim, "focus");
    expectNear(device->exposurePointOfInterest(), aim, "exposure");
    EXPECT_EQ(device->focusMode(), AVCaptureFocusModeAutoFocus);
    EXPECT_EQ(device->exposureMode(), AVCaptureExposureModeAutoExpose);
    EXPECT_EQ(device->position(), AVCaptureDevicePositionBack);
}

} // namespace
