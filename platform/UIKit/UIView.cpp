/*
 * Keeps a view's geometry as a center, bounds and transform, and derives its frame and every
 * coordinate conversion from them. It maintains the subview tree, sending the move, window,
 * first-responder, layout and tint hooks in a fixed order. It walks that tree for hit-testing,
 * responder changes, tint inheritance and layout passes, and draws it into a graphics context
 * through drawTree and drawInSuperview. Animatable setters report each change to the shared view
 * animator, and drawing reads presentation values back from it. recordTree walks the tree as
 * drawing does to fill the per-view records of a window's picture, so it must place and fade views
 * exactly as drawTree does.
 */
#include "UIKit/UIView.h"

#include <algorithm>
#include <cmath>

#include "Foundation/Dispatch.h"
#include "Foundation/MainThreadChecker.h"
#include "Foundation/NSTimer.h"
#include "UIKit/CALayer.h"
#include "UIKit/LayerRenderer.h"
#include "UIKit/LayoutCycle.h"
#include "UIKit/LayoutEngine.h"
#include "UIKit/SoftwareKeyboard.h"
#include "UIKit/UIColor.h"
#include "UIKit/UIGestureRecognizer.h"
#include "UIKit/UIGraphics.h"
#include "UIKit/UIKitLog.h"
#include "UIKit/UITapGestureRecognizer.h"
#include "UIKit/UITouch.h"
#include "UIKit/UIViewController.h"
#include "UIKit/UIWindow.h"
#include "UIKit/ViewAnimator.h"
#include "UIKit/WindowPicture.h"

namespace {

// The platform's default tint (a blue), shown by views whose chain sets none.
std::shared_ptr<UIColor> systemTintColor()
{
    // Built once on first call, so every view without a tint of its own shares this very object;
    // this matters because tint changes are detected by comparing pointers.
    static const auto color = UIColor::colorWithRed_green_blue_alpha(0.0, 122.0 / 255.0, 1.0, 1.0);
    return color;
}

} // namespace

namespace {

// These overloads flatten geometry and colours into plain number vectors, the form the animator
// takes and returns. Readers index them by position, e.g. a rect as x, y, width, height.
std::vector<double> values(CGPoint p) { return {p.x, p.y}; }
std::vector<double> values(CGRect r) { return {r.origin.x, r.origin.y, r.size.width, r.size.height}; }
std::vector<double> values(const CGAffineTransform& t) { return {t.a, t.b, t.c, t.d, t.tx, t.ty}; }
std::vector<double> values(const std::shared_ptr<UIColor>& color)
{
    // A missing colour flattens to four zeros, so it compares and animates like fully transparent
    // black.
    if (!color)
        return {0, 0, 0, 0};
    return {color->red(), color->green(), color->blue(), color->alpha()};
}

bool finiteTransform(const CGAffineTransform& t)
{
    // Any NaN or infinite entry among the six makes the transform non-finite.
    for (double v : values(t))
        if (!std::isfinite(v))
            return false;
    return true;
}

} // namespace

namespace {

uint64_t nextDrawingSerial()
{
    // Pre-incremented from zero, so the first view gets 1 and each later view a new value;
    // recordTree uses it as the key of the view's record.
    static uint64_t serial = 0;
    return ++serial;
}

} // namespace

// The layer is created with the view and told which view owns it.
UIView::UIView() : m_layer(std::make_shared<CALayer>()), m_drawingSerial(nextDrawingSerial()) { m_layer->attachToView({}, this); }

UIView::~UIView()
{
    // Detached with nullptr so the layer no longer points back at a view being destroyed.
    m_layer->attachToView({}, nullptr);
    // Drops whatever the animator still holds for this view, since its entries are keyed by the
    // view.
    kvn::ViewAnimator::shared().removeAnimations(*this);
}

void UIView::initWithFrame(CGRect frame)
{
    KVN_ASSERT_MAIN_THREAD();
    setFrame(frame);
}

// With a transform, the frame is the box around the transformed bounds, with the bounds centred on
// the origin and then moved to the center. For example, a 100x50 view rotated a quarter turn has a
// 50x100 frame around its center.
CGRect UIView::frame() const
{
    CGRect box = layoutFrame();
    if (CGAffineTransformIsIdentity(m_transform))
        return box;
    CGRect around = CGRectApplyAffineTransform(
        CGRectMake(-m_bounds.size.width / 2, -m_bounds.size.height / 2, m_bounds.size.width, m_bounds.size.height), m_transform);
    around.origin.x += m_center.x;
    around.origin.y += m_center.y;
    return around;
}

void UIView::setFrame(CGRect frame)
{
    KVN_ASSERT_MAIN_THREAD();
    if (CGAffineTransformIsIdentity(m_transform))
        return setLayoutFrame(frame);
    // The size the transform's scale turns into the frame's; a rotation keeps the size.
    CGRect bounds = m_bounds;
    // Only a pure scale with nonzero factors is undone: a frame 200 wide under a = 2 gives bounds
    // 100 wide. Under a rotation or shear the bounds size stays and only the center moves.
    if (m_transform.b == 0 && m_transform.c == 0 && m_transform.a != 0 && m_transform.d != 0)
        bounds.size = CGSizeMake(frame.size.width / std::fabs(m_transform.a), frame.size.height / std::fabs(m_transform.d));
    setBounds(bounds);
    setCenter(CGPointMake(CGRectGetMidX(frame), CGRectGetMidY(frame)));
}

CGRect UIView::layoutFrame() const
{
    // Ignores the transform: this is the box the bounds size covers around the center.
    return CGRectMake(m_center.x - m_bounds.size.width / 2, m_center.y - m_bounds.size.height / 2, m_bounds.size.width,
                      m_bounds.size.height);
}

void UIView::setLayoutFrame(CGRect frame)
{
    KVN_ASSERT_MAIN_THREAD();
    // Only the size is taken from the frame; the bounds origin, which offsets the content, is
    // kept.
    setBounds(CGRectMake(m_bounds.origin.x, m_bounds.origin.y, frame.size.width, frame.size.height));
    setCenter(CGPointMake(frame.origin.x + frame.size.width / 2, frame.origin.y + frame.size.height / 2));
}

