/*
 * Runs the camera screen of one photo. viewDidLoad starts the capture session and then adds the
 * torch button, the take-photo button, the mask, the focus mark, a hidden review child and the
 * help child. It lays them out around the help panel's collapsed height. captureStillImage reads
 * the crop geometry from the views on the main thread, takes JPEG data from the still image
 * output, then decodes and crops it on a global queue and shows the result in the review on the
 * main queue. Save pops the screen and hands the photo to the delegate; retry clears the photo and
 * hides the review. viewDidLayoutSubviews reapplies the help panel's offset and the preview frame
 * after each layout.
 */
#include "photo-ident/KVNPhotoViewController.h"

#include "AVFoundation/AVCaptureConnection.h"
#include "AVFoundation/AVCaptureDeviceInput.h"
#include "AVFoundation/AVCaptureSession.h"
#include "AVFoundation/AVCaptureStillImageOutput.h"
#include "AVFoundation/AVError.h"
#include "AVFoundation/AVVideoSettings.h"
#include "CoreGraphics/CGImage.h"
#include "Foundation/BindToMainQueue.h"
#include "Foundation/Dispatch.h"
#include "Foundation/MainThreadChecker.h"
#include "Private/Extensions/AVCaptureDevice+KVNExtensions.h"
#include "Private/Extensions/UIImage+KVNExtensions.h"
#include "Private/Extensions/UINavigationItem+KVNExtensions.h"
#include "Private/Helper/KVNAlert.h"
#include "Private/Helper/KVNImageProvider.h"
#include "Private/Helper/KVNLocalizer.h"
#include "Private/Helper/KVNLog.h"
#include "Private/UIElements/KVNRoundedButton.h"
#include "UIKit/AVCaptureVideoPreviewLayer.h"
#include "UIKit/CALayer.h"
#include "UIKit/ConstraintMaker.h"
#include "UIKit/NSLayoutXAxisAnchor.h"
#include "UIKit/NSLayoutYAxisAnchor.h"
#include "UIKit/MadeConstraint.h"
#include "UIKit/UIButton.h"
#include "UIKit/UIColor.h"
#include "UIKit/UIImage.h"
#include "UIKit/UIImageView.h"
#include "UIKit/UILayoutGuide.h"
#include "UIKit/UINavigationController.h"
#include "UIKit/UITapGestureRecognizer.h"
#include "UIKit/UITouch.h"
#include "models/KVNPhoto.h"
#include "photo-ident/KVNPhotoCheckViewController.h"
#include "photo-ident/KVNPhotoHelpViewController.h"
#include "photo-ident/KVNPhotoViewControllerDelegate.h"

#include <algorithm>
#include <cmath>

namespace {

// Room that calculatedMaskSize keeps for the torch button while the button is shown.
constexpr CGFloat kTorchRoom = 65;
// Minimum dimension passed to the thumbnail resize, which is not allowed to scale up.
constexpr CGFloat kThumbnailSide = 70;

} // namespace

