/*
 * Implements the scroll view, whose content offset is simply its bounds' origin. Touches arrive
 * two ways: on the scroll view itself through the touches overrides, or on content that keeps them
 * through the ScrollContentTouchRecognizer's contentTouch calls. Both feed beginFollowing,
 * followMove, finishFollowing and cancelFollowing. A release goes to endDrag, which picks a
 * resting offset with restingTarget and hands it to startMotion; a repeating timer then calls
 * stepMotion until the offset arrives. The flags m_tracking, m_dragging, m_motion and m_pinch are
 * shared by all of these. They decide where each touch goes and whether keepOffsetWithinContent
 * may pull the offset back inside the limits.
 */
#include "UIKit/UIScrollView.h"

#include <algorithm>
#include <cmath>

#include "Foundation/BindToMainQueue.h"
#include "Foundation/MainThreadChecker.h"
#include "Foundation/NSRunLoop.h"
#include "Foundation/NSTimer.h"
#include "UIKit/ScrollContentTouchRecognizer.h"
#include "UIKit/SoftwareKeyboard.h"
#include "UIKit/UIKitLog.h"
#include "UIKit/UIView.h"
#include "UIKit/UITouch.h"
#include "UIKit/UIWindow.h"

namespace {

// How far a finger moves before a touch becomes a drag.
constexpr double kDragThreshold = 10;
// A free glide loses speed as e^(-t / this): 0.998 of it per millisecond.
constexpr double kGlideTimeConstant = 0.499;
// Snapping to a page or back inside an edge, and animated scrolls.
constexpr double kSnapTimeConstant = 0.08;
// With an exponential approach, a 100-point animated scroll has 100·e^(-t/0.06) left to go, so it
// lands (under half a point) after about 0.06·ln 200 ≈ 0.32 s.
constexpr double kAnimationTimeConstant = 0.06;
// A finger still for longer than this before lifting leaves no speed behind.
constexpr double kStillFinger = 0.1;
// Content speed (points per millisecond) past which a release pages on in its direction.
constexpr double kPageFlickSpeed = 0.3;
// Period of the repeating motion timer; each tick recomputes the position from elapsed time, so a
// late tick does not slow the motion down.
constexpr double kFrameInterval = 1.0 / 60;
// An animated change of the zoom scale.
constexpr double kZoomAnimationDuration = 0.3;

// NaN or infinity in either coordinate fails; each public offset and rect entry point checks this
// first.
bool finitePoint(CGPoint p) { return std::isfinite(p.x) && std::isfinite(p.y); }

// NaN, infinities, zero and negatives all become 0: -5 gives 0, 320 stays 320.
double sanitized(double v) { return std::isfinite(v) && v > 0 ? v : 0; }

} // namespace

// The timer's block holds only a weak reference to the view, and invalidating the timer stops any
// further ticks.
UIScrollView::~UIScrollView()
{
    if (m_timer)
        m_timer->invalidate();
}

// Needs the view to be owned by a shared_ptr; callers hold the result as `keep` so a delegate
// callback cannot free the view while a method is still running.
std::shared_ptr<UIScrollView> UIScrollView::self() { return std::static_pointer_cast<UIScrollView>(shared_from_this()); }

void UIScrollView::setContentSize(CGSize size)
{
    // Re-clamps at once: with content 1000 high, bounds 400 and offset 600, shrinking the content
    // to 800 moves the offset to 400 (zero insets).
    m_contentSize = CGSizeMake(sanitized(size.width), sanitized(size.height));
    keepOffsetWithinContent();
}

void UIScrollView::setContentInset(UIEdgeInsets inset)
{
    auto finiteOrZero = [](double v) { return std::isfinite(v) ? v : 0; };
    inset = UIEdgeInsetsMake(finiteOrZero(inset.top), finiteOrZero(inset.left), finiteOrZero(inset.bottom), finiteOrZero(inset.right));
    // An unchanged inset sends no notifications.
    if (inset == m_contentInset)
        return;
    m_contentInset = inset;
    auto keep = self();
    adjustedContentInsetDidChange();
    if (auto d = delegate())
        d->scrollViewDidChangeAdjustedContentInset(keep);
    // Runs after both inset notifications, so any scrollViewDidScroll it causes comes last.
    keepOffsetWithinContent();
}