void UIView::setBounds(CGRect bounds)
{
    KVN_ASSERT_MAIN_THREAD();
    // Only a change of size needs a new layout, since an origin change just shifts the content;
    // any change is still reported to the animator and the layout cycle.
    if (bounds.size != m_bounds.size)
        setNeedsLayout();
    if (bounds != m_bounds) {
        noteAnimatedChange(BoundsKey, values(m_bounds), values(bounds));
        kvn::LayoutCycle::noteLayoutChange();
    }
    // Stored after noteAnimatedChange, so the animator is given the old value taken from m_bounds.
    m_bounds = bounds;
}

void UIView::setCenter(CGPoint center)
{
    KVN_ASSERT_MAIN_THREAD();
    if (center != m_center) {
        noteAnimatedChange(CenterKey, values(m_center), values(center));
        kvn::LayoutCycle::noteLayoutChange();
    }
    m_center = center;
}

void UIView::setTransform(CGAffineTransform transform)
{
    KVN_ASSERT_MAIN_THREAD();
    // A refused transform leaves the current one in place, keeping NaN out of the frame,
    // hit-testing and drawing.
    if (!finiteTransform(transform)) {
        UIKitLog("a transform that is not finite was refused");
        return;
    }
    if (transform != m_transform)
        noteAnimatedChange(TransformKey, values(m_transform), values(transform));
    m_transform = transform;
}

void UIView::noteAnimatedChange(int key, const std::vector<double>& before, const std::vector<double>& to)
{
    // Every animatable setter calls this before storing its new value, with both values flattened.
    kvn::ViewAnimator::shared().propertyWillChange(*this, key, before, to);
}

std::vector<double> UIView::presentationValue(int key, const std::vector<double>& model) const
{
    return kvn::ViewAnimator::shared().presentation(*this, key, model);
}

bool UIView::isAnimatingWithoutUserInteraction() const { return kvn::ViewAnimator::shared().blocksInteraction(*this); }

CGPoint UIView::toSuperview(CGPoint point) const
{
    // Moves the bounds centre to the origin, applies the transform, then adds the center. With
    // bounds (0,0,100,50), center (200,100) and no transform, (0,0) becomes (-50,-25) and then
    // (150,75).
    CGPoint local =
        CGPointMake(point.x - m_bounds.origin.x - m_bounds.size.width / 2, point.y - m_bounds.origin.y - m_bounds.size.height / 2);
    CGPoint moved = CGPointApplyAffineTransform(local, m_transform);
    return CGPointMake(moved.x + m_center.x, moved.y + m_center.y);
}

CGPoint UIView::fromSuperview(CGPoint point) const
{
    // The reverse of toSuperview in the reverse order: subtract the center, apply the inverted
    // transform, then add the bounds centre.
    CGPoint local =
        CGPointApplyAffineTransform(CGPointMake(point.x - m_center.x, point.y - m_center.y), CGAffineTransformInvert(m_transform));
    return CGPointMake(local.x + m_bounds.origin.x + m_bounds.size.width / 2, local.y + m_bounds.origin.y + m_bounds.size.height / 2);
}

std::shared_ptr<UIWindow> UIView::window() const
{
    const UIView* root = this;
    // Climbs to the root. A root that is a plain view asks itself again and gets nullptr through
    // the root == this case.
    while (auto parent = root->m_superview.lock())
        root = parent.get();
    if (root == this)
        return nullptr; // a window answers for itself (UIWindow::window)
    return root->window();
}

// Views without a superview measure in their own bounds: the root of a tree is the common
// frame of reference.
CGPoint UIView::convertPoint_toView(CGPoint point, const std::shared_ptr<UIView>& view) const
{
    // Climbs to this view's root, converting at each level, and then lets the other view convert
    // down from its own root. The result means something only when both views share a root.
    for (const UIView* v = this; v->superview(); v = v->superview().get())
        point = v->toSuperview(point);
    return view ? view->convertPoint_fromView(point, nullptr) : point;
}

CGPoint UIView::convertPoint_fromView(CGPoint point, const std::shared_ptr<UIView>& view) const
{
    if (view)
        point = view->convertPoint_toView(point, nullptr);
    // Collects the views from this one up to, but not including, the root, then applies
    // fromSuperview from the top down, the reverse of convertPoint_toView.
    std::vector<const UIView*> chain;
    for (const UIView* v = this; v->superview(); v = v->superview().get())
        chain.push_back(v);
    for (auto it = chain.rbegin(); it != chain.rend(); ++it)
        point = (*it)->fromSuperview(point);
    return point;
}

CGRect UIView::convertRect_toView(CGRect rect, const std::shared_ptr<UIView>& view) const
{
    // Each corner of the standardized rect goes through convertPoint_toView, so negative widths or
    // heights are handled before mapping.
    return kvn::boxAroundMappedCorners(CGRectStandardize(rect), [&](CGPoint p) { return convertPoint_toView(p, view); });
}

CGRect UIView::convertRect_fromView(CGRect rect, const std::shared_ptr<UIView>& view) const
{
    return kvn::boxAroundMappedCorners(CGRectStandardize(rect), [&](CGPoint p) { return convertPoint_fromView(p, view); });
}

std::shared_ptr<UIResponder> UIView::nextResponder() const
{
    // A view's controller comes before its superview in the responder chain.
    if (auto controller = m_viewController.lock())
        return controller;
    return m_superview.lock();
}

