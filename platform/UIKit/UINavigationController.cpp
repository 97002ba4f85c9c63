/*
 * Keeps a stack of view controllers and moves their views in and out of a container view under a
 * lazily made navigation bar. Every stack change goes through changeStack, which works out what
 * left and what joined, sends the containment and appearance start messages, puts the new top's
 * view below the bar and then calls finishTransition, at once or from a timer. finishTransition
 * ends appearance, takes the old view out and completes containment. The container view calls
 * layoutContent on each layout, which frames the bar at the status bar's height and the top view
 * below it.
 */
#include "UIKit/UINavigationController.h"

#include <algorithm>

#include "Foundation/NSTimer.h"
#include "UIKit/UIApplication.h"
#include "UIKit/UIKitLog.h"
#include "UIKit/UIScreen.h"
#include "UIKit/UIView.h"
#include "UIKit/UIWindow.h"

namespace {

// The status bar's height above the navigation bar.
// The room the status bar takes at the top of the screen now (none while it is hidden).
double statusBarHeight() { return UIApplication::sharedApplication()->statusBarFrame().size.height; }

bool contains(const std::vector<std::shared_ptr<UIViewController>>& list, const std::shared_ptr<UIViewController>& controller)
{
    return std::find(list.begin(), list.end(), controller) != list.end();
}

} // namespace

// The navigation controller's own view: it lays out the bar and the top screen whenever its
// size changes.
class UINavigationContainerView : public UIView {
public:
    // Holds its controller weakly, so the view does not keep the controller alive.
    explicit UINavigationContainerView(std::weak_ptr<UINavigationController> owner) : m_owner(std::move(owner)) {}

    void layoutSubviews() override
    {
        // Base layout runs first; the controller's frames are then set over it.
        UIView::layoutSubviews();
        if (auto owner = m_owner.lock())
            owner->layoutContent();
    }

private:
    std::weak_ptr<UINavigationController> m_owner;
};

UINavigationController::UINavigationController() = default;

UINavigationController::~UINavigationController()
{
    // A pending timer would otherwise fire its block later; the block only holds a weak reference,
    // but invalidating stops it outright.
    if (m_transitionTimer)
        m_transitionTimer->invalidate();
}

void UINavigationController::initWithRootViewController(const std::shared_ptr<UIViewController>& rootViewController)
{
    init();
    // The root goes in without animation, through the same validation as any replacement stack.
    setViewControllers_animated({rootViewController}, false);
}

std::shared_ptr<UINavigationController> UINavigationController::selfAsNavigationController()
{
    // shared_from_this requires that this object is already owned by a std::shared_ptr.
    return std::static_pointer_cast<UINavigationController>(shared_from_this());
}

// The stack --------------------------------------------------------------------------------

namespace {

// Whether `controller` may join `navigation`'s stack: it must be free, not a container of
// that kind, and not in use elsewhere. Logs why not.
bool canJoinStack(const std::shared_ptr<UINavigationController>& navigation, const std::shared_ptr<UIViewController>& controller,
                  const char* operation)
{
    if (!controller) {
        UIKitLog("%s: a null view controller; ignored", operation);
        return false;
    }
    if (std::dynamic_pointer_cast<UINavigationController>(controller)) {
        UIKitLog("%s: pushing a navigation controller (%p) is not supported; ignored", operation, static_cast<void*>(controller.get()));
        return false;
    }
    if (controller->parentViewController() == navigation) {
        UIKitLog("%s: %p is already in this navigation stack; ignored", operation, static_cast<void*>(controller.get()));
        return false;
    }
    // Walks up from this controller: pushing one of its own ancestors would make that controller
    // its own descendant.
    for (std::shared_ptr<UIViewController> ancestor = navigation; ancestor; ancestor = ancestor->parentViewController()) {
        if (ancestor == controller) {
            UIKitLog("%s: %p contains this navigation controller; ignored", operation, static_cast<void*>(controller.get()));
            return false;
        }
    }
    auto view = controller->viewIfLoaded();
    // A loaded view whose superview is a window means the controller is a window's root.
    if (controller->parentViewController() || controller->presentingViewController() ||
        (view && std::dynamic_pointer_cast<UIWindow>(view->superview()))) {
        UIKitLog("%s: %p is already in use (in another container, presented or a window's root); ignored", operation,
                 static_cast<void*>(controller.get()));
        return false;
    }
    return true;
}

} // namespace

