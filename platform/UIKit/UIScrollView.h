#pragma once
// A view that shows a window onto larger content: the content offset is the bounds' origin.
// A finger drags the content (after it moved 10 points, so a tap stays a tap); on release
// the content glides on with the finger's speed and comes to rest on the run loop's clock,
// snapping to whole pages when paging is on and springing back inside the content when it
// was dragged beyond an edge. Offsets stay within the content and its insets except while
// a bouncing drag pulls past them. The delegate hears of each step. A drag may start on
// content that keeps its touches (a button): once it begins, the content's touch is
// cancelled, unless canCancelContentTouches is off or touchesShouldCancelInContentView
// answers NO, in which case the content keeps the touch and nothing scrolls.
// The keyboard may go with a drag (keyboardDismissMode): at once when the drag begins, or,
// interactively, when the finger pulls down into the keyboard and lifts moving down.
// Zooming scales one view of the content (the delegate's viewForZoomingInScrollView) by its
// transform; the content size is that view's scaled frame, which starts at the content's
// origin. Two fingers on the scroll view pinch it within the zoom limits.
// Main thread only.
#include <memory>
#include <optional>

#include "Foundation/Badge.h"
#include "UIKit/UIEdgeInsets.h"
#include "UIKit/UIScrollViewDelegate.h"
#include "UIKit/UIView.h"

class NSTimer;
namespace kvn {
class ScrollContentTouchRecognizer;
}

enum UIScrollViewKeyboardDismissMode : long {
    UIScrollViewKeyboardDismissModeNone = 0,
    UIScrollViewKeyboardDismissModeOnDrag = 1,
    UIScrollViewKeyboardDismissModeInteractive = 2,
};

// Which part of the safe area a scroll view adds to its content inset.
enum UIScrollViewContentInsetAdjustmentBehavior : long {
    UIScrollViewContentInsetAdjustmentAutomatic = 0,
    UIScrollViewContentInsetAdjustmentScrollableAxes = 1,
    UIScrollViewContentInsetAdjustmentNever = 2,
    UIScrollViewContentInsetAdjustmentAlways = 3,
};

class UIScrollView : public UIView {
public:
    // Content beyond the bounds is scrolled out of sight, not drawn over what lies around.
    UIScrollView() { setClipsToBounds(true); }
    ~UIScrollView() override;

    CGSize contentSize() const { return m_contentSize; }
    // Negative or not finite sizes count as 0.
    void setContentSize(CGSize size);
    CGPoint contentOffset() const { return bounds().origin; }
    // Stops any glide or animation; an offset that is not finite is refused.
    void setContentOffset(CGPoint offset);
    void setContentOffset_animated(CGPoint offset, bool animated);
    // Scrolls the least that shows `rect` (content coordinates) in the part of the bounds
    // inside the adjusted content inset, within the content; a rect larger than that part
    // shows its top left.
    void scrollRectToVisible_animated(CGRect rect, bool animated);
    // Not finite insets count as 0.
    UIEdgeInsets contentInset() const { return m_contentInset; }
    void setContentInset(UIEdgeInsets inset);
    // The content inset with what the behaviour adds of the safe area. The safe area is empty
    // on our screens (the bars are layout guides that screens inset their content by
    // themselves), so every behaviour gives the content inset; the offsets' limits, visible
    // rects and scroll positions all count from this one.
    UIEdgeInsets adjustedContentInset() const { return m_contentInset; }
    UIScrollViewContentInsetAdjustmentBehavior contentInsetAdjustmentBehavior() const { return m_contentInsetAdjustmentBehavior; }
    void setContentInsetAdjustmentBehavior(UIScrollViewContentInsetAdjustmentBehavior behavior)
    {
        m_contentInsetAdjustmentBehavior = behavior;
    }
    UIEdgeInsets scrollIndicatorInsets() const { return m_scrollIndicatorInsets; }
    void setScrollIndicatorInsets(UIEdgeInsets insets) { m_scrollIndicatorInsets = insets; }

    bool isPagingEnabled() const { return m_pagingEnabled; }
    void setPagingEnabled(bool enabled) { m_pagingEnabled = enabled; }
    bool bounces() const { return m_bounces; }
    void setBounces(bool bounces) { m_bounces = bounces; }
    // With bounces on, a drag moves content that fits the bounds too, and springs back.
    bool alwaysBounceVertical() const { return m_alwaysBounceVertical; }
    void setAlwaysBounceVertical(bool bounce) { m_alwaysBounceVertical = bounce; }
    bool alwaysBounceHorizontal() const { return m_alwaysBounceHorizontal; }
    void setAlwaysBounceHorizontal(bool bounce) { m_alwaysBounceHorizontal = bounce; }
    bool isScrollEnabled() const { return m_scrollEnabled; }
    void setScrollEnabled(bool enabled) { m_scrollEnabled = enabled; }
    bool showsHorizontalScrollIndicator() const { return m_showsHorizontalScrollIndicator; }
    void setShowsHorizontalScrollIndicator(bool shows) { m_showsHorizontalScrollIndicator = shows; }
    bool showsVerticalScrollIndicator() const { return m_showsVerticalScrollIndicator; }
    void setShowsVerticalScrollIndicator(bool shows) { m_showsVerticalScrollIndicator = shows; }