std::shared_ptr<UIView> UIView::hitTest_withEvent(CGPoint point, const std::shared_ptr<UIEvent>& event)
{
    KVN_ASSERT_MAIN_THREAD();
    // When the view is hidden, nearly invisible (alpha below 0.01), disabled, held by an animation
    // or missed, neither it nor any subview is hit. A subview drawn outside its superview's bounds
    // therefore cannot be touched there.
    if (m_hidden || !m_userInteractionEnabled || m_alpha < 0.01 || isAnimatingWithoutUserInteraction() ||
        !pointInside_withEvent(point, event))
        return nullptr;
    // The copy keeps iteration valid if a nested hit test changes the list; reverse order tries
    // the frontmost (last) subview first.
    auto subviews = m_subviews;
    for (auto it = subviews.rbegin(); it != subviews.rend(); ++it) {
        const auto& subview = *it;
        // A view squashed flat by its transform covers no area, so nothing can touch it.
        const CGAffineTransform& t = subview->m_transform;
        // A zero determinant, for example a scale of 0 on one axis, means there is no area to hit.
        if (std::abs(t.a * t.d - t.b * t.c) < 1e-12)
            continue;
        // Through the subview's transform, so a rotated or scaled view is hit where it is drawn.
        CGPoint inSubview = subview->fromSuperview(point);
        if (auto hit = subview->hitTest_withEvent(inSubview, event))
            return hit;
    }
    // No subview claimed the point, so this view does.
    return shared_from_this();
}

// With bounds (0,0,100,50), x = 100 is already outside.
bool UIView::pointInside_withEvent(CGPoint point, const std::shared_ptr<UIEvent>&) const
{
    // Half-open, so that two views side by side never both claim their common edge.
    return point.x >= m_bounds.origin.x && point.y >= m_bounds.origin.y && point.x < m_bounds.origin.x + m_bounds.size.width &&
        point.y < m_bounds.origin.y + m_bounds.size.height;
}

bool UIView::becomeFirstResponder()
{
    KVN_ASSERT_MAIN_THREAD();
    auto self = shared_from_this();
    auto window = this->window();
    // Fails without a window or when this view cannot become first responder; it succeeds at once
    // if it already is one.
    if (!window || !canBecomeFirstResponder())
        return false;
    auto current = window->firstResponder();
    if (current == self)
        return true;
    // Held until the method returns, spanning both the resign of the old responder and the setting
    // of the new one.
    kvn::SoftwareKeyboard::ResponderChange change;
    // A current responder that refuses to resign keeps its place, and this call fails.
    if (current && !current->resignFirstResponder())
        return false;
    window->setFirstResponder({}, self);
    return true;
}

bool UIView::resignFirstResponder()
{
    KVN_ASSERT_MAIN_THREAD();
    auto window = this->window();
    // A view that isn't first responder, or has no window, has nothing to give up, so this reports
    // success.
    if (!window || window->firstResponder().get() != this)
        return true;
    // endEditing(true) sets the window's forcing flag, which overrides a view that won't resign.
    if (!canResignFirstResponder() && !window->isForcingResign())
        return false;
    kvn::SoftwareKeyboard::ResponderChange change;
    window->setFirstResponder({}, nullptr);
    return true;
}

bool UIView::isFirstResponder() const
{
    auto window = this->window();
    return window && window->firstResponder().get() == this;
}

// Acts only when the first responder is this view or inside it; otherwise it returns true. It
// returns whether the first responder really changed, not just what resign reported.
bool UIView::endEditing(bool force)
{
    KVN_ASSERT_MAIN_THREAD();
    auto window = this->window();
    if (!window)
        return true;
    auto responder = window->firstResponder();
    if (!responder || !responder->isDescendantOfView(shared_from_this()))
        return true;
    // The old flag is saved and restored, so a nested call can't clear an outer forced resign.
    bool wasForcing = window->isForcingResign();
    window->setForcingResign({}, wasForcing || force);
    bool resigned = responder->resignFirstResponder();
    window->setForcingResign({}, wasForcing);
    return resigned && window->firstResponder() != responder;
}

// Forced, so a view that refuses to resign cannot stay first responder once it leaves its window.
void UIView::resignFirstResponderBeforeLeaving()
{
    if (window())
        endEditing(true);
}

void UIView::addGestureRecognizer(const std::shared_ptr<UIGestureRecognizer>& recognizer)
{
    KVN_ASSERT_MAIN_THREAD();
    if (!recognizer)
        return;
    // A recognizer belongs to one view at a time. Adding it elsewhere first removes it from its
    // owner, and adding it to the same view again does nothing, so there are no duplicates.
    if (auto owner = recognizer->view()) {
        if (owner.get() == this)
            return;
        owner->removeGestureRecognizer(recognizer);
    }
    m_gestureRecognizers.push_back(recognizer);
    recognizer->setView({}, weak_from_this());
}

void UIView::removeGestureRecognizer(const std::shared_ptr<UIGestureRecognizer>& recognizer)
{
    KVN_ASSERT_MAIN_THREAD();
    // A recognizer this view doesn't hold is ignored.
    auto it = std::find(m_gestureRecognizers.begin(), m_gestureRecognizers.end(), recognizer);
    if (it == m_gestureRecognizers.end())
        return;
    m_gestureRecognizers.erase(it);
    recognizer->setView({}, {});
}

bool UIView::isDescendantOfView(const std::shared_ptr<UIView>& view) const
{
    if (!view)
        return false;
    // The view counts as its own descendant, which is what lets insertSubviewAt refuse to add a
    // view to itself.
    for (const UIView* v = this; v;) {
        if (v == view.get())
            return true;
        auto parent = v->m_superview.lock();
        v = parent.get();
    }
    return false;
}

std::shared_ptr<UIView> UIView::viewWithTag(long tag)
{
    // Searches depth-first, this view before its subviews and subviews from back to front; the
    // first match wins.
    if (m_tag == tag)
        return shared_from_this();
    for (const auto& subview : m_subviews)
        if (auto found = subview->viewWithTag(tag))
            return found;
    return nullptr;
}

void UIView::addSubview(const std::shared_ptr<UIView>& view)
{
    KVN_ASSERT_MAIN_THREAD();
    // Adding a current subview again moves it to the front rather than inserting it twice.
    if (view && view->superview().get() == this) {
        bringSubviewToFront(view);
        return;
    }
    insertSubviewAt(view, m_subviews.size());
}

