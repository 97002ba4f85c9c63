/*
 * Shows a capture session's current picture inside the layer and maps points and rectangles
 * between the layer and the camera's unit square. pictureRect is the centre of it all: it takes
 * the session preset's size, turns it by the connection's orientation, and fits it into the bounds
 * by the gravity; the point converters, showing() and drawing all build on it. showing() gathers
 * everything a drawn picture depends on. changesOfItsOwn compares that with what it last counted
 * to advance a counter, and drawInContext compares its Shown part with the cached one so the
 * turned picture is rebuilt only when a frame or its inputs change.
 */
#include "UIKit/AVCaptureVideoPreviewLayer.h"

#include <algorithm>
#include <cmath>

#include "AVFoundation/AVCaptureSession.h"
#include "AVFoundation/CaptureGeometry.h"
#include "Foundation/MainThreadChecker.h"
#include "UIKit/LayerRenderer.h"

const AVLayerVideoGravity AVLayerVideoGravityResizeAspect = "AVLayerVideoGravityResizeAspect";
const AVLayerVideoGravity AVLayerVideoGravityResizeAspectFill = "AVLayerVideoGravityResizeAspectFill";
const AVLayerVideoGravity AVLayerVideoGravityResize = "AVLayerVideoGravityResize";

namespace {

// The preview draws at most this many pixels per point: a screen's scale, no more.
constexpr CGFloat kPreviewPixelsPerPoint = 2;

// Rejects empty, negative and non-finite rectangles, so the divisions by width and height that
// follow never meet zero, infinity or NaN; the origin is checked too because it is added into
// results.
bool usable(CGRect rect)
{
    return rect.size.width > 0 && rect.size.height > 0 && std::isfinite(rect.size.width) && std::isfinite(rect.size.height)
        && std::isfinite(rect.origin.x) && std::isfinite(rect.origin.y);
}

// The rectangle spanned by two corners given in either order: (3, 8) and (1, 2) give origin (1,
// 2), size 2 by 6. Turning or mirroring can swap which converted corner ends up top left.
CGRect normalised(CGPoint a, CGPoint b)
{
    return CGRectMake(std::min(a.x, b.x), std::min(a.y, b.y), std::abs(a.x - b.x), std::abs(a.y - b.y));
}

} // namespace

std::shared_ptr<AVCaptureVideoPreviewLayer> AVCaptureVideoPreviewLayer::layerWithSession(const std::shared_ptr<AVCaptureSession>& session)
{
    auto layer = std::make_shared<AVCaptureVideoPreviewLayer>();
    layer->setSession(session);
    return layer;
}

// Setting the same session does nothing, so the existing connection keeps its orientation and
// mirroring. Otherwise the old connection is dropped, and a session gets a new video connection
// with no output (an empty weak pointer).
void AVCaptureVideoPreviewLayer::setSession(const std::shared_ptr<AVCaptureSession>& session)
{
    KVN_ASSERT_MAIN_THREAD();
    if (session == m_session)
        return;
    m_session = session;
    m_connection.reset();
    if (m_session) {
        m_connection = std::make_shared<AVCaptureConnection>(std::weak_ptr<AVCaptureOutput>{}, m_session, AVMediaTypeVideo);
        m_connection->setAutomaticallyAdjustsVideoMirroring(true);
    }
}

void AVCaptureVideoPreviewLayer::setVideoGravity(const AVLayerVideoGravity& gravity)
{
    KVN_ASSERT_MAIN_THREAD();
    if (gravity == AVLayerVideoGravityResizeAspect || gravity == AVLayerVideoGravityResizeAspectFill || gravity == AVLayerVideoGravityResize)
        m_videoGravity = gravity;
}

AVCaptureVideoOrientation AVCaptureVideoPreviewLayer::orientation() const
{
    // Portrait when there is no connection, that is, no session.
    return m_connection ? m_connection->videoOrientation() : AVCaptureVideoOrientationPortrait;
}

bool AVCaptureVideoPreviewLayer::mirrored() const { return m_connection && m_connection->isVideoMirrored(); }

// Worked case: bounds 300 by 300 and a turned size of 480 by 640 give sx 0.625 and sy 0.46875.
// Aspect takes 0.46875, giving 225 by 300 at (37.5, 0). Fill takes 0.625, giving 300 by 400 at (0,
// -50), which reaches past the bounds and is clipped when drawn.
CGRect AVCaptureVideoPreviewLayer::pictureRect() const
{
    const CGRect b = bounds();
    if (!m_session || !usable(b))
        return CGRectZero;
    const auto sensor = m_session->presetDimensions();
    const CGSize shown = kvn::CaptureGeometry::displayedSize(CGSizeMake(sensor.width, sensor.height), orientation());
    // Guards the divisions below against a preset that reports no size.
    if (shown.width <= 0 || shown.height <= 0)
        return CGRectZero;
    if (m_videoGravity == AVLayerVideoGravityResize)
        return b;
    const CGFloat sx = b.size.width / shown.width, sy = b.size.height / shown.height;
    const CGFloat scale = m_videoGravity == AVLayerVideoGravityResizeAspectFill ? std::max(sx, sy) : std::min(sx, sy);
    const CGFloat w = shown.width * scale, h = shown.height * scale;
    return CGRectMake(b.origin.x + (b.size.width - w) / 2, b.origin.y + (b.size.height - h) / 2, w, h);
}

