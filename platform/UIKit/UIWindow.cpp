/*
 * Keeps a registry of live windows, swaps a window's root view controller with appearance
 * transitions, and passes touches to views and gesture recognisers. On a touch's Began phase,
 * beginTouch hit-tests it and stores a TouchRoute in m_touchRoutes. The route holds the hit view
 * and the enabled recognisers, from that view up to the window, that agreed to take the touch.
 * sendEvent then hands each phase to deliverTouch with that route. The route is dropped when the
 * touch ends or is cancelled.
 */
#include "UIKit/UIWindow.h"

#include <algorithm>

#include "Foundation/MainThreadChecker.h"
#include "UIKit/LayoutEngine.h"
#include "UIKit/UIApplication.h"
#include "UIKit/UIEvent.h"
#include "UIKit/UIGestureRecognizer.h"
#include "UIKit/UIScreen.h"
#include "UIKit/UITouch.h"
#include "UIKit/UIViewController.h"

namespace {

// Raw pointers, each taken out by its window's destructor; main thread only.
std::vector<UIWindow*>& liveWindows()
{
    // Filled in construction order, so allWindows lists windows oldest first.
    static std::vector<UIWindow*> windows;
    return windows;
}

} // namespace

UIWindow::UIWindow()
{
    // A new window stays hidden until makeKeyAndVisible shows it.
    setHidden(true);
    liveWindows().push_back(this);
}

UIWindow::~UIWindow()
{
    std::erase(liveWindows(), this);
}

std::vector<std::shared_ptr<UIWindow>> UIWindow::allWindows()
{
    std::vector<std::shared_ptr<UIWindow>> windows;
    windows.reserve(liveWindows().size());
    // A window whose last owner is letting go is on its way out: it is left alone.
    for (auto* window : liveWindows())
        if (auto alive = std::static_pointer_cast<UIWindow>(window->weak_from_this().lock()))
            windows.push_back(std::move(alive));
    return windows;
}

void UIWindow::initWithFrame(CGRect frame)
{
    UIView::initWithFrame(frame);
}

void UIWindow::init()
{
    initWithFrame(UIScreen::mainScreen()->bounds());
}

std::shared_ptr<UIWindow> UIWindow::window() const
{
    // shared_from_this on a const view yields a pointer to const, hence the const cast before
    // narrowing to the window itself.
    return std::static_pointer_cast<UIWindow>(std::const_pointer_cast<UIView>(shared_from_this()));
}

void UIWindow::setRootViewController(const std::shared_ptr<UIViewController>& rootViewController)
{
    // Setting the same controller again sends no appearance calls.
    if (rootViewController == m_rootViewController)
        return;
    bool visible = !isHidden();
    if (auto old = m_rootViewController) {
        if (visible)
            old->beginAppearanceTransition_animated(false, false);
        // The old view is removed only if it still sits directly in this window; a view moved
        // elsewhere is left where it is.
        if (auto view = old->viewIfLoaded(); view && view->superview().get() == this)
            view->removeFromSuperview();
        // The root is cleared before endAppearanceTransition, so the old controller's end hooks
        // find the window without a root.
        m_rootViewController = nullptr;
        if (visible)
            old->endAppearanceTransition();
    }
    m_rootViewController = rootViewController;
    if (!rootViewController)
        return;
    auto view = rootViewController->view();
    view->setFrame(bounds());
    if (visible)
        rootViewController->beginAppearanceTransition_animated(true, false);
    // Index 0 puts the root's view beneath any presented views already in the window.
    insertSubview_atIndex(view, 0);
    if (visible) {
        // The new view is laid out before its appearance ends, so its end hook sees final frames.
        layoutIfNeeded();
        rootViewController->endAppearanceTransition();
        UIApplication::sharedApplication()->updateStatusBarAppearance();
    }
}

void UIWindow::makeKeyAndVisible()
{
    auto self = std::static_pointer_cast<UIWindow>(shared_from_this());
    bool wasHidden = isHidden();
    setHidden(false);
    auto application = UIApplication::sharedApplication();
    application->windowBecameVisible(self);
    application->windowBecameKey(self);
    // Appearance calls go out only on a change from hidden to shown; on a window already visible
    // this just makes it key.
    if (wasHidden && m_rootViewController) {
        m_rootViewController->beginAppearanceTransition_animated(true, false);
        layoutIfNeeded();
        m_rootViewController->endAppearanceTransition();
    }
    application->updateStatusBarAppearance();
}

void UIWindow::makeKeyWindow()
{
    UIApplication::sharedApplication()->windowBecameKey(std::static_pointer_cast<UIWindow>(shared_from_this()));
}

bool UIWindow::isKeyWindow() const
{
    return UIApplication::sharedApplication()->keyWindow().get() == this;
}

void UIWindow::layoutSubviews()
{
    UIView::layoutSubviews();
    // Screens (the root's view and presented views) fill their window.
    for (const auto& subview : subviews())
        if (subview->owningViewController())
            subview->setFrame(bounds());
}

void UIWindow::statusBarFrameDidChange(kvn::Badge<UIApplication>)
{
    // Guides measure the status bar when the tree is solved: solve it afresh.
    Layout::Engine::invalidate();
    // An explicit stack walks the whole subtree, so every view, however deep, is marked.
    std::vector<std::shared_ptr<UIView>> pending{shared_from_this()};
    while (!pending.empty()) {
        auto view = std::move(pending.back());
        pending.pop_back();
        view->setNeedsLayout();
        pending.insert(pending.end(), view->subviews().begin(), view->subviews().end());
    }
}