void UINavigationController::setViewControllers_animated(const std::vector<std::shared_ptr<UIViewController>>& viewControllers,
                                                         bool animated)
{
    auto self = selfAsNavigationController();
    for (size_t i = 0; i < viewControllers.size(); ++i) {
        const auto& controller = viewControllers[i];
        // Only non-null duplicates are caught here; a null falls through to canJoinStack, which
        // refuses it.
        if (std::find(viewControllers.begin(), viewControllers.begin() + i, controller) != viewControllers.begin() + i && controller) {
            UIKitLog("setViewControllers: %p appears twice; ignored", static_cast<void*>(controller.get()));
            return;
        }
        // Screens already in this stack skip canJoinStack, which would refuse them for having this
        // controller as their parent.
        if (controller && contains(m_stack, controller))
            continue;
        if (!canJoinStack(self, controller, "setViewControllers"))
            return;
    }
    changeStack(viewControllers, animated);
}

void UINavigationController::pushViewController_animated(const std::shared_ptr<UIViewController>& viewController, bool animated)
{
    if (!canJoinStack(selfAsNavigationController(), viewController, "pushViewController"))
        return;
    auto stack = m_stack;
    stack.push_back(viewController);
    changeStack(std::move(stack), animated);
}

std::shared_ptr<UIViewController> UINavigationController::popViewControllerAnimated(bool animated)
{
    // With one screen or none the root stays and nothing is returned.
    if (m_stack.size() < 2)
        return nullptr;
    auto popped = m_stack.back();
    changeStack({m_stack.begin(), m_stack.end() - 1}, animated);
    return popped;
}

std::vector<std::shared_ptr<UIViewController>> UINavigationController::popToViewController_animated(
    const std::shared_ptr<UIViewController>& viewController, bool animated)
{
    auto it = std::find(m_stack.begin(), m_stack.end(), viewController);
    if (!viewController || it == m_stack.end()) {
        UIKitLog("popToViewController: %p is not in the navigation stack; ignored", static_cast<void*>(viewController.get()));
        return {};
    }
    std::vector<std::shared_ptr<UIViewController>> popped(it + 1, m_stack.end());
    // Popping to the current top pops nothing, so no transition starts.
    if (popped.empty())
        return {};
    changeStack({m_stack.begin(), it + 1}, animated);
    return popped;
}

std::vector<std::shared_ptr<UIViewController>> UINavigationController::popToRootViewControllerAnimated(bool animated)
{
    if (m_stack.empty())
        return {};
    return popToViewController_animated(m_stack.front(), animated);
}

std::shared_ptr<UIViewController> UINavigationController::visibleViewController() const
{
    // A presented controller covers the stack, so it wins over the top.
    if (auto presented = presentedViewController())
        return presented;
    return topViewController();
}

// Transitions ------------------------------------------------------------------------------