void UIView::insertSubview_atIndex(const std::shared_ptr<UIView>& view, long index)
{
    KVN_ASSERT_MAIN_THREAD();
    // A negative index becomes 0; an index past the end is clamped in insertSubviewAt.
    insertSubviewAt(view, index < 0 ? 0 : static_cast<size_t>(index));
}

void UIView::insertSubview_belowSubview(const std::shared_ptr<UIView>& view, const std::shared_ptr<UIView>& sibling)
{
    KVN_ASSERT_MAIN_THREAD();
    if (view == sibling)
        return;
    // The view is taken out first so the sibling's index is found without it; insertSubviewAt then
    // treats the insert as a reorder, since the superview is still this view.
    if (view && view->superview().get() == this)
        std::erase(m_subviews, view);
    auto it = std::find(m_subviews.begin(), m_subviews.end(), sibling);
    // If the sibling isn't a subview, the view goes to the front (the end of the list).
    insertSubviewAt(view, it == m_subviews.end() ? m_subviews.size() : static_cast<size_t>(it - m_subviews.begin()));
}

void UIView::insertSubview_aboveSubview(const std::shared_ptr<UIView>& view, const std::shared_ptr<UIView>& sibling)
{
    KVN_ASSERT_MAIN_THREAD();
    if (view == sibling)
        return;
    if (view && view->superview().get() == this)
        std::erase(m_subviews, view);
    auto it = std::find(m_subviews.begin(), m_subviews.end(), sibling);
    insertSubviewAt(view, it == m_subviews.end() ? m_subviews.size() : static_cast<size_t>(it - m_subviews.begin()) + 1);
}

void UIView::bringSubviewToFront(const std::shared_ptr<UIView>& view)
{
    KVN_ASSERT_MAIN_THREAD();
    auto it = std::find(m_subviews.begin(), m_subviews.end(), view);
    if (it == m_subviews.end())
        return;
    // Moves the found view to the end and keeps the others in order: [A,B,C] with B gives [A,C,B].
    std::rotate(it, it + 1, m_subviews.end());
}

void UIView::sendSubviewToBack(const std::shared_ptr<UIView>& view)
{
    KVN_ASSERT_MAIN_THREAD();
    auto it = std::find(m_subviews.begin(), m_subviews.end(), view);
    if (it == m_subviews.end())
        return;
    // Moves the found view to the start: [A,B,C] with C gives [C,A,B].
    std::rotate(m_subviews.begin(), it, it + 1);
}

void UIView::insertSubviewAt(const std::shared_ptr<UIView>& view, size_t index)
{
    if (!view)
        return;
    auto self = shared_from_this();
    // Adding a view to itself or below itself would make a cycle in the tree.
    if (isDescendantOfView(view)) {
        UIKitLog("cannot add a view to itself or to one of its descendants; ignored");
        return;
    }
    auto oldSuperview = view->superview();
    if (oldSuperview == self) {
        // Reordering within this view: no tree hooks.
        std::erase(m_subviews, view);
        m_subviews.insert(m_subviews.begin() + static_cast<long>(std::min(index, m_subviews.size())), view);
        return;
    }
    // The view resigns while it is still in its old tree, so endEditing can find it as the
    // window's responder.
    if (view->window() != window())
        view->resignFirstResponderBeforeLeaving();
    // Window, tint and tint mode are recorded before the move so they can be compared afterwards.
    auto oldWindow = view->window();
    auto oldTint = view->undimmedTintColor();
    auto oldMode = view->tintAdjustmentMode();
    // The order matters: willMoveToSuperview sees the old tree, the layout engine is told before
    // the view leaves its old list, and m_superview is set before didMoveToSuperview so the hook
    // sees the new parent.
    view->willMoveToSuperview(self);
    if (oldSuperview) {
        Layout::Engine::viewWillLeaveSuperview(*view);
        std::erase(oldSuperview->m_subviews, view);
    }
    m_subviews.insert(m_subviews.begin() + static_cast<long>(std::min(index, m_subviews.size())), view);
    view->m_superview = self;
    view->didMoveToSuperview();
    auto newWindow = window();
    // The window hooks run only if the window really changed, and they recurse through the whole
    // moved subtree.
    if (oldWindow != newWindow)
        view->notifyWindowChange(oldWindow, newWindow);
    view->tintMayHaveChanged(oldTint, oldMode);
    // This view relays out because it gained a subview.
    setNeedsLayout();
}

void UIView::removeFromSuperview()
{
    KVN_ASSERT_MAIN_THREAD();
    auto superview = m_superview.lock();
    if (!superview)
        return;
    auto self = shared_from_this(); // the superview may hold the last reference
    resignFirstResponderBeforeLeaving();
    if (m_superview.lock() != superview)
        return; // the resign moved this view itself
    auto oldWindow = window();
    auto oldTint = undimmedTintColor();
    auto oldMode = tintAdjustmentMode();
    // The same hook order as insertSubviewAt, with nullptr as the new superview.
    willMoveToSuperview(nullptr);
    Layout::Engine::viewWillLeaveSuperview(*this);
    std::erase(superview->m_subviews, self);
    m_superview.reset();
    didMoveToSuperview();
    // A view that had no window sends no window notification.
    if (oldWindow)
        notifyWindowChange(oldWindow, nullptr);
    tintMayHaveChanged(oldTint, oldMode);
    // The former superview relays out because it lost a subview.
    superview->setNeedsLayout();
}

void UIView::notifyWindowChange(const std::shared_ptr<UIWindow>& oldWindow, const std::shared_ptr<UIWindow>& newWindow)
{
    auto self = shared_from_this();
    // Leaving every window drops the animations of this view and, through the recursion, of each
    // view below it.
    if (oldWindow && !newWindow)
        kvn::ViewAnimator::shared().removeAnimations(*this);
    if (auto controller = m_viewController.lock())
        controller->viewMovedToWindow({}, newWindow != nullptr);
    didMoveToWindow();
    // The copy keeps iteration valid if a hook changes the subviews; every descendant receives the
    // same old and new window.
    auto subviews = m_subviews;
    for (const auto& subview : subviews)
        subview->notifyWindowChange(oldWindow, newWindow);
}