void UIScrollView::setBounds(CGRect bounds)
{
    // Measured before the base call, which replaces bounds(). Origin-only changes, such as those
    // moveContentTo makes, are not clamped, so setContentOffset can leave an offset outside the
    // limits.
    const bool resized = bounds.size != this->bounds().size;
    UIView::setBounds(bounds);
    if (resized)
        keepOffsetWithinContent();
}

void UIScrollView::keepOffsetWithinContent()
{
    // A finger or a motion on the way brings the content back by itself when it ends.
    if (m_tracking || m_dragging || m_motion != Motion::None || m_pinch)
        return;
    if (CGPoint inside = clamped(contentOffset()); inside != contentOffset())
        moveContentTo(inside);
}

CGPoint UIScrollView::minimumContentOffset() const
{
    // A top inset of 20 gives a minimum y of -20, so the content's top rests 20 points below the
    // bounds' top.
    const UIEdgeInsets inset = adjustedContentInset();
    return CGPointMake(-inset.left, -inset.top);
}

CGPoint UIScrollView::maximumContentOffset() const
{
    const UIEdgeInsets inset = adjustedContentInset();
    CGPoint min = minimumContentOffset();
    CGSize size = bounds().size;
    // Content 1000 high with bottom inset 10 in bounds 400 high gives a maximum y of 610. Content
    // 300 high gives -90, which is raised to the minimum, so content that fits cannot rest
    // anywhere else.
    return CGPointMake(std::max(min.x, m_contentSize.width + inset.right - size.width),
                       std::max(min.y, m_contentSize.height + inset.bottom - size.height));
}

CGPoint UIScrollView::clamped(CGPoint offset) const
{
    CGPoint min = minimumContentOffset(), max = maximumContentOffset();
    // std::clamp needs lo ≤ hi, which maximumContentOffset guarantees through its std::max.
    return CGPointMake(std::clamp(offset.x, min.x, max.x), std::clamp(offset.y, min.y, max.y));
}

bool UIScrollView::scrollsHorizontally() const
{
    // An axis takes finger movement when the content is longer than the room, or when bouncing is
    // on and forced for that axis.
    return (m_bounces && m_alwaysBounceHorizontal) || maximumContentOffset().x > minimumContentOffset().x;
}

bool UIScrollView::scrollsVertically() const
{
    return (m_bounces && m_alwaysBounceVertical) || maximumContentOffset().y > minimumContentOffset().y;
}

void UIScrollView::setContentOffset(CGPoint offset)
{
    KVN_ASSERT_MAIN_THREAD();
    if (!finitePoint(offset)) {
        UIKitLog("a content offset that is not finite was refused");
        return;
    }
    // Stopping first keeps a running glide or animation from pulling the offset back on its next
    // tick.
    stopMotion();
    moveContentTo(offset);
}

void UIScrollView::moveContentTo(CGPoint offset)
{
    CGRect b = bounds();
    // Only real changes reach setBounds, the subclass hook and the delegate.
    if (b.origin == offset)
        return;
    b.origin = offset;
    setBounds(b);
    auto keep = self();
    // The subclass hook always runs before the delegate hears of the scroll.
    contentOffsetDidChange();
    if (auto d = delegate())
        d->scrollViewDidScroll(keep);
}

void UIScrollView::setContentOffset_animated(CGPoint offset, bool animated)
{
    KVN_ASSERT_MAIN_THREAD();
    if (!finitePoint(offset)) {
        UIKitLog("a content offset that is not finite was refused");
        return;
    }
    if (!animated)
        return setContentOffset(offset);
    // Animated offsets are not clamped here; the offset is approached exponentially from where it
    // is now.
    startMotion(Motion::Animating, offset, kAnimationTimeConstant);
}