    // Limits that are not finite or not positive are refused; the scale stays within them.
    CGFloat minimumZoomScale() const { return m_minimumZoomScale; }
    void setMinimumZoomScale(CGFloat scale);
    CGFloat maximumZoomScale() const { return m_maximumZoomScale; }
    void setMaximumZoomScale(CGFloat scale);
    // 1 while nothing is zoomed. Setting it without a view for zooming changes nothing. The
    // middle of the visible area keeps its place on the content.
    CGFloat zoomScale() const { return m_zoomScale; }
    void setZoomScale(CGFloat scale) { setZoomScale_animated(scale, false); }
    void setZoomScale_animated(CGFloat scale, bool animated);
    // Zooms so that `rect`, in the zooming view's own coordinates, fits the bounds as large as
    // it can (a side of no length does not limit it), within the zoom limits, and scrolls to
    // put the rect's middle in the middle of the bounds, as far as the content allows.
    // Without a view for zooming nothing changes; a rect that is not finite is refused.
    void zoomToRect_animated(CGRect rect, bool animated);
    bool isZooming() const { return m_pinch.has_value(); }

    UIScrollViewKeyboardDismissMode keyboardDismissMode() const { return m_keyboardDismissMode; }
    void setKeyboardDismissMode(UIScrollViewKeyboardDismissMode mode) { m_keyboardDismissMode = mode; }

    std::shared_ptr<UIScrollViewDelegate> delegate() const { return m_delegate.lock(); }
    void setDelegate(std::weak_ptr<UIScrollViewDelegate> delegate) { m_delegate = std::move(delegate); }

    bool canCancelContentTouches() const { return m_canCancelContentTouches; }
    void setCanCancelContentTouches(bool cancels) { m_canCancelContentTouches = cancels; }
    // Asked as a drag begins on `view`, which holds the touch. Every view gives its touch up
    // by default, controls too, so that a list of buttons still scrolls under the finger.
    virtual bool touchesShouldCancelInContentView(const std::shared_ptr<UIView>& view) { return true; }

    bool isTracking() const { return m_tracking; }
    bool isDragging() const { return m_dragging; }
    bool isDecelerating() const { return m_motion == Motion::Decelerating; }
    // Moving on its own, gliding after a drag or on its way to an offset asked with animation
    // (ours, not UIKit's: whoever waits for a screen to come to rest asks it).
    bool isMovingByItself() const { return m_motion != Motion::None; }

    // The offsets the content may rest at. When the content, its inset or the bounds change
    // while nothing moves it (no finger, glide, animation or pinch), an offset left outside
    // them is brought back to the nearest.
    CGPoint minimumContentOffset() const;
    CGPoint maximumContentOffset() const;

    void setBounds(CGRect bounds) override;

    void touchesBegan_withEvent(const UITouchSet& touches, const std::shared_ptr<UIEvent>& event) override;
    void touchesMoved_withEvent(const UITouchSet& touches, const std::shared_ptr<UIEvent>& event) override;
    void touchesEnded_withEvent(const UITouchSet& touches, const std::shared_ptr<UIEvent>& event) override;
    void touchesCancelled_withEvent(const UITouchSet& touches, const std::shared_ptr<UIEvent>& event) override;
    void didMoveToWindow() override;

    // A touch that the content keeps, followed on the scroll view's behalf. Began answers
    // whether the scroll view follows it.
    bool contentTouchBegan(kvn::Badge<kvn::ScrollContentTouchRecognizer>, const std::shared_ptr<UITouch>& touch);
    void contentTouchMoved(kvn::Badge<kvn::ScrollContentTouchRecognizer>, const std::shared_ptr<UITouch>& touch);
    void contentTouchEnded(kvn::Badge<kvn::ScrollContentTouchRecognizer>, const std::shared_ptr<UITouch>& touch);
    void contentTouchCancelled(kvn::Badge<kvn::ScrollContentTouchRecognizer>, const std::shared_ptr<UITouch>& touch);

protected:
    // The view zooming scales: the delegate's; a subclass may keep one of its own.
    virtual std::shared_ptr<UIView> viewForZooming();
    // Sent after every change of the offset (before the delegate hears of it).
    virtual void contentOffsetDidChange() {}
    // Sent when the adjusted content inset changed (before the delegate hears of it).
    virtual void adjustedContentInsetDidChange() {}
    // A touch that went down and up without dragging; subclasses take it as a tap.
    virtual void touchDidTap(const std::shared_ptr<UITouch>& touch) {}
    virtual void touchDidBegin(const std::shared_ptr<UITouch>& touch) {}
    // The touch of touchDidBegin turned into a drag or was cancelled.
    virtual void touchDidStopBeingATap() {}

private:
    enum class Motion { None, Decelerating, Animating };