void UIView::setBackgroundColor(std::shared_ptr<UIColor> color)
{
    KVN_ASSERT_MAIN_THREAD();
    // Compared by components, so a different object with the same colour is no change; null counts
    // as transparent black.
    if (values(color) != values(m_backgroundColor))
        noteAnimatedChange(BackgroundColorKey, values(m_backgroundColor), values(color));
    m_backgroundColor = std::move(color);
}

// Clipping lives only on the layer; the view keeps no copy of it.
bool UIView::clipsToBounds() const { return m_layer->masksToBounds(); }

void UIView::setClipsToBounds(bool clips) { m_layer->setMasksToBounds(clips); }

void UIView::setContentMode(UIViewContentMode mode)
{
    // Only a real change asks for a redraw.
    if (mode == m_contentMode)
        return;
    m_contentMode = mode;
    setNeedsDisplay();
}

std::shared_ptr<UIColor> UIView::undimmedTintColor() const
{
    // The nearest view with its own tint wins, starting with this one; otherwise the system tint
    // is used.
    for (const UIView* v = this; v;) {
        if (v->m_tintColor)
            return v->m_tintColor;
        auto parent = v->m_superview.lock();
        v = parent.get();
    }
    return systemTintColor();
}

std::shared_ptr<UIColor> UIView::dimmedTintColor(const std::shared_ptr<UIColor>& color)
{
    CGFloat r = 0, g = 0, b = 0, a = 1;
    // Null, or a colour that cannot give RGBA components, becomes grey; pure red (1,0,0) turns
    // into white 0.299.
    if (!color || !color->getRed_green_blue_alpha(&r, &g, &b, &a))
        return UIColor::grayColor();
    // Rec. 601 luma: the grey a person sees the colour's lightness as.
    return UIColor::colorWithWhite_alpha(0.299 * r + 0.587 * g + 0.114 * b, a);
}

std::shared_ptr<UIColor> UIView::tintColor() const
{
    auto tint = undimmedTintColor();
    return tintAdjustmentMode() == UIViewTintAdjustmentModeDimmed ? dimmedTintColor(tint) : tint;
}

void UIView::setTintColor(std::shared_ptr<UIColor> color)
{
    KVN_ASSERT_MAIN_THREAD();
    // The effective tint is compared by pointer before and after. Setting the same object does
    // nothing, while a new object with equal components still spreads.
    auto before = undimmedTintColor();
    m_tintColor = std::move(color);
    if (undimmedTintColor() != before)
        propagateTintChange();
}

void UIView::tintMayHaveChanged(const std::shared_ptr<UIColor>& oldTint, UIViewTintAdjustmentMode oldMode)
{
    // A view that moves into (or out of) a dimmed tree shows the dimming as one set there would.
    if (undimmedTintColor() != oldTint)
        propagateTintChange();
    else if (tintAdjustmentMode() != oldMode)
        propagateTintAdjustmentChange();
}

void UIView::propagateTintChange()
{
    // Keeps this view alive through tintColorDidChange, which may remove it from its superview.
    auto self = shared_from_this();
    // What the view draws in its tint is stale.
    setNeedsDisplay();
    tintColorDidChange();
    auto subviews = m_subviews;
    // A subview with its own tint, and everything below it, is unaffected.
    for (const auto& subview : subviews)
        if (!subview->m_tintColor)
            subview->propagateTintChange();
}

UIViewTintAdjustmentMode UIView::tintAdjustmentMode() const
{
    for (const UIView* v = this; v;) {
        // Automatic defers to the superview; a chain that is automatic all the way up counts as
        // normal.
        if (v->m_tintAdjustmentMode != UIViewTintAdjustmentModeAutomatic)
            return v->m_tintAdjustmentMode;
        auto parent = v->m_superview.lock();
        v = parent.get();
    }
    return UIViewTintAdjustmentModeNormal;
}

void UIView::setTintAdjustmentMode(UIViewTintAdjustmentMode mode)
{
    KVN_ASSERT_MAIN_THREAD();
    auto before = tintAdjustmentMode();
    m_tintAdjustmentMode = mode;
    if (tintAdjustmentMode() != before)
        propagateTintAdjustmentChange();
}

void UIView::propagateTintAdjustmentChange()
{
    auto self = shared_from_this();
    setNeedsDisplay();
    tintColorDidChange();
    auto subviews = m_subviews;
    for (const auto& subview : subviews)
        if (subview->m_tintAdjustmentMode == UIViewTintAdjustmentModeAutomatic)
            subview->propagateTintAdjustmentChange();
}

void UIView::setHidden(bool hidden)
{
    KVN_ASSERT_MAIN_THREAD();
    // Not animated and marks nothing; drawing and hit-testing read the flag directly.
    m_hidden = hidden;
}

void UIView::setAlpha(double alpha)
{
    KVN_ASSERT_MAIN_THREAD();
    // NaN becomes fully opaque, and other values are clamped: 1.5 becomes 1 and -0.2 becomes 0.
    alpha = std::isnan(alpha) ? 1.0 : std::clamp(alpha, 0.0, 1.0);
    if (alpha != m_alpha)
        noteAnimatedChange(AlphaKey, {m_alpha}, {alpha});
    m_alpha = alpha;
}

void UIView::layoutSubviews()
{
    // Placement is left to the layout engine; overrides such as the toolbar call this first and
    // then set their own frames.
    Layout::Engine::placeSubviews(*this);
}

void UIView::setNeedsLayout()
{
    KVN_ASSERT_MAIN_THREAD();
    m_needsLayout = true;
    kvn::LayoutCycle::noteLayoutChange();
}