void UINavigationController::changeStack(std::vector<std::shared_ptr<UIViewController>> stack, bool animated)
{
    auto self = selfAsNavigationController();
    // The running change must deliver all its messages before the new one computes from, added and
    // removed against m_stack.
    if (m_transition)
        finishTransition();

    // Example: [A, B, C] to [A, D] gives removed B and C, added D, from C and to D; A keeps its
    // place.
    auto transition = std::make_unique<Transition>();
    transition->from = topViewController();
    for (const auto& controller : m_stack)
        if (!contains(stack, controller))
            transition->removed.push_back(controller);
    for (const auto& controller : stack)
        if (!contains(m_stack, controller))
            transition->added.push_back(controller);

    // Leaving screens hear willMoveToParentViewController(nullptr) while they are still in the
    // stack and still children.
    for (const auto& controller : transition->removed) {
        controller->willMoveToParentViewController(nullptr);
        controller->setMovingFromParentViewController({}, true);
    }
    for (const auto& controller : transition->added)
        addChildViewController(controller); // willMoveToParentViewController(self)
    m_stack = std::move(stack);
    transition->to = topViewController();
    // The bar's title and items follow the new top.
    if (m_navigationBar)
        m_navigationBar->setNeedsLayout();

    const auto& from = transition->from;
    const auto& to = transition->to;
    // Appearance messages only go out when the top actually changes and this controller is itself
    // appearing or visible; otherwise its screens follow it later.
    bool onScreen = from != to && isAppearingOrVisible();
    if (onScreen) {
        // The incoming screen is ready before anything starts to move.
        if (to)
            to->loadViewIfNeeded();
        if (from)
            from->beginAppearanceTransition_animated(false, animated);
        if (to)
            to->beginAppearanceTransition_animated(true, animated);
        transition->appearance = true;
    }
    if (auto container = viewIfLoaded(); container && to && from != to) {
        auto view = to->view();
        // The frame is set before insertion so the view never shows at a stale size.
        view->setFrame(contentFrame());
        // Below the bar, so the bar stays drawn over the content.
        if (m_navigationBar && m_navigationBar->superview() == container)
            container->insertSubview_belowSubview(view, m_navigationBar);
        else
            container->addSubview(view);
    }

    m_transition = std::move(transition);
    // Only an animated change that is on screen waits; the weak capture lets the controller go
    // away before the timer fires.
    if (animated && onScreen) {
        std::weak_ptr<UINavigationController> weakSelf = self;
        m_transitionTimer = NSTimer::scheduledTimerWithTimeInterval_repeats_block(UIViewControllerTransitionDuration, false,
                                                                                  [weakSelf](const std::shared_ptr<NSTimer>&) {
                                                                                      if (auto strongSelf = weakSelf.lock())
                                                                                          strongSelf->finishTransition();
                                                                                  });
    } else {
        // Unanimated or off-screen changes complete within the call.
        finishTransition();
    }
}

void UINavigationController::finishTransition()
{
    auto self = selfAsNavigationController();
    // Taking the transition out first makes isInTransition false during the callbacks and turns
    // any nested call into a no-op at the null check.
    auto transition = std::move(m_transition);
    if (m_transitionTimer) {
        m_transitionTimer->invalidate();
        m_transitionTimer = nullptr;
    }
    if (!transition)
        return;
    const auto& from = transition->from;
    const auto& to = transition->to;
    // Ends only the appearance transitions that changeStack began.
    if (transition->appearance) {
        if (from)
            from->endAppearanceTransition();
        if (to)
            to->endAppearanceTransition();
    }
    if (from && from != to) {
        auto view = from->viewIfLoaded();
        // The outgoing view is removed only while it is still in this container, so a view already
        // moved elsewhere is left alone.
        if (view && view->superview() == viewIfLoaded())
            view->removeFromSuperview();
        // Taken off screen while this controller itself was leaving it: its own end of
        // appearance no longer reaches a screen whose view is gone.
        if (!from->isOffScreen({})) {
            from->beginAppearanceTransition_animated(false, false);
            from->endAppearanceTransition();
        }
    }
    for (const auto& controller : transition->removed) {
        // Leaves alone a removed controller whose parent changed while the transition ran.
        if (controller->parentViewController() == self)
            controller->removeFromParentViewController(); // didMoveToParentViewController(nullptr)
        controller->setMovingFromParentViewController({}, false);
    }
    // Only added controllers still parented here get didMoveToParentViewController.
    for (const auto& controller : transition->added) {
        if (controller->parentViewController() == self)
            controller->didMoveToParentViewController(self);
        controller->setMovingToParentViewController({}, false);
    }
    // The new top may decide the status bar, so it is asked again.
    setNeedsStatusBarAppearanceUpdate();
}