void UIScrollView::scrollRectToVisible_animated(CGRect rect, bool animated)
{
    // Turns negative widths and heights into a top-left origin with positive sides.
    rect = CGRectStandardize(rect);
    if (CGRectIsNull(rect) || !finitePoint(rect.origin) || !std::isfinite(rect.size.width) || !std::isfinite(rect.size.height))
        return;
    const UIEdgeInsets inset = adjustedContentInset();
    const CGSize size = bounds().size;
    const CGPoint offset = contentOffset();
    // Along one axis: where the visible part (past the inset `before`, `visible` long) starts.
    auto axis = [](double offset, double before, double visible, double lo, double length) {
        const double current = offset + before;
        visible = std::max(0.0, visible);
        // Visible from offset 100 for 400 points, a rect at 600 with length 100 is not above 100
        // and not longer than 400. It ends at 700, past 500, so the offset becomes 700 - 400 = 300
        // and the rect's bottom meets the visible bottom.
        if (lo < current || length > visible)
            return lo - before;
        if (lo + length > current + visible)
            return lo + length - visible - before;
        return offset;
    };
    // Clamping keeps a rect near the content's edge from scrolling past the limits.
    CGPoint target =
        clamped(CGPointMake(axis(offset.x, inset.left, size.width - inset.left - inset.right, rect.origin.x, rect.size.width),
                            axis(offset.y, inset.top, size.height - inset.top - inset.bottom, rect.origin.y, rect.size.height)));
    setContentOffset_animated(target, animated);
}

void UIScrollView::didMoveToWindow()
{
    UIView::didMoveToWindow();
    // The recogniser is made once, the first time the view is in a window, and kept afterwards.
    if (m_contentTouchRecognizer || !window())
        return;
    m_contentTouchRecognizer = std::make_shared<kvn::ScrollContentTouchRecognizer>(self());
    addGestureRecognizer(m_contentTouchRecognizer);
}

// A scroll view that may not scroll still follows a touch on itself: it may be a tap (a row
// of a table that does not scroll), only never a drag.
bool UIScrollView::beginFollowing(const std::shared_ptr<UITouch>& touch)
{
    // Only one finger is followed at a time; touchesBegan offers a second one to beginPinch.
    if (m_tracking)
        return false;
    // A touch catches a running glide where it is.
    stopMotion();
    m_touch = touch;
    m_tracking = true;
    m_dragging = false;
    // Window coordinates do not move with the content, so the finger's distance is not disturbed
    // by the scrolling it causes.
    m_touchStart = m_lastPoint = touch->windowLocation();
    m_lastTime = touch->timestamp();
    m_offsetAtStart = contentOffset();
    m_fingerVelocity = CGPointZero;
    return true;
}

void UIScrollView::touchesBegan_withEvent(const UITouchSet& touches, const std::shared_ptr<UIEvent>& event)
{
    // Checked before beginFollowing, which refuses any touch while one is already tracked.
    if (!touches.empty() && m_tracking && !m_pinch && beginPinch(*touches.begin()))
        return;
    if (touches.empty() || !beginFollowing(*touches.begin()))
        return UIView::touchesBegan_withEvent(touches, event);
    // A touch on the scroll view itself; its moves come through the touches overrides.
    m_followingContentTouch = false;
    touchDidBegin(*touches.begin());
}

bool UIScrollView::contentTouchBegan(kvn::Badge<kvn::ScrollContentTouchRecognizer>, const std::shared_ptr<UITouch>& touch)
{
    // Content that may not give its touch up could never be dragged from; nor can anything
    // when scrolling is off.
    if (!m_canCancelContentTouches || !m_scrollEnabled || !beginFollowing(touch))
        return false;
    // From here this touch's moves, ends and cancels come through the contentTouch calls, and the
    // touches overrides pass it to UIView.
    m_followingContentTouch = true;
    return true;
}