void KVNPhotoViewController::viewDidLoad()
{
    KVN_ASSERT_MAIN_THREAD();
    UIViewController::viewDidLoad();
    auto self = view();
    auto me = std::static_pointer_cast<KVNPhotoViewController>(shared_from_this());
    std::weak_ptr<KVNPhotoViewController> weak = me;
    self->setBackgroundColor(UIColor::whiteColor());
    KVNExtensions::setKavoniTitle(navigationItem(), KVNLocalizer::localizedStringForKey("NAVIGATION_ITEM_TITLE_PHOTO_IDENT_PHOTO"));
    // Tap-to-focus is offered only for a back-camera photo; a missing photo counts as not back.
    bool back = m_photo && m_photo->captureDevicePosition() == AVCaptureDevicePositionBack;

    // The camera comes first: its preview layer is inserted at index 0, beneath every subview
    // added after it.
    setupCamera();

    if (back && KVNExtensions::canSetFocusPointOfInterest()) {
        auto tap = std::make_shared<UITapGestureRecognizer>();
        tap->initWithTarget_action(nullptr, kvn::bindToMainQueue(weak, [](KVNPhotoViewController& self, const std::shared_ptr<UIGestureRecognizer>& r) {
                                       self.tapDetected(r);
                                   }));
        // As the recognizer's delegate, this screen lets through only touches whose hit view is
        // its own view.
        tap->setDelegate(std::static_pointer_cast<UIGestureRecognizerDelegate>(me));
        self->addGestureRecognizer(tap);
    }

    m_torchButton = UIButton::buttonWithType(UIButtonTypeCustom);
    m_torchButton->setImage_forState(KVNImageProvider::imageNamed("kvn-icon-flash-off"), UIControlStateNormal);
    m_torchButton->setAccessibilityIdentifier("torch");
    m_torchButton->addTarget_action_forControlEvents(
        nullptr, kvn::bindToMainQueue(weak, [](KVNPhotoViewController& self, const std::shared_ptr<UIControl>&) { self.torchButtonTapped(); }),
        UIControlEventTouchUpInside);
    self->addSubview(m_torchButton);
    // This also decides whether the button shows: setTorchEnabled hides it for the front camera,
    // for a missing photo or when there is no torch.
    setTorchEnabled(m_photo && m_photo->shouldEnableTorchByDefault());

    m_takePhotoButton = std::make_shared<KVNRoundedButton>();
    m_takePhotoButton->initWithFrame(CGRectZero);
    m_takePhotoButton->setTitle_forState(KVNLocalizer::localizedStringForKey("PHOTO_TAKE_PICTURE_BUTTON_TITLE"), UIControlStateNormal);
    m_takePhotoButton->addTarget_action_forControlEvents(
        nullptr, kvn::bindToMainQueue(weak, [](KVNPhotoViewController& self, const std::shared_ptr<UIControl>&) { self.captureStillImage(); }),
        UIControlEventTouchUpInside);
    self->addSubview(m_takePhotoButton);

    m_maskContentView = std::make_shared<UIView>();
    m_maskContentView->initWithFrame(CGRectZero);
    // With interaction off, the mask and its image are skipped by hit-testing, so taps on them
    // land on the view and can focus.
    m_maskContentView->setUserInteractionEnabled(false);
    self->addSubview(m_maskContentView);
    m_maskImageView = std::make_shared<UIImageView>();
    m_maskImageView->initWithImage(m_photo ? m_photo->maskImage() : nullptr);
    // Hidden when there is no photo or the photo asks for no mask; it still takes part in layout.
    m_maskImageView->setHidden(!m_photo || !m_photo->shouldShowMask());
    m_maskContentView->addSubview(m_maskImageView);

    m_focusImageView = std::make_shared<UIImageView>();
    m_focusImageView->initWithImage(KVNImageProvider::imageNamed("kvn-icon-focus"));
    m_focusImageView->setAlpha(0);
    self->addSubview(m_focusImageView);

    m_checkViewController = std::make_shared<KVNPhotoCheckViewController>();
    m_checkViewController->init();
    m_checkViewController->setDelegate(std::static_pointer_cast<KVNPhotoCheckViewControllerDelegate>(me));
    addChildViewController(m_checkViewController);
    // The review covers everything added so far except the help panel, which is added later and
    // lies above it. It stays invisible until a photo is shown.
    m_checkViewController->view()->setAlpha(0);
    self->addSubview(m_checkViewController->view());
    Layout::ConstraintMaker::make(m_checkViewController->view(), [&](Layout::ConstraintMaker& make) { make.edges().equalTo(self); });
    m_checkViewController->didMoveToParentViewController(me);

    m_helpViewController = std::make_shared<KVNPhotoHelpViewController>();
    m_helpViewController->init();
    m_helpViewController->setDelegate(std::static_pointer_cast<KVNPhotoHelpViewControllerDelegate>(me));
    addChildViewController(m_helpViewController);
    self->addSubview(m_helpViewController->view());
    Layout::ConstraintMaker::make(m_helpViewController->view(), [&](Layout::ConstraintMaker& make) {
        make.left().right().bottom().equalTo(self);
        // Kept so setHelpCollapsed_animated can push the panel down until only its collapsed strip
        // shows; offset 0 means fully open.
        m_helpTopConstraint = make.top().equalTo(topLayoutGuide()->bottomAnchor()).offset(0).kept();
    });
    m_helpViewController->didMoveToParentViewController(me);
    m_helpViewController->updateContentForPhoto(m_photo);

    // The width is the view's size at load. The take-photo button sits 18 points above the
    // collapsed strip: a 60-point strip puts its bottom 78 points above the view's bottom.
    CGFloat collapsed = m_helpViewController->collapsedHeightForWidth(self->bounds().size.width);
    Layout::ConstraintMaker::make(m_torchButton, [&](Layout::ConstraintMaker& make) {
        make.top().equalTo(topLayoutGuide()->bottomAnchor()).offset(15);
        make.left().equalTo(self).offset(15);
    });
    Layout::ConstraintMaker::make(m_takePhotoButton, [&](Layout::ConstraintMaker& make) {
        make.left().equalTo(self).offset(15);
        make.right().equalTo(self).offset(-15);
        make.bottom().equalTo(self).offset(-(collapsed + 18));
    });
    Layout::ConstraintMaker::make(m_maskContentView, [&](Layout::ConstraintMaker& make) {
        make.left().equalTo(self).offset(20);
        make.right().equalTo(self).offset(-20);
        // setTorchEnabled has already set the button's hidden state, so the mask area starts
        // either under the guide or under the button.
        if (m_torchButton->isHidden())
            make.top().equalTo(topLayoutGuide()->bottomAnchor()).offset(20);
        else
            make.top().equalTo(m_torchButton->bottomAnchor()).offset(20);
        make.bottom().equalTo(m_takePhotoButton->topAnchor()).offset(-20);
    });
    // The mask's size is worked out once, from the load-time bounds, and fixed as width and height
    // constraints.
    CGSize maskSize = calculatedMaskSize();
    Layout::ConstraintMaker::make(m_maskImageView, [&](Layout::ConstraintMaker& make) {
        make.center().equalTo(m_maskContentView);
        make.width().equalTo(maskSize.width);
        make.height().equalTo(maskSize.height);
    });

    // A photo that already has a thumbnail opens straight in its review, without animation. The
    // collapse set here is applied by viewDidLayoutSubviews at the next layout.
    if (m_photo && m_photo->thumbnail()) {
        m_helpCollapsed = true;
        setCheckScreenVisible_withImage_thumbnail_animated(true, m_photo->image(), m_photo->thumbnail(), false);
    }
}