// Views and the bar ------------------------------------------------------------------------

void UINavigationController::loadView()
{
    // The container is made with the controller as owner so its layout can call back into
    // layoutContent.
    auto container = std::make_shared<UINavigationContainerView>(std::static_pointer_cast<UINavigationController>(shared_from_this()));
    container->initWithFrame(UIScreen::mainScreen()->bounds());
    setView(container);
    container->addSubview(navigationBar());
    // With no stack yet, the container starts holding the bar alone.
    if (auto top = topViewController()) {
        auto view = top->view();
        container->insertSubview_belowSubview(view, m_navigationBar);
    }
    // Frames the bar and top view for the container's first size.
    layoutContent();
}

std::shared_ptr<UINavigationBar> UINavigationController::navigationBar()
{
    if (!m_navigationBar) {
        m_navigationBar = std::make_shared<UINavigationBar>();
        // Sized to the container when loaded, else to the main screen.
        double width = viewIfLoaded() ? viewIfLoaded()->bounds().size.width : UIScreen::mainScreen()->bounds().size.width;
        m_navigationBar->initWithFrame(CGRectMake(0, statusBarHeight(), width, UINavigationBarHeight));
        m_navigationBar->m_navigationController = selfAsNavigationController();
        // A bar made late takes the hidden state set before it existed.
        m_navigationBar->setHidden(m_navigationBarHidden);
    }
    return m_navigationBar;
}

void UINavigationController::setNavigationBarHidden_animated(bool hidden, bool animated)
{
    // Unchanged state does nothing; the animated flag has no effect.
    if (hidden == m_navigationBarHidden)
        return;
    m_navigationBarHidden = hidden;
    navigationBar()->setHidden(hidden);
    layoutContent();
    setNeedsStatusBarAppearanceUpdate();
}

CGRect UINavigationController::contentFrame() const
{
    auto container = viewIfLoaded();
    CGRect bounds = container ? container->bounds() : UIScreen::mainScreen()->bounds();
    if (m_navigationBarHidden)
        return bounds;
    // The clamp keeps the height from going negative. Example: status bar 20 and bounds 480 tall
    // give top 64 and a frame at y 64, 416 tall; bounds 50 tall give top 50 and height 0.
    double top = std::min(statusBarHeight() + UINavigationBarHeight, bounds.size.height);
    return CGRectMake(bounds.origin.x, bounds.origin.y + top, bounds.size.width, bounds.size.height - top);
}

void UINavigationController::layoutContent()
{
    auto container = viewIfLoaded();
    if (!container)
        return;
    if (m_navigationBar) {
        m_navigationBar->setFrame(CGRectMake(0, statusBarHeight(), container->bounds().size.width, UINavigationBarHeight));
        // Only a bar at the top of the window has the status bar above it.
        bool atTop = !container->window() || container->convertPoint_toView(CGPointZero, nullptr).y == 0;
        m_navigationBar->setExtentBehindStatusBar(atTop ? statusBarHeight() : 0);
        // Its touch targets follow the top screen's items.
        m_navigationBar->setNeedsLayout();
    }
    auto frame = contentFrame();
    // During a transition the outgoing view is framed too, as long as it is still in the
    // container.
    for (const auto& controller : {topViewController(), m_transition ? m_transition->from : nullptr}) {
        auto view = controller ? controller->viewIfLoaded() : nullptr;
        if (view && view->superview() == container)
            view->setFrame(frame);
    }
}

UIStatusBarStyle UINavigationController::preferredStatusBarStyle() const
{
    // With the bar hidden, the top screen chooses, and no screen means Default.
    if (m_navigationBarHidden) {
        auto top = topViewController();
        return top ? top->preferredStatusBarStyle() : UIStatusBarStyle::Default;
    }
    // A bar not yet created counts as Default style.
    return m_navigationBar && m_navigationBar->barStyle() == UIBarStyle::Black ? UIStatusBarStyle::LightContent
                                                                                : UIStatusBarStyle::Default;
}