void UIView::layoutIfNeeded()
{
    KVN_ASSERT_MAIN_THREAD();
    auto self = shared_from_this();
    // When runLayoutPass returns true, nothing more is done here, neither for this view nor for
    // its subviews.
    if (Layout::Engine::runLayoutPass(*this))
        return;
    if (m_needsLayout) {
        // Cleared before layoutSubviews, so a setNeedsLayout during it is kept for another pass
        // instead of being lost.
        m_needsLayout = false;
        auto controller = m_viewController.lock();
        if (controller)
            controller->viewWillLayoutSubviews();
        layoutSubviews();
        if (controller)
            controller->viewDidLayoutSubviews();
    }
    // Parents lay out before their children, so children lay out at the sizes their parent just
    // gave them.
    auto subviews = m_subviews;
    for (const auto& subview : subviews)
        subview->layoutIfNeeded();
}

void UIView::animateWithDuration_animations(double duration, std::function<void()> animations)
{
    // No delay, no options and no completion.
    animateWithDuration_delay_options_animations_completion(duration, 0, 0, std::move(animations), nullptr);
}

void UIView::animateWithDuration_animations_completion(double duration, std::function<void()> animations,
                                                       std::function<void(bool finished)> completion)
{
    animateWithDuration_delay_options_animations_completion(duration, 0, 0, std::move(animations), std::move(completion));
}

void UIView::animateWithDuration_delay_options_animations_completion(double duration, double delay, UIViewAnimationOptions options,
                                                                     std::function<void()> animations,
                                                                     std::function<void(bool finished)> completion)
{
    kvn::ViewAnimator::shared().animate(duration, delay, options, animations, std::move(completion));
}

bool UIView::drawViewHierarchyInRect_afterScreenUpdates(CGRect rect, bool afterUpdates)
{
    KVN_ASSERT_MAIN_THREAD();
    auto context = UIGraphicsGetCurrentContext();
    // Without a current context nothing is drawn and false is returned.
    if (!context)
        return false;
    auto self = shared_from_this();
    // Pending layout runs first so the picture shows the current geometry.
    layoutIfNeeded();
    CGContextSaveGState(context);
    CGContextTranslateCTM(context, rect.origin.x, rect.origin.y);
    // Scales the bounds onto the rect, e.g. bounds 100x50 into a 200x100 rect gives a scale of 2.
    // Zero-sized bounds are not scaled.
    if (m_bounds.size.width > 0 && m_bounds.size.height > 0)
        CGContextScaleCTM(context, rect.size.width / m_bounds.size.width, rect.size.height / m_bounds.size.height);
    auto window = dynamic_cast<const UIWindow*>(this);
    bool kept = false;
    // Only a window drawn whole, at its own size, uses the kept picture. Any other drawing of a
    // window discards the kept picture, so it is never reused out of date.
    if (window && rect.origin.x == 0 && rect.origin.y == 0 && rect.size.width == m_bounds.size.width &&
        rect.size.height == m_bounds.size.height) {
        if (!m_windowPicture)
            m_windowPicture = std::make_unique<kvn::WindowPicture>();
        kept = m_windowPicture->draw(context, *this, [this](const CGContextRef& target) { drawTree(target, 1.0); });
    } else if (m_windowPicture) {
        m_windowPicture->discard();
    }
    // When the picture did not draw, the whole tree is drawn directly.
    if (!kept)
        drawTree(context, 1.0);
    // The keyboard lies over the window it serves, as it does on screen.
    if (window)
        kvn::SoftwareKeyboard::shared().drawOverWindow(*window, context);
    CGContextRestoreGState(context);
    return true;
}

void UIView::drawTree(const CGContextRef& context, double inheritedAlpha)
{
    // The context's space is this view's frame before its transform, origin at its top
    // left. What is drawn is the presentation: animated properties as they stand now.
    double alpha = inheritedAlpha * presentationValue(AlphaKey, {m_alpha})[0];
    // Alpha multiplies down the tree: a 0.5 view inside a 0.5 parent draws at 0.25. A hidden or
    // fully faded view skips its whole subtree.
    if (m_hidden || alpha <= 0)
        return;
    auto b = presentationValue(BoundsKey, values(m_bounds));
    CGRect bounds = CGRectMake(b[0], b[1], b[2], b[3]);
    std::shared_ptr<UIColor> background = m_backgroundColor;
    // The presentation colour is read only while animations run, and a new colour is built only
    // when it differs.
    if (kvn::ViewAnimator::shared().hasAnimations(*this)) {
        auto c = presentationValue(BackgroundColorKey, values(m_backgroundColor));
        if (c != values(m_backgroundColor))
            background = UIColor::colorWithRed_green_blue_alpha(c[0], c[1], c[2], c[3]);
    }
    CGContextSaveGState(context);
    // Puts the bounds origin at the context origin: a bounds origin of (0,30) draws the content 30
    // points higher.
    CGContextTranslateCTM(context, -bounds.origin.x, -bounds.origin.y);
    kvn::LayerRenderer::compose(context, *m_layer, bounds, background ? background->CGColor() : nullptr, alpha,
                                kvn::WindowPicture::shadowTakesBackgroundShape(*this), [&](const CGContextRef& target, double childAlpha) {
                                    drawOwnContent(target, bounds);
                                    auto sublayers = m_layer->sublayers();
                                    for (const auto& sublayer : sublayers)
                                        kvn::LayerRenderer::drawLayer(target, *sublayer, childAlpha);
                                    auto subviews = m_subviews;
                                    for (const auto& subview : subviews)
                                        subview->drawInSuperview(target, childAlpha);
                                });
    CGContextRestoreGState(context);
}

void UIView::setNeedsDisplay() { m_layer->setNeedsDisplay(); }

void UIView::setNeedsDisplayInRect(CGRect rect) { m_layer->setNeedsDisplayInRect(rect); }

// The base drawRect marks the view as drawing nothing of its own; an override that doesn't call it
// leaves the flag false, which recordTree reads.
void UIView::drawRect(CGRect) { m_drawsNothingOwn = true; }

void UIView::drawOwnContent(const CGContextRef& context, CGRect bounds)
{
    CGContextSaveGState(context);
    // Reset before every draw so the flag reflects only this draw.
    m_drawsNothingOwn = false;
    // When the view keeps its drawing and the kept contents can draw, drawRect only repaints the
    // dirty parts; otherwise the whole bounds are drawn.
    if (!keepsDrawnContent() || !m_layer->keptContents({}).drawInto(context, bounds, [this](CGRect dirty) { drawRect(dirty); }))
        drawRect(bounds);
    CGContextRestoreGState(context);
}