    std::shared_ptr<UIScrollView> self();
    void moveContentTo(CGPoint offset);
    CGPoint clamped(CGPoint offset) const;
    void keepOffsetWithinContent();
    bool scrollsHorizontally() const;
    bool scrollsVertically() const;
    // The followed touch when it is among `touches`.
    std::shared_ptr<UITouch> trackedTouchIn(const UITouchSet& touches) const;
    bool beginFollowing(const std::shared_ptr<UITouch>& touch);
    void followMove(const std::shared_ptr<UITouch>& touch);
    void finishFollowing(const std::shared_ptr<UITouch>& touch);
    void cancelFollowing();
    void stopTracking();
    void endDrag(CGPoint fingerVelocity);
    // The window's first responder gives the keyboard up (its delegate may keep it).
    void dismissKeyboard();
    // Scales the zooming view to `scale` (within the limits) keeping the content under
    // `anchor` (a point of the visible area, from its top left) where it is.
    void zoomTo(const std::shared_ptr<UIView>& view, CGFloat scale, CGPoint anchor);
    void zoomToRect(const std::shared_ptr<UIView>& view, CGRect rect);
    // Scales the zooming view to `scale` held within the limits, its frame at the content's
    // origin, and takes its frame's size as the content's; answers the scale reached.
    CGFloat applyZoomScale(const std::shared_ptr<UIView>& view, CGFloat scale);
    void zoomDidChange();
    // A second finger down on the scroll view while one is followed starts a pinch.
    bool beginPinch(const std::shared_ptr<UITouch>& second);
    void followPinch();
    void endPinch();
    CGPoint restingTarget(CGPoint contentVelocity) const;
    void startMotion(Motion motion, CGPoint target, double timeConstant);
    void stepMotion();
    void stopMotion();

    CGSize m_contentSize = CGSizeZero;
    UIEdgeInsets m_contentInset;
    UIEdgeInsets m_scrollIndicatorInsets;
    UIScrollViewContentInsetAdjustmentBehavior m_contentInsetAdjustmentBehavior = UIScrollViewContentInsetAdjustmentAutomatic;
    bool m_pagingEnabled = false;
    bool m_bounces = true;
    bool m_alwaysBounceVertical = false;
    bool m_alwaysBounceHorizontal = false;
    bool m_scrollEnabled = true;
    bool m_showsHorizontalScrollIndicator = true;
    bool m_showsVerticalScrollIndicator = true;
    bool m_canCancelContentTouches = true;
    CGFloat m_minimumZoomScale = 1;
    CGFloat m_maximumZoomScale = 1;
    CGFloat m_zoomScale = 1;
    struct Pinch {
        std::weak_ptr<UITouch> first, second;
        std::weak_ptr<UIView> view;
        double startDistance = 0;
        CGFloat startScale = 1;
    };
    std::optional<Pinch> m_pinch;
    // The finger left down when the other of a pinch lifted: it neither scrolls nor taps.
    std::weak_ptr<UITouch> m_afterPinch;
    UIScrollViewKeyboardDismissMode m_keyboardDismissMode = UIScrollViewKeyboardDismissModeNone;
    // An interactive dismissal: the dragging finger reached into the keyboard.
    bool m_fingerInKeyboard = false;
    std::weak_ptr<UIScrollViewDelegate> m_delegate;
    std::shared_ptr<kvn::ScrollContentTouchRecognizer> m_contentTouchRecognizer;

    // The touch being followed, in window coordinates.
    std::weak_ptr<UITouch> m_touch;
    bool m_tracking = false;
    // The followed touch belongs to content that keeps it; it comes through the recogniser.
    bool m_followingContentTouch = false;
    bool m_dragging = false;
    CGPoint m_touchStart = CGPointZero;
    CGPoint m_offsetAtStart = CGPointZero;
    CGPoint m_lastPoint = CGPointZero;
    double m_lastTime = 0;
    CGPoint m_fingerVelocity = CGPointZero; // points per second

    Motion m_motion = Motion::None;
    CGPoint m_motionFrom = CGPointZero;
    CGPoint m_motionTarget = CGPointZero;
    double m_motionStart = 0;
    double m_motionTimeConstant = 0;
    std::shared_ptr<NSTimer> m_timer;
};