void UIScrollView::followMove(const std::shared_ptr<UITouch>& touch)
{
    CGPoint point = touch->windowLocation();
    double dt = touch->timestamp() - m_lastTime;
    // When two samples share a timestamp, the previous velocity is kept and no division by zero
    // happens.
    if (dt > 0)
        m_fingerVelocity = CGPointMake((point.x - m_lastPoint.x) / dt, (point.y - m_lastPoint.y) / dt);
    m_lastPoint = point;
    m_lastTime = touch->timestamp();

    bool horizontal = scrollsHorizontally(), vertical = scrollsVertically();
    if (!m_dragging) {
        // Only scrollable axes count: a move of (6, 8) on both gives exactly 10 and starts a drag,
        // while a vertical-only list ignores a sideways swipe entirely.
        double dx = horizontal ? point.x - m_touchStart.x : 0, dy = vertical ? point.y - m_touchStart.y : 0;
        if (std::hypot(dx, dy) < kDragThreshold)
            return;
        if (!m_scrollEnabled) {
            // Moved too far for a tap, and there is nothing to drag.
            stopTracking();
            if (!m_followingContentTouch)
                touchDidStopBeingATap();
            return;
        }
        // The content keeps its touch and nothing scrolls for the rest of it.
        if (m_followingContentTouch && (!m_canCancelContentTouches || !touchesShouldCancelInContentView(touch->view()))) {
            stopTracking();
            return;
        }
        m_dragging = true;
        m_fingerInKeyboard = false;
        m_touchStart = point; // the content follows from here, without a jump
        // Both bases restart, so the threshold distance the finger already moved is not applied to
        // the content.
        m_offsetAtStart = contentOffset();
        if (!m_followingContentTouch)
            touchDidStopBeingATap();
        auto keep = self();
        if (auto d = delegate())
            d->scrollViewWillBeginDragging(keep);
        if (m_keyboardDismissMode == UIScrollViewKeyboardDismissModeOnDrag)
            dismissKeyboard();
    }
    // Checked on every move of the drag; once the finger reaches the keyboard the flag stays set
    // until endDrag.
    if (m_keyboardDismissMode == UIScrollViewKeyboardDismissModeInteractive) {
        auto& keyboard = kvn::SoftwareKeyboard::shared();
        auto window = this->window();
        // The keyboard's frame is in screen coordinates, the finger in the window's.
        CGPoint onScreen = window ? CGPointMake(point.x + window->frame().origin.x, point.y + window->frame().origin.y) : point;
        if (keyboard.isVisible() && onScreen.y >= CGRectGetMinY(keyboard.frame()))
            m_fingerInKeyboard = true;
    }
    // The content moves against the finger: a finger 50 points lower gives an offset 50 lower than
    // at the start.
    CGPoint proposed = CGPointMake(horizontal ? m_offsetAtStart.x - (point.x - m_touchStart.x) : m_offsetAtStart.x,
                                   vertical ? m_offsetAtStart.y - (point.y - m_touchStart.y) : m_offsetAtStart.y);
    // With a minimum y of 0, a proposed -40 is clamped to 0 and then moved halfway out, giving
    // -20.
    CGPoint inside = clamped(proposed);
    if (m_bounces) {
        // Beyond an edge the content follows the finger at half its pace.
        proposed = CGPointMake(inside.x + (proposed.x - inside.x) / 2, inside.y + (proposed.y - inside.y) / 2);
    } else {
        proposed = inside;
    }
    moveContentTo(proposed);
}

void UIScrollView::touchesMoved_withEvent(const UITouchSet& touches, const std::shared_ptr<UIEvent>& event)
{
    // Every move during a pinch re-reads both fingers, whichever of them moved.
    if (m_pinch)
        return followPinch();
    // The finger left after a pinch is swallowed; it reaches neither the base class nor the drag.
    if (auto left = m_afterPinch.lock(); left && touches.contains(left))
        return;
    auto touch = trackedTouchIn(touches);
    if (!touch || m_followingContentTouch)
        return UIView::touchesMoved_withEvent(touches, event);
    followMove(touch);
}

void UIScrollView::contentTouchMoved(kvn::Badge<kvn::ScrollContentTouchRecognizer>, const std::shared_ptr<UITouch>& touch)
{
    // Wrapped in a one-element set to reuse the tracked-touch check.
    if (m_followingContentTouch && trackedTouchIn({touch}))
        followMove(touch);
}

void UIScrollView::finishFollowing(const std::shared_ptr<UITouch>& touch)
{
    // The touch is forgotten before any callback, so keepOffsetWithinContent is no longer held
    // back by it.
    stopTracking();
    if (!m_dragging) {
        // A tap on content that kept its touch was the content's, not the scroll view's.
        if (!m_followingContentTouch)
            touchDidTap(touch);
        return;
    }
    // A finger held 0.15 s before lifting counts as still: it leaves no speed, so the content only
    // settles back inside the limits or onto a page.
    bool still = touch->timestamp() - m_lastTime > kStillFinger;
    endDrag(still ? CGPointZero : m_fingerVelocity);
}