namespace {

// Whether every layer of the tree marks its changes.
bool layersMarkChanges(const CALayer& layer)
{
    // True only if this layer, every sublayer and any mask, recursively, mark their changes.
    if (!layer.marksDisplayChanges())
        return false;
    for (const auto& sublayer : layer.sublayers())
        if (!layersMarkChanges(*sublayer))
            return false;
    return !layer.mask() || layersMarkChanges(*layer.mask());
}

// Where a layer's drawing may fall, in its superlayer's bounds coordinates (`frame` there):
// its bounds, its shadow's reach and its sublayers'.
CGRect layerReach(const CALayer& layer, CGRect frame, CGRect bounds)
{
    // Starts from the layer's own box in frame-local space and widens it by the shadow path and
    // shadow padding. Sublayers' reach is moved out of this layer's bounds space, then the total
    // is offset into the superlayer. A 100x50 layer at (10,20) with padding 6 reaches
    // (4,14,112,62).
    CGRect reach = CGRectMake(0, 0, frame.size.width, frame.size.height);
    if (kvn::LayerRenderer::castsShadow(layer)) {
        if (layer.shadowPath()) {
            CGRect box = CGPathGetBoundingBox(layer.shadowPath());
            if (!CGRectIsNull(box))
                reach = CGRectUnion(reach, CGRectOffset(box, -bounds.origin.x, -bounds.origin.y));
        }
        const CGFloat pad = kvn::LayerRenderer::shadowPadding(layer);
        reach = CGRectInset(reach, -pad, -pad);
    }
    for (const auto& sublayer : layer.sublayers())
        reach = CGRectUnion(reach, CGRectOffset(layerReach(*sublayer, sublayer->frame(), sublayer->bounds()), -bounds.origin.x,
                                                -bounds.origin.y));
    return CGRectOffset(reach, frame.origin.x, frame.origin.y);
}

// The whole pixels a rectangle touches, and one more around for the smoothing of its edges.
CGRect pixelsTouched(CGRect rect, const CGAffineTransform& toPixels)
{
    // At scale 2, (0.5,0.5,10,10) becomes (1,1,20,20) and then (0,0,22,22); a null box stays null.
    CGRect box = CGRectIntegral(CGRectApplyAffineTransform(rect, toPixels));
    return CGRectIsNull(box) ? box : CGRectInset(box, -1, -1);
}

} // namespace

void UIView::recordDrawing(kvn::Badge<kvn::WindowPicture>, kvn::DrawnViews& drawn, const CGAffineTransform& toPixels, double inheritedAlpha,
                           size_t& order)
{
    // The badge limits the callers to WindowPicture; the work is done in recordTree.
    recordTree(drawn, toPixels, inheritedAlpha, order);
}

namespace {

// Where a shadowed layer's picture is opaque whatever is drawn on it (kvn::OpaqueBackground):
// its background's whole pixels, when the background is opaque (rounded or not), lies upright
// on the pixels and nothing of the layer's own reaches past it (no border, mask or sublayers).
kvn::OpaqueBackground opaqueBackground(const CALayer& layer, const std::vector<double>& colour, double alpha, CGRect frame,
                                       const CGAffineTransform& toPixels)
{
    kvn::OpaqueBackground opaque;
    // Anything see-through, or anything of the layer's own that can reach past its background,
    // leaves no opaque area.
    if (alpha < 1 || colour.size() != 4 || colour[3] < 1 || layer.shadowPath() || layer.mask() || !layer.sublayers().empty() ||
        (layer.borderWidth() > 0 && layer.borderColor() && layer.borderColor()->alpha() > 0))
        return opaque;
    // A rotation, shear, flip or zero scale leaves no upright rectangle of whole pixels.
    if (toPixels.b != 0 || toPixels.c != 0 || !(toPixels.a > 0) || !(toPixels.d > 0))
        return opaque;
    const CGRect pixels = CGRectApplyAffineTransform(frame, toPixels);
    // The whole pixels inside: pixels from x 10.4 to 50.6 give 11 to 50, 39 wide.
    const double x0 = std::ceil(CGRectGetMinX(pixels)), y0 = std::ceil(CGRectGetMinY(pixels));
    const double x1 = std::floor(CGRectGetMaxX(pixels)), y1 = std::floor(CGRectGetMaxY(pixels));
    // Less than one whole pixel in either direction gives no opaque area.
    if (!(x1 > x0 && y1 > y0))
        return opaque;
    opaque.frame = pixels;
    opaque.whole = CGRectMake(x0, y0, x1 - x0, y1 - y0);
    // The corners' curves lie within squares of the radius (one pixel more for their smoothing).
    const CGFloat radius = std::min<CGFloat>(layer.cornerRadius(), std::min(frame.size.width, frame.size.height) / 2);
    // The radius is capped at half the shorter side: 10 on a 100x12 frame becomes 6, which at
    // scale 2 gives a corner square of 13x13.
    opaque.corner = radius > 0 ? CGSizeMake(std::ceil(radius * toPixels.a) + 1, std::ceil(radius * toPixels.d) + 1) : CGSizeZero;
    return opaque;
}

} // namespace