// Returns the first video device at the given position, or null when there is none.
std::shared_ptr<AVCaptureDevice> KVNPhotoViewController::cameraWithPosition(AVCaptureDevicePosition position)
{
    for (auto& device : AVCaptureDevice::devicesWithMediaType(AVMediaTypeVideo))
        if (device->position() == position)
            return device;
    return nullptr;
}

void KVNPhotoViewController::setupCamera()
{
    auto session = std::make_shared<AVCaptureSession>();
    session->setSessionPreset(AVCaptureSessionPresetPhoto);
    // Without a photo the back camera is used. If no device or input is found, the session runs
    // without input, and captureStillImage then meets the missing connection.
    if (auto device = cameraWithPosition(m_photo ? m_photo->captureDevicePosition() : AVCaptureDevicePositionBack)) {
        std::shared_ptr<NSError> error;
        auto input = AVCaptureDeviceInput::deviceInputWithDevice_error(device, &error);
        if (input && session->canAddInput(input))
            session->addInput(input);
    }
    m_previewLayer = AVCaptureVideoPreviewLayer::layerWithSession(session);
    m_previewLayer->setVideoGravity(AVLayerVideoGravityResizeAspectFill);
    auto layer = view()->layer();
    // Aspect fill covers the preview's frame and crops what overflows; clipping the view keeps
    // that overflow from drawing outside it.
    view()->setClipsToBounds(true);
    // This load-time frame is temporary; viewDidLayoutSubviews replaces it with previewFrame().
    m_previewLayer->setFrame(layer->frame());
    layer->insertSublayer_atIndex(m_previewLayer, 0);

    m_imageOutput = std::make_shared<AVCaptureStillImageOutput>();
    // JPEG output, which jpegStillImageNSDataRepresentation needs in the capture's completion
    // handler.
    m_imageOutput->setOutputSettings({ { AVVideoCodecKey, AVVideoCodecJPEG } });
    if (session->canAddOutput(m_imageOutput))
        session->addOutput(m_imageOutput);
    session->commitConfiguration();
    session->startRunning();
}