void UIWindow::sendEvent(const std::shared_ptr<UIEvent>& event)
{
    KVN_ASSERT_MAIN_THREAD();
    if (!event)
        return;
    auto self = std::static_pointer_cast<UIWindow>(shared_from_this());
    for (const auto& touch : event->allTouches()) {
        if (!touch)
            continue;
        // A Began phase for a touch that already has a route reuses that route instead of
        // hit-testing again.
        if (touch->phase() == UITouchPhaseBegan && !m_touchRoutes.count(touch))
            beginTouch(touch, event);
        auto it = m_touchRoutes.find(touch);
        if (it == m_touchRoutes.end())
            continue;
        // A copy: the route's views and recognisers stay alive while their hooks run, and
        // the hooks may send further events.
        TouchRoute route = it->second;
        deliverTouch(touch, route, event);
        bool ending = touch->phase() == UITouchPhaseEnded || touch->phase() == UITouchPhaseCancelled;
        if (ending) {
            // The route ends with the touch, and each recogniser drops the touch too.
            m_touchRoutes.erase(touch);
            for (const auto& recognizer : route.recognizers)
                recognizer->removeTouch({}, touch);
        } else if (auto again = m_touchRoutes.find(touch); again != m_touchRoutes.end()) {
            // deliverTouch changed only the copy; the flag is written back to the stored route,
            // found again because the hooks may have changed the map.
            again->second.viewCancelled = route.viewCancelled;
        }
    }
}

void UIWindow::beginTouch(const std::shared_ptr<UITouch>& touch, const std::shared_ptr<UIEvent>& event)
{
    auto self = std::static_pointer_cast<UIWindow>(shared_from_this());
    touch->setWindow(self);
    // What the person touches is what the screen shows, and the screen shows a window laid out
    // at the end of the last turn: layout still pending from it comes first, so a changed
    // constraint does not leave the finger hitting where a view used to be.
    layoutIfNeeded();
    auto hit = hitTest_withEvent(convertPoint_fromView(touch->windowLocation(), self), event);
    touch->setView(hit);
    if (!hit)
        return;
    TouchRoute route;
    route.view = hit;
    // The walk goes from the hit view up to this window, so the hit view's recognisers come first
    // in the route.
    for (auto view = hit; view; view = view->superview()) {
        for (const auto& recognizer : view->gestureRecognizers()) {
            if (!recognizer->isEnabled())
                continue;
            auto delegate = recognizer->delegate();
            // A delegate that refuses the touch keeps its recogniser out of the route for the
            // whole touch.
            if (delegate && !delegate->gestureRecognizer_shouldReceiveTouch(recognizer, touch))
                continue;
            recognizer->addTouch({}, touch, hit);
            route.recognizers.push_back(recognizer);
        }
        if (view.get() == this)
            break;
    }
    m_touchRoutes[touch] = std::move(route);
}

void UIWindow::deliverTouch(const std::shared_ptr<UITouch>& touch, TouchRoute& route, const std::shared_ptr<UIEvent>& event)
{
    const UITouchSet touches{touch};
    const UITouchPhase phase = touch->phase();
    for (const auto& recognizer : route.recognizers) {
        if (!recognizer->isEnabled() || recognizer->isFinished() || recognizer->view() == nullptr)
            continue;
        // A recogniser that another one of this touch has beaten does not see the touch.
        bool beaten = std::any_of(route.recognizers.begin(), route.recognizers.end(), [&](const auto& other) {
            return other != recognizer && other->hasRecognized() && !recognizer->canRecognizeWith(other);
        });
        if (beaten) {
            recognizer->failForOther({});
            continue;
        }
        bool wasPossible = recognizer->state() == UIGestureRecognizerStatePossible;
        switch (phase) {
        case UITouchPhaseBegan:
            recognizer->touchesBegan_withEvent(touches, event);
            break;
        case UITouchPhaseMoved:
        case UITouchPhaseStationary:
            recognizer->touchesMoved_withEvent(touches, event);
            break;
        case UITouchPhaseEnded:
            recognizer->touchesEnded_withEvent(touches, event);
            break;
        case UITouchPhaseCancelled:
            recognizer->touchesCancelled_withEvent(touches, event);
            break;
        }
        // Only a change from Possible to recognised during this phase makes the others that cannot
        // recognise alongside it fail. A recogniser that had recognised before does not do this
        // again.
        if (wasPossible && recognizer->hasRecognized())
            for (const auto& other : route.recognizers)
                if (other != recognizer && !other->isFinished() && !recognizer->canRecognizeWith(other))
                    other->failForOther({});
    }
    // Once cancelled, the view gets nothing more of this touch.
    if (route.viewCancelled)
        return;
    bool taken = std::any_of(route.recognizers.begin(), route.recognizers.end(),
                             [](const auto& recognizer) { return recognizer->hasRecognized() && recognizer->cancelsTouchesInView(); });
    if (taken) {
        route.viewCancelled = true;
        // When a recogniser takes the touch during Began, the view never got touchesBegan, so it
        // gets no cancel either.
        if (phase != UITouchPhaseBegan)
            route.view->touchesCancelled_withEvent(touches, event);
        return;
    }
    switch (phase) {
    case UITouchPhaseBegan:
        route.view->touchesBegan_withEvent(touches, event);
        break;
    case UITouchPhaseMoved:
    case UITouchPhaseStationary:
        route.view->touchesMoved_withEvent(touches, event);
        break;
    case UITouchPhaseEnded:
        route.view->touchesEnded_withEvent(touches, event);
        break;
    case UITouchPhaseCancelled:
        route.view->touchesCancelled_withEvent(touches, event);
        break;
    }
}