void UIScrollView::touchesEnded_withEvent(const UITouchSet& touches, const std::shared_ptr<UIEvent>& event)
{
    // Lifting either finger ends the whole pinch.
    if (m_pinch)
        return endPinch();
    if (auto left = m_afterPinch.lock(); left && touches.contains(left)) {
        // The after-pinch finger lifting ends quietly, with no tap.
        m_afterPinch.reset();
        return;
    }
    auto touch = trackedTouchIn(touches);
    if (!touch || m_followingContentTouch)
        return UIView::touchesEnded_withEvent(touches, event);
    finishFollowing(touch);
}

void UIScrollView::contentTouchEnded(kvn::Badge<kvn::ScrollContentTouchRecognizer>, const std::shared_ptr<UITouch>& touch)
{
    if (m_followingContentTouch && trackedTouchIn({touch}))
        finishFollowing(touch);
}

void UIScrollView::cancelFollowing()
{
    // A cancelled drag ends with no speed; a touch that had not yet dragged is reported as no
    // longer a tap.
    stopTracking();
    if (m_dragging)
        endDrag(CGPointZero);
    else if (!m_followingContentTouch)
        touchDidStopBeingATap();
}

void UIScrollView::touchesCancelled_withEvent(const UITouchSet& touches, const std::shared_ptr<UIEvent>& event)
{
    if (m_pinch)
        return endPinch();
    if (auto left = m_afterPinch.lock(); left && touches.contains(left)) {
        m_afterPinch.reset();
        return;
    }
    auto touch = trackedTouchIn(touches);
    if (!touch || m_followingContentTouch)
        return UIView::touchesCancelled_withEvent(touches, event);
    cancelFollowing();
}

void UIScrollView::contentTouchCancelled(kvn::Badge<kvn::ScrollContentTouchRecognizer>, const std::shared_ptr<UITouch>& touch)
{
    if (m_followingContentTouch && trackedTouchIn({touch}))
        cancelFollowing();
}

std::shared_ptr<UITouch> UIScrollView::trackedTouchIn(const UITouchSet& touches) const
{
    auto touch = m_touch.lock();
    // The weak touch may have expired, and a stopped tracking answers nothing even if the touch is
    // still alive.
    return m_tracking && touch && touches.contains(touch) ? touch : nullptr;
}

void UIScrollView::stopTracking()
{
    m_tracking = false;
    m_touch.reset();
}

CGPoint UIScrollView::restingTarget(CGPoint velocity) const
{
    CGPoint offset = contentOffset();
    // Without paging, 2 points per millisecond of content speed carries the offset 2·1000·0.499 ≈
    // 998 points further, then it is clamped.
    if (!m_pagingEnabled) {
        // Where a glide of this speed comes to rest: speed (points per second) x time constant.
        return clamped(CGPointMake(offset.x + velocity.x * 1000 * kGlideTimeConstant, offset.y + velocity.y * 1000 * kGlideTimeConstant));
    }
    CGSize page = bounds().size;
    auto axis = [](double offset, double page, double speed, double lo, double hi) {
        // With bounds of no size there are no pages, so the offset only stays within the limits.
        if (page <= 0)
            return std::clamp(offset, lo, hi);
        double index = offset / page;
        // Pages of 320 from offset 400 give index 1.25. A speed of 0.5 picks page 2 (640), -0.5
        // picks page 1 (320), and a slower release rounds to page 1.
        double chosen = speed > kPageFlickSpeed ? std::floor(index) + 1
            : speed < -kPageFlickSpeed          ? std::ceil(index) - 1
                                                : std::round(index);
        // Pages count from offset 0, not from the minimum offset, and the result is clamped into
        // the limits.
        return std::clamp(chosen * page, lo, hi);
    };
    CGPoint min = minimumContentOffset(), max = maximumContentOffset();
    return CGPointMake(axis(offset.x, page.width, velocity.x, min.x, max.x), axis(offset.y, page.height, velocity.y, min.y, max.y));
}

void UIScrollView::dismissKeyboard()
{
    if (auto window = this->window())
        window->endEditing(false);
}