// Fits the mask image, keeping its aspect ratio, into the room left by fixed margins. Example: on
// a 375 x 667 view with the torch shown and a 60-point strip, width = 335 and height = 667 - 64 -
// 65 - 60 - 41 - 18 - 40 = 379. A 300 x 200 mask gives 379/200 = 1.895, which is not below 335/300
// = 1.117, so width governs and the result is 335 x 223.3.
CGSize KVNPhotoViewController::calculatedMaskSize()
{
    CGRect bounds = view()->bounds();
    CGFloat collapsed = m_helpViewController->collapsedHeightForWidth(bounds.size.width);
    CGFloat torch = m_torchButton->isHidden() ? 0 : kTorchRoom;
    CGFloat width = bounds.size.width - 40;
    CGFloat height = bounds.size.height - 64 - torch - collapsed - 41 - 18 - 40;
    auto mask = m_maskImageView->image();
    // Without a usable mask image, or when the room is empty, the room itself is returned, clamped
    // at 0.
    if (!mask || mask->size().width <= 0 || mask->size().height <= 0 || width <= 0 || height <= 0)
        return CGSizeMake(std::max<CGFloat>(width, 0), std::max<CGFloat>(height, 0));
    CGSize size = mask->size();
    if (height / size.height < width / size.width)
        return CGSizeMake(height * size.width / size.height, height);
    return CGSizeMake(width, width * size.height / size.width);
}

// For the front camera, a missing photo or no torch, the flag is cleared whatever was asked, the
// button is hidden and the device torch is left untouched.
void KVNPhotoViewController::setTorchEnabled(bool enabled)
{
    if (!m_photo || m_photo->captureDevicePosition() == AVCaptureDevicePositionFront || !KVNExtensions::hasTorch()) {
        m_torchEnabled = false;
        m_torchButton->setHidden(true);
        return;
    }
    m_torchEnabled = enabled;
    m_torchButton->setHidden(false);
    m_torchButton->setImage_forState(KVNImageProvider::imageNamed(enabled ? "kvn-icon-flash-on" : "kvn-icon-flash-off"), UIControlStateNormal);
    // This is the only place that switches the device torch; viewWillDisappear turns it off again.
    KVNExtensions::setTorchEnabled(enabled);
}

void KVNPhotoViewController::torchButtonTapped()
{
    setTorchEnabled(!m_torchEnabled);
}

void KVNPhotoViewController::tapDetected(const std::shared_ptr<UIGestureRecognizer>& recognizer)
{
    CGPoint point = recognizer->locationInView(view());
    m_focusImageView->setCenter(point);
    // The tap point is converted through the preview layer into the camera's point-of-interest
    // space before the focus call.
    KVNExtensions::autofocusPoint(m_previewLayer->captureDevicePointOfInterestForPoint(point));
    m_focusImageView->setAlpha(1);
    auto mark = m_focusImageView;
    // The mark shows at once and fades out over 2 seconds.
    UIView::animateWithDuration_animations(2.0, [mark] { mark->setAlpha(0); });
}