// The point becomes fractions of the picture rectangle, and CaptureGeometry then undoes the
// orientation and mirroring. With the 225 by 300 picture at x 37.5, the point (150, 150) gives
// (0.5, 0.5) before that step, and (0, 150) gives about (-0.167, 0.5), which lies in the bar.
CGPoint AVCaptureVideoPreviewLayer::captureDevicePointOfInterestForPoint(CGPoint point) const
{
    KVN_ASSERT_MAIN_THREAD();
    const CGRect r = pictureRect();
    if (!usable(r) || !std::isfinite(point.x) || !std::isfinite(point.y))
        return CGPointMake(0.5, 0.5);
    const CGPoint shown = CGPointMake((point.x - r.origin.x) / r.size.width, (point.y - r.origin.y) / r.size.height);
    return kvn::CaptureGeometry::sensorPointForDisplayedPoint(shown, orientation(), mirrored());
}

// Inverse of the method above: the unit point is turned and mirrored for display, then scaled into
// the picture rectangle. Without a usable picture it returns the centre of the bounds.
CGPoint AVCaptureVideoPreviewLayer::pointForCaptureDevicePointOfInterest(CGPoint point) const
{
    KVN_ASSERT_MAIN_THREAD();
    const CGRect r = pictureRect();
    if (!usable(r) || !std::isfinite(point.x) || !std::isfinite(point.y)) {
        const CGRect b = bounds();
        return CGPointMake(b.origin.x + b.size.width / 2, b.origin.y + b.size.height / 2);
    }
    const CGPoint shown = kvn::CaptureGeometry::displayedPointForSensorPoint(point, orientation(), mirrored());
    return CGPointMake(r.origin.x + shown.x * r.size.width, r.origin.y + shown.y * r.size.height);
}

CGRect AVCaptureVideoPreviewLayer::metadataOutputRectOfInterestForRect(CGRect rect) const
{
    KVN_ASSERT_MAIN_THREAD();
    return convertedRect(rect, &AVCaptureVideoPreviewLayer::captureDevicePointOfInterestForPoint);
}

CGRect AVCaptureVideoPreviewLayer::rectForMetadataOutputRectOfInterest(CGRect rect) const
{
    KVN_ASSERT_MAIN_THREAD();
    return convertedRect(rect, &AVCaptureVideoPreviewLayer::pointForCaptureDevicePointOfInterest);
}

// The width and height are checked here; each converter checks the finiteness of its own corner.
// Standardising first lets a rectangle with a negative size convert like its positive twin.
CGRect AVCaptureVideoPreviewLayer::convertedRect(CGRect rect, CGPoint (AVCaptureVideoPreviewLayer::*convert)(CGPoint) const) const
{
    if (!usable(pictureRect()) || !std::isfinite(rect.size.width) || !std::isfinite(rect.size.height))
        return CGRectZero;
    const CGRect n = CGRectStandardize(rect);
    return normalised((this->*convert)(n.origin), (this->*convert)(CGPointMake(n.origin.x + n.size.width, n.origin.y + n.size.height)));
}

// When the session is not running or there is no picture, shown keeps its defaults. All idle
// states then compare equal whatever frame the session is on, so idle frames count as no change.
AVCaptureVideoPreviewLayer::Showing AVCaptureVideoPreviewLayer::showing() const
{
    Showing now;
    now.bounds = bounds();
    now.picture = pictureRect();
    now.running = m_session && m_session->isRunning();
    if (!now.running || !usable(now.picture))
        return now;
    const CGRect r = now.picture;
    const auto dimensions = m_session->presetDimensions();
    // longestSide is the picture's longer side in pixels, rounded up: 225 by 300 points at 2
    // pixels per point asks the camera for 600.
    now.shown = Shown{m_session,
                      m_session->videoDevice(),
                      m_session->frameNumber(),
                      m_session->sessionPreset(),
                      dimensions.width,
                      dimensions.height,
                      static_cast<int>(std::ceil(std::max(r.size.width, r.size.height) * kPreviewPixelsPerPoint)),
                      orientation(),
                      mirrored()};
    return now;
}

// Updates mutable members inside a const method. Each call that sees a different Showing advances
// the count once, and a call that sees the same state returns the same count. Bounds are part of
// Showing, so a resize also counts as a change.
uint64_t AVCaptureVideoPreviewLayer::changesOfItsOwn() const
{
    KVN_ASSERT_MAIN_THREAD();
    Showing now = showing();
    if (!(now == m_counted)) {
        m_counted = std::move(now);
        ++m_changesOfItsOwn;
    }
    return m_changesOfItsOwn;
}

void AVCaptureVideoPreviewLayer::drawInContext(const CGContextRef& context)
{
    KVN_ASSERT_MAIN_THREAD();
    const Showing now = showing();
    if (!context || !now.running || !usable(now.picture))
        return;
    // A picture is drawn by the camera and turned for each frame, not for each draw.
    if (!m_shownPicture || !(now.shown == m_shown)) {
        m_shownPicture = kvn::CaptureGeometry::displayedPicture(m_session->currentPicture(now.shown.longestSide), now.shown.orientation,
                                                                now.shown.mirrored);
        m_shown = now.shown;
    }
    const auto& picture = m_shownPicture;
    // The session may have no picture yet; in that case nothing is drawn and m_shown still records
    // the attempt.
    if (!picture)
        return;
    // Saving and restoring the state keeps the clip from reaching later drawing. The clip is
    // needed because under aspect fill the picture rectangle extends past the bounds.
    CGContextSaveGState(context);
    CGContextClipToRect(context, now.bounds);
    kvn::LayerRenderer::drawImageUpright(context, now.picture, picture);
    CGContextRestoreGState(context);
}