void UIScrollView::endDrag(CGPoint fingerVelocity)
{
    auto keep = self();
    // Cleared before the delegate callbacks, so they see the drag as over.
    m_dragging = false;
    // Pulled into the keyboard and let go moving down: the keyboard follows the finger away.
    // Let go moving up, it stays.
    if (m_keyboardDismissMode == UIScrollViewKeyboardDismissModeInteractive && m_fingerInKeyboard && fingerVelocity.y > 0)
        dismissKeyboard();
    m_fingerInKeyboard = false;
    // The content moves against the finger; the delegate hears points per millisecond.
    CGPoint velocity =
        CGPointMake(scrollsHorizontally() ? -fingerVelocity.x / 1000 : 0, scrollsVertically() ? -fingerVelocity.y / 1000 : 0);
    CGPoint target = restingTarget(velocity);
    if (auto d = delegate()) {
        d->scrollViewWillEndDragging_withVelocity_targetContentOffset(keep, velocity, &target);
        // A finite target the delegate writes is clamped into the limits; one that is not finite
        // is replaced by the computed one.
        target = finitePoint(target) ? clamped(target) : restingTarget(velocity);
    }
    // A still release inside the limits decelerates nowhere. Released beyond an edge, the clamped
    // target differs, and the spring back is reported as a deceleration.
    bool decelerate = target != contentOffset();
    if (auto d = delegate())
        d->scrollViewDidEndDragging_willDecelerate(keep, decelerate);
    if (!decelerate)
        return;
    if (auto d = delegate())
        d->scrollViewWillBeginDecelerating(keep);
    // Pages and spring-backs settle with the short constant; a free glide uses the long one.
    bool snaps = m_pagingEnabled || contentOffset() != clamped(contentOffset());
    startMotion(Motion::Decelerating, target, snaps ? kSnapTimeConstant : kGlideTimeConstant);
}

void UIScrollView::startMotion(Motion motion, CGPoint target, double timeConstant)
{
    // Only one motion runs at a time; a new one replaces the old timer.
    stopMotion();
    if (target == contentOffset()) {
        // An animation already at its target still reports its end; a deceleration reports
        // nothing.
        if (motion == Motion::Animating) {
            auto keep = self();
            if (auto d = delegate())
                d->scrollViewDidEndScrollingAnimation(keep);
        }
        return;
    }
    m_motion = motion;
    m_motionFrom = contentOffset();
    m_motionTarget = target;
    m_motionTimeConstant = timeConstant;
    // stepMotion measures elapsed time against this same run loop clock.
    m_motionStart = NSRunLoop::mainRunLoop()->now();
    // The timer holds the view only weakly, so it does not keep the view alive.
    std::weak_ptr<UIScrollView> weak = self();
    m_timer = NSTimer::scheduledTimerWithTimeInterval_repeats_block(
        kFrameInterval, true, kvn::bindToMainQueue(weak, [](UIScrollView& view, const std::shared_ptr<NSTimer>&) { view.stepMotion(); }));
}

void UIScrollView::stepMotion()
{
    if (m_motion == Motion::None)
        return;
    double t = NSRunLoop::mainRunLoop()->now() - m_motionStart;
    // Gliding 998 points with a constant of 0.499, after 0.499 s the share left is e^-1 ≈ 0.368,
    // so the offset has come about 631 points.
    double left = std::exp(-t / m_motionTimeConstant);
    CGPoint position = CGPointMake(m_motionTarget.x - (m_motionTarget.x - m_motionFrom.x) * left,
                                   m_motionTarget.y - (m_motionTarget.y - m_motionFrom.y) * left);
    // Arrival means within half a point on both axes; a 998-point glide needs 0.499·ln 1996 ≈ 3.8
    // s.
    bool arrived = std::fabs(m_motionTarget.x - position.x) < 0.5 && std::fabs(m_motionTarget.y - position.y) < 0.5;
    // Saved because stopMotion resets m_motion before the end callback is chosen.
    Motion motion = m_motion;
    auto keep = self();
    if (arrived) {
        // The motion is already None during the last scrollViewDidScroll and the end callback, and
        // the offset lands exactly on the target.
        stopMotion();
        position = m_motionTarget;
    }
    moveContentTo(position);
    if (!arrived)
        return;
    if (auto d = delegate()) {
        if (motion == Motion::Decelerating)
            d->scrollViewDidEndDecelerating(keep);
        else
            d->scrollViewDidEndScrollingAnimation(keep);
    }
}