// (Which views a shadow needs drawn whole is decided by the window's picture once it knows
// what changed, not on the way down.)
void UIView::recordTree(kvn::DrawnViews& drawn, const CGAffineTransform& toPixels, double inheritedAlpha, size_t& order)
{
    // As drawTree and drawInSuperview place and fade what they draw.
    double alpha = inheritedAlpha * presentationValue(AlphaKey, {m_alpha})[0];
    if (m_hidden || alpha <= 0)
        return;
    auto b = presentationValue(BoundsKey, values(m_bounds));
    CGRect bounds = CGRectMake(b[0], b[1], b[2], b[3]);
    const bool animating = kvn::ViewAnimator::shared().hasAnimations(*this);
    auto colour = values(m_backgroundColor);
    if (animating)
        colour = presentationValue(BackgroundColorKey, colour);

    kvn::DrawnView record;
    record.order = order++;
    // Marked only while not animating, when the view draws nothing of its own or marks its
    // changes, and when all its layers do too.
    record.marked = !animating && (m_drawsNothingOwn || marksDisplayChanges()) && layersMarkChanges(*m_layer);
    // A negative value means the view reads nothing beneath it.
    const CGFloat beneath = readsBeneathWithin();
    record.shadowed = kvn::LayerRenderer::castsShadow(*m_layer);
    record.generation = m_layer->displayGeneration();
    // The state packs alpha, the colour count, the colour, the pixel transform and the bounds, so
    // two records differ here whenever placement, fade or colour differ.
    record.state = {alpha, double(colour.size())};
    record.state.insert(record.state.end(), colour.begin(), colour.end());
    for (double v : values(toPixels))
        record.state.push_back(v);
    for (double v : b)
        record.state.push_back(v);
    const CGRect frame = CGRectMake(0, 0, bounds.size.width, bounds.size.height);
    record.reach = pixelsTouched(layerReach(*m_layer, frame, bounds), toPixels);
    if (beneath >= 0) {
        record.blursBeneath = true;
        // The area read is the frame widened by beneath on every side.
        record.reads = pixelsTouched(CGRectInset(frame, -beneath, -beneath), toPixels);
        // Made again in part only upright on whole pixels per point, as it reads them.
        if (toPixels.b == 0 && toPixels.c == 0 && toPixels.a > 0 && toPixels.a == toPixels.d)
            record.spread = changeBeneathSpreads(toPixels.a);
        record.backdropPicture = backdropPicture();
    }
    record.composedAlone = kvn::LayerRenderer::composesAlone(*m_layer);
    // The subtree starts as this view's own reach and grows with each recorded subview.
    record.subtree = record.reach;
    record.subtreeBlurs = record.blursBeneath;

    // Bounds coordinates onto the pixels.
    const CGAffineTransform local = CGAffineTransformConcat(CGAffineTransformMakeTranslation(-bounds.origin.x, -bounds.origin.y), toPixels);
    std::vector<CGRect> subviewPixels;
    for (const auto& subview : m_subviews) {
        auto c = subview->presentationValue(CenterKey, values(subview->m_center));
        auto sb = subview->presentationValue(BoundsKey, values(subview->m_bounds));
        auto t = subview->presentationValue(TransformKey, values(subview->m_transform));
        // The same placement drawInSuperview applies: half the size back, then the transform, then
        // the center. It is composed with local to reach the pixels.
        CGAffineTransform placed = CGAffineTransformMakeTranslation(-sb[2] / 2, -sb[3] / 2);
        placed = CGAffineTransformConcat(placed, CGAffineTransformMake(t[0], t[1], t[2], t[3], t[4], t[5]));
        placed = CGAffineTransformConcat(placed, CGAffineTransformMakeTranslation(c[0], c[1]));
        // The subviews advance order, so the records from this view's order up to endOrder are its
        // subtree.
        subview->recordTree(drawn, CGAffineTransformConcat(placed, local), alpha, order);
        auto it = drawn.find(subview->m_drawingSerial);
        // A hidden or fully faded subview leaves no record, so it widens nothing.
        if (it != drawn.end()) {
            record.subtree = CGRectUnion(record.subtree, it->second.subtree);
            record.subtreeBlurs = record.subtreeBlurs || it->second.subtreeBlurs;
            // The whole pixels its drawing touches, without the one more around that the
            // record keeps for safety.
            subviewPixels.push_back(CGRectInset(it->second.subtree, 1, 1));
        }
    }
    record.endOrder = order;
    if (record.shadowed) {
        record.opaque = opaqueBackground(*m_layer, colour, alpha, frame, toPixels);
        // Its shadow's shape depends on whether it draws anything of its own. Not known before
        // its first picture (nor for one drawing something now and then): drawRect is run on a
        // clipped scratch pixel to tell, so that every picture of it is made alike.
        if (!m_drawsNothingOwn) {
            // A 1x1 context clipped to nothing lets drawRect run without painting anything
            // visible; only its effect on m_drawsNothingOwn counts. If the context can't be made,
            // the flag stays as it was.
            auto scratch = CGBitmapContextCreate(nullptr, 1, 1, 8, 0, CGColorSpaceCreateDeviceRGB(),
                                                 kCGImageAlphaPremultipliedFirst | kCGBitmapByteOrder32Host);
            if (scratch) {
                CGContextClipToRect(scratch, CGRectZero);
                UIGraphicsPushContext(scratch);
                drawRect(CGRectZero);
                UIGraphicsPopContext();
            }
        }
        // The shadow has the shape of the background whatever the subviews draw when all
        // they draw falls where it is opaque.
        record.shadowOfBackground = m_drawsNothingOwn && record.opaque.holds(subviewPixels);
    }
    // Stored after the subviews' records, keyed by serial, replacing any earlier record of this
    // view.
    drawn[m_drawingSerial] = std::move(record);
}

void UIView::drawInSuperview(const CGContextRef& context, double inheritedAlpha)
{
    // Outside the part of a window's picture being drawn again.
    if (kvn::WindowPicture::skips(*this))
        return;
    auto c = presentationValue(CenterKey, values(m_center));
    auto b = presentationValue(BoundsKey, values(m_bounds));
    auto t = presentationValue(TransformKey, values(m_transform));
    CGContextSaveGState(context);
    // Translate to the center, apply the transform, then move back by half the size, so the
    // transform turns about the center. With center (200,100), size 100x50 and no transform, the
    // origin lands at (150,75).
    CGContextTranslateCTM(context, c[0], c[1]);
    CGContextConcatCTM(context, CGAffineTransformMake(t[0], t[1], t[2], t[3], t[4], t[5]));
    CGContextTranslateCTM(context, -b[2] / 2, -b[3] / 2);
    drawTree(context, inheritedAlpha);
    CGContextRestoreGState(context);
}