bool KVNPhotoViewController::gestureRecognizer_shouldReceiveTouch(const std::shared_ptr<UIGestureRecognizer>&, const std::shared_ptr<UITouch>& touch)
{
    // Only touches whose hit view is this screen's own view reach the tap recognizer; the buttons,
    // the help panel and the review keep theirs.
    return touch->view() == view();
}

void KVNPhotoViewController::photoHelpViewControllerDidPressCollapseButton(const std::shared_ptr<KVNPhotoHelpViewController>&)
{
    setHelpCollapsed_animated(!m_helpCollapsed, true);
}

void KVNPhotoViewController::setHelpCollapsed_animated(bool collapsed, bool animated)
{
    m_helpCollapsed = collapsed;
    auto self = view();
    if (collapsed) {
        CGFloat strip = m_helpViewController->collapsedHeightForWidth(self->bounds().size.width);
        // Collapsed, the panel's top moves down by the height between the guides minus its strip.
        // Example: a 667-point view with guides 64 and 0 and a 60-point strip gives an offset of
        // 543.
        m_helpTopConstraint->setOffset(self->bounds().size.height - topLayoutGuide()->length() - bottomLayoutGuide()->length() - strip);
    } else {
        m_helpTopConstraint->setOffset(0);
    }
    m_helpViewController->setCollapsed(collapsed);
    // layoutIfNeeded inside the block animates the constraint change; a duration of 0 applies it
    // at once.
    UIView::animateWithDuration_animations(animated ? 0.4 : 0.0, [self] { self->layoutIfNeeded(); });
}

CGRect KVNPhotoViewController::previewFrame()
{
    const CGRect bounds = view()->bounds();
    const CGFloat bottom = CGRectGetMinY(m_takePhotoButton->frame()) - KVNPhotoCheckViewController::photoToButtons;
    // Full width, from the view's top down to photoToButtons above the take-photo button, with the
    // height never negative. Example: a button top at 500 with origin y 0 gives a height of 480.
    return CGRectMake(bounds.origin.x, bounds.origin.y, bounds.size.width, std::max<CGFloat>(0, bottom - bounds.origin.y));
}

void KVNPhotoViewController::viewDidLayoutSubviews()
{
    UIViewController::viewDidLayoutSubviews();
    // Reapplied on every layout because the collapsed offset depends on the current bounds and
    // guide lengths.
    setHelpCollapsed_animated(m_helpCollapsed, false);
    // The view's size at load is the screen's, not the one it gets under the navigation bar,
    // and a preview under the button would put the document there: its lowest lines would be
    // taken but hidden, here and in the review, which shows the photo in the same place.
    m_previewLayer->setFrame(previewFrame());
}

void KVNPhotoViewController::viewWillDisappear(bool animated)
{
    UIViewController::viewWillDisappear(animated);
    // Leaving the screen resets autofocus and turns the device torch off.
    KVNExtensions::resetAutofocus();
    KVNExtensions::setTorchEnabled(false);
}

void KVNPhotoViewController::captureFailed()
{
    // Re-enables the take-photo button, which was disabled when the capture began.
    m_takePhotoButton->setEnabled_animated(true, true);
}

void KVNPhotoViewController::reportMissingCamera()
{
    // Without a camera there is no photo to review: say so instead of opening an empty review
    // that could be saved as if a photo had been taken.
    KVNLog("no camera connection for the photo\n");
    captureFailed();
    // An AVFoundation device-not-connected error, used only for its localized text in the alert.
    auto error = NSError::errorWithDomain_code_userInfo(AVFoundationErrorDomain, AVErrorDeviceNotConnected);
    KVNAlert::presentAlertFromViewController_withTitle_message_cancelButtonTitle_cancelBlock(
        shared_from_this(), KVNLocalizer::localizedStringForKey("ERROR"), error->localizedDescription(), KVNLocalizer::localizedStringForKey("OK"),
        nullptr);
}