void UIScrollView::stopMotion()
{
    // With nothing running, this only sets None.
    m_motion = Motion::None;
    if (m_timer) {
        m_timer->invalidate();
        m_timer = nullptr;
    }
}

std::shared_ptr<UIView> UIScrollView::viewForZooming()
{
    // Without a delegate there is no view to zoom, and every zoom entry point then changes
    // nothing.
    auto d = delegate();
    return d ? d->viewForZoomingInScrollView(self()) : nullptr;
}

void UIScrollView::setMinimumZoomScale(CGFloat scale)
{
    // A refused value leaves the old one. An accepted one does not re-clamp the current zoom
    // scale; that happens at the next zoom.
    if (!std::isfinite(scale) || scale <= 0) {
        UIKitLog("a minimum zoom scale of %g was refused", scale);
        return;
    }
    m_minimumZoomScale = scale;
}

void UIScrollView::setMaximumZoomScale(CGFloat scale)
{
    if (!std::isfinite(scale) || scale <= 0) {
        UIKitLog("a maximum zoom scale of %g was refused", scale);
        return;
    }
    m_maximumZoomScale = scale;
}

void UIScrollView::setZoomScale_animated(CGFloat scale, bool animated)
{
    KVN_ASSERT_MAIN_THREAD();
    if (!std::isfinite(scale) || scale <= 0) {
        UIKitLog("a zoom scale of %g was refused", scale);
        return;
    }
    auto view = viewForZooming();
    if (!view)
        return;
    stopMotion();
    // The anchor is the middle of the visible area, measured from its top left.
    CGPoint middle = CGPointMake(bounds().size.width / 2, bounds().size.height / 2);
    if (!animated)
        return zoomTo(view, scale, middle);
    auto keep = self();
    // Scale and offset are both changed inside the animation block.
    UIView::animateWithDuration_animations(kZoomAnimationDuration, [keep, view, scale, middle] { keep->zoomTo(view, scale, middle); });
}

CGFloat UIScrollView::applyZoomScale(const std::shared_ptr<UIView>& view, CGFloat scale)
{
    // Limits set the wrong way round: the maximum wins, as it is checked last.
    scale = std::min(std::max(scale, m_minimumZoomScale), m_maximumZoomScale);
    m_zoomScale = scale;
    view->setTransform(CGAffineTransformMakeScale(scale, scale));
    CGRect frame = view->frame();
    // A 100×100 view centred at (50, 50) and scaled by 2 has frame (-50, -50, 200, 200); moving
    // its centre to (100, 100) puts the frame at (0, 0, 200, 200).
    view->setCenter(CGPointMake(view->center().x - frame.origin.x, view->center().y - frame.origin.y));
    // Set directly rather than through setContentSize, so no clamp happens here; callers clamp the
    // offset they set.
    m_contentSize = CGSizeMake(sanitized(view->frame().size.width), sanitized(view->frame().size.height));
    return scale;
}

void UIScrollView::zoomDidChange()
{
    auto keep = self();
    if (auto d = delegate())
        d->scrollViewDidZoom(keep);
}

void UIScrollView::zoomTo(const std::shared_ptr<UIView>& view, CGFloat scale, CGPoint anchor)
{
    CGPoint offset = contentOffset();
    const CGFloat before = m_zoomScale;
    // Uses the scale actually reached. `before` is never zero because every accepted scale is
    // positive.
    const CGFloat ratio = applyZoomScale(view, scale) / before;
    // The content under the anchor scales about the content's origin; the offset follows it.
    moveContentTo(clamped(CGPointMake((offset.x + anchor.x) * ratio - anchor.x, (offset.y + anchor.y) * ratio - anchor.y)));
    zoomDidChange();
}

void UIScrollView::zoomToRect_animated(CGRect rect, bool animated)
{
    KVN_ASSERT_MAIN_THREAD();
    rect = CGRectStandardize(rect);
    if (CGRectIsNull(rect) || !finitePoint(rect.origin) || !std::isfinite(rect.size.width) || !std::isfinite(rect.size.height)) {
        UIKitLog("a rect to zoom to that is not finite was refused");
        return;
    }
    auto view = viewForZooming();
    if (!view)
        return;
    stopMotion();
    if (!animated)
        return zoomToRect(view, rect);
    auto keep = self();
    UIView::animateWithDuration_animations(kZoomAnimationDuration, [keep, view, rect] { keep->zoomToRect(view, rect); });
}

void UIScrollView::zoomToRect(const std::shared_ptr<UIView>& view, CGRect rect)
{
    const CGSize size = bounds().size;
    CGFloat scale = m_maximumZoomScale;
    // Bounds of 320×480 and a rect of 80×60 give 4 and 8, so 4 is used, capped by the maximum;
    // applyZoomScale applies the minimum.
    if (rect.size.width > 0)
        scale = std::min(scale, size.width / rect.size.width);
    if (rect.size.height > 0)
        scale = std::min(scale, size.height / rect.size.height);
    applyZoomScale(view, scale);
    // The rect's middle, now in content coordinates, goes to the middle of the bounds.
    CGPoint middle = view->convertPoint_toView(CGPointMake(CGRectGetMidX(rect), CGRectGetMidY(rect)), shared_from_this());
    moveContentTo(clamped(CGPointMake(middle.x - size.width / 2, middle.y - size.height / 2)));
    zoomDidChange();
}

bool UIScrollView::beginPinch(const std::shared_ptr<UITouch>& second)
{
    auto first = m_touch.lock();
    // There is no pinch for content touches, for the followed finger itself, or when the limits
    // leave no room to zoom.
    if (m_followingContentTouch || !first || first == second || m_maximumZoomScale <= m_minimumZoomScale)
        return false;
    auto view = viewForZooming();
    if (!view)
        return false;
    const double distance = std::hypot(second->windowLocation().x - first->windowLocation().x,
                                       second->windowLocation().y - first->windowLocation().y);
    // The start distance divides every later scale, so fingers under a point apart are refused.
    if (distance < 1)
        return false;
    auto keep = self();
    // A drag in progress ends without deceleration; otherwise the first finger stops being a tap.
    // m_tracking stays set.
    if (m_dragging) {
        m_dragging = false;
        if (auto d = delegate())
            d->scrollViewDidEndDragging_willDecelerate(keep, false);
    } else {
        touchDidStopBeingATap();
    }
    // Later scales are startScale·distance/startDistance: fingers starting 100 apart at scale 1
    // and moving to 150 apart give 1.5.
    m_pinch = Pinch{first, second, view, distance, m_zoomScale};
    if (auto d = delegate())
        d->scrollViewWillBeginZooming_withView(keep, view);
    return true;
}

void UIScrollView::followPinch()
{
    auto first = m_pinch->first.lock(), second = m_pinch->second.lock();
    auto view = m_pinch->view.lock();
    // If a finger or the zooming view has gone, the pinch ends.
    if (!first || !second || !view)
        return endPinch();
    // In the scroll view's own coordinates, which include the content offset, so the anchor
    // subtracts it.
    CGPoint a = convertPoint_fromView(first->windowLocation(), nullptr);
    CGPoint b = convertPoint_fromView(second->windowLocation(), nullptr);
    const double distance = std::hypot(b.x - a.x, b.y - a.y);
    // Between the fingers, from the visible area's top left.
    CGPoint anchor = CGPointMake((a.x + b.x) / 2 - contentOffset().x, (a.y + b.y) / 2 - contentOffset().y);
    zoomTo(view, m_pinch->startScale * distance / m_pinch->startDistance, anchor);
}

void UIScrollView::endPinch()
{
    // Copied before the reset destroys the stored pinch.
    auto pinch = *m_pinch;
    m_pinch.reset();
    // Neither remaining finger is followed as a scroll.
    stopTracking();
    // Whichever finger is still down neither scrolls nor taps until it lifts.
    auto first = pinch.first.lock(), second = pinch.second.lock();
    // If the first finger ended, the second is chosen without checking its phase.
    m_afterPinch = first && first->phase() != UITouchPhaseEnded && first->phase() != UITouchPhaseCancelled ? first : second;
    auto keep = self();
    if (auto d = delegate())
        d->scrollViewDidEndZooming_withView_atScale(keep, pinch.view.lock(), m_zoomScale);
}