void KVNPhotoViewController::captureStillImage()
{
    KVN_ASSERT_MAIN_THREAD();
    // It stays disabled until the capture ends, when captureFailed or the review enables it again,
    // so one tap makes one capture.
    m_takePhotoButton->setEnabled_animated(false, true);
    auto connection = m_imageOutput->connectionWithMediaType(AVMediaTypeVideo);
    if (connection && m_photo && m_photo->captureDevicePosition() == AVCaptureDevicePositionFront && connection->isVideoMirroringSupported())
        connection->setVideoMirrored(true);
    if (!connection) {
        reportMissingCamera();
        return;
    }
    // The crops must not read views off the main thread: their geometry travels with the photo.
    CropGeometry geometry;
    const CGRect preview = m_previewLayer->frame();
    // The preview's visible part of the camera picture in normalized 0 to 1 coordinates;
    // croppedImageBasedOnPreviewLayer scales it by the picture's pixel size.
    geometry.rectOfInterest = m_previewLayer->metadataOutputRectOfInterestForRect(m_previewLayer->bounds());
    // The mask's frame in the view, shifted by the preview's origin so that it is relative to the
    // preview.
    geometry.maskFrame =
        CGRectOffset(m_maskContentView->convertRect_toView(m_maskImageView->frame(), view()), -preview.origin.x, -preview.origin.y);
    // The preview's width in points; the mask crop divides the image's width by it to turn points
    // into image units.
    geometry.viewWidth = preview.size.width;

    std::weak_ptr<KVNPhotoViewController> weak = std::static_pointer_cast<KVNPhotoViewController>(shared_from_this());
    m_imageOutput->captureStillImageAsynchronouslyFromConnection_completionHandler(
        connection, [weak, geometry](CMSampleBufferRef buffer, std::shared_ptr<NSError> error) {
            // An error and missing data both end in captureFailed, which only re-enables the
            // button.
            auto data = error ? std::nullopt : AVCaptureStillImageOutput::jpegStillImageNSDataRepresentation(buffer);
            if (!data) {
                kvn::postToMainQueue(weak, [](KVNPhotoViewController& self) { self.captureFailed(); });
                return;
            }
            // The data is moved into the block and the geometry is copied by value, so the work on
            // this queue reads no view.
            dispatch_async(dispatch_get_global_queue(DISPATCH_QUEUE_PRIORITY_DEFAULT, 0), [weak, geometry, data = std::move(*data)] {
                auto decoded = UIImage::imageWithData(data);
                // Cropped to the preview's part first, then given an up orientation; a failed
                // decode or crop ends in captureFailed.
                auto image = decoded ? KVNExtensions::imageWithImageOrientationUp(croppedImageBasedOnPreviewLayer(decoded, geometry)) : nullptr;
                if (!image) {
                    kvn::postToMainQueue(weak, [](KVNPhotoViewController& self) { self.captureFailed(); });
                    return;
                }
                auto cut = croppedImageBasedOnMaskForImage(image, geometry);
                // A failed mask crop still opens the review, with a null thumbnail.
                auto thumbnail = cut ? KVNExtensions::resizedImageWithMinDimension_allowUpScale_withScale(cut, kThumbnailSide, false, 0) : nullptr;
                kvn::postToMainQueue(weak, [image, thumbnail](KVNPhotoViewController& self) {
                    self.setCheckScreenVisible_withImage_thumbnail_animated(true, image, thumbnail, true);
                });
            });
        });
}

std::shared_ptr<UIImage> KVNPhotoViewController::croppedImageBasedOnPreviewLayer(const std::shared_ptr<UIImage>& image, const CropGeometry& geometry)
{
    auto pixels = image->CGImage();
    CGFloat width = static_cast<CGFloat>(CGImageGetWidth(pixels));
    CGFloat height = static_cast<CGFloat>(CGImageGetHeight(pixels));
    CGRect interest = geometry.rectOfInterest;
    // Scales the normalized rect to pixels: with a rect of (0.1, 0, 0.8, 1) and a 4032 x 3024
    // picture, the crop is x 403.2, y 0, width 3225.6, height 3024.
    CGRect rect = CGRectMake(interest.origin.x * width, interest.origin.y * height, interest.size.width * width, interest.size.height * height);
    return KVNExtensions::croppedImageWithRect_scale(image, rect, 1.0);
}

std::shared_ptr<UIImage> KVNPhotoViewController::croppedImageBasedOnMaskForImage(const std::shared_ptr<UIImage>& image, const CropGeometry& geometry)
{
    // A null image or a zero width gives no thumbnail instead of dividing by zero.
    if (!image || geometry.viewWidth <= 0)
        return nullptr;
    CGRect mask = geometry.maskFrame;
    // A square around the mask's centre whose side is the mask's longer side plus 40: a 335 x 223
    // mask gives a 375-point square.
    CGFloat side = std::max(mask.size.width, mask.size.height) + 40;
    CGRect square = CGRectMake(CGRectGetMidX(mask) - side / 2, CGRectGetMidY(mask) - side / 2, side, side);
    // Points to image units: a 3024-wide image over a 375-point preview gives a factor of 8.064,
    // so the 375-point square becomes 3024 on a side.
    CGFloat factor = image->size().width / geometry.viewWidth;
    CGRect scaled = CGRectMake(square.origin.x * factor, square.origin.y * factor, square.size.width * factor, square.size.height * factor);
    return KVNExtensions::croppedImageWithRect_scale(image, scaled, 1.0);
}

void KVNPhotoViewController::setCheckScreenVisible_withImage_thumbnail_animated(bool visible, const std::shared_ptr<UIImage>& image,
                                                                                const std::shared_ptr<UIImage>& thumbnail, bool animated)
{
    // Showing stores the new image and thumbnail in the photo and hides the back button while the
    // review is up. Hiding brings the back button back and leaves the photo as it is.
    if (visible) {
        m_photo->setImage(image);
        m_photo->setThumbnail(thumbnail);
        navigationItem()->setHidesBackButton(true);
    } else {
        navigationItem()->setHidesBackButton(false);
    }
    CGFloat collapsed = m_helpViewController->collapsedHeightForWidth(view()->bounds().size.width);
    // The review's buttons sit as high above the bottom as the take-photo button, strip plus 18,
    // so they take its place.
    m_checkViewController->updateContentForPhoto_buttonBottomMargin(m_photo, collapsed + 18);
    auto review = m_checkViewController->view();
    UIView::animateWithDuration_animations(animated ? 0.3 : 0.0, [review, visible] { review->setAlpha(visible ? 1.0 : 0.0); });
    // Re-enables the take-photo button after a capture, and also on the path that opens an
    // existing photo at load.
    m_takePhotoButton->setEnabled_animated(true, true);
}

void KVNPhotoViewController::photoCheckViewControllerDidPressSaveButton(const std::shared_ptr<KVNPhotoCheckViewController>&)
{
    auto me = std::static_pointer_cast<KVNPhotoViewController>(shared_from_this());
    // Pops first, then reports; the delegate gets the photo with the image and thumbnail stored
    // when the review was shown.
    if (auto navigation = navigationController())
        navigation->popViewControllerAnimated(true);
    if (auto target = delegate())
        target->photoViewController_didCreateImageForPhoto(me, m_photo);
}

void KVNPhotoViewController::photoCheckViewControllerDidPressRetryButton(const std::shared_ptr<KVNPhotoCheckViewController>&)
{
    // Retry clears the photo's image and thumbnail, hides the review, and then tells the delegate
    // the image is gone.
    m_photo->setImage(nullptr);
    m_photo->setThumbnail(nullptr);
    setCheckScreenVisible_withImage_thumbnail_animated(false, nullptr, nullptr, true);
    if (auto target = delegate())
        target->photoViewController_didDeleteImageForPhoto(std::static_pointer_cast<KVNPhotoViewController>(shared_from_this()), m_photo);
}
