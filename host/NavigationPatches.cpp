/*
 * Gives the navigation add-on's screens and tab controllers the app's look by swapping in three
 * replacement operations, each of which still runs the add-on's own steps. One process-wide
 * PatchState, built on first use, links them: the layout operation records the root background
 * controller, the style operation swaps that controller's background image, and the tab init
 * operation stores the overlay view and the tab index its taps select. The replacements are
 * installed during static initialization, before main runs, through the kInstalled initializer.
 */
#include "NavigationPatches.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <limits>

#include "Foundation/NSBundle.h"
#include "Foundation/NSLog.h"
#include "Foundation/NSString.h"
#include "ScriptRuntime/ScreenController.h"
#include "ScriptRuntime/ScreenTabController.h"
#include "UIKit/UIApplication.h"
#include "UIKit/UIColor.h"
#include "UIKit/UIImage.h"
#include "UIKit/UIImageView.h"
#include "UIKit/UINib.h"
#include "UIKit/UITapGestureRecognizer.h"

namespace {

// Side of the square overlay button, and how far its top sits above the tab bar's top edge (it
// gets y = -24 in the bar's coordinates).
constexpr double kOverlaySize = 60;
constexpr double kOverlayRise = 24;
// Beyond the bar's own height, so that the overlay button standing above it goes too.
constexpr double kHiddenTabBarExtraOffset = 90;

// Holding the root background controller by shared pointer keeps it alive as long as the process
// keeps the state.
struct PatchState {
    std::shared_ptr<ScreenController> rootBackgroundController;
    std::shared_ptr<UIView> overlayView;
    // One for the process, as the button view: a later tab controller that gives an index
    // replaces it, one that gives none keeps the earlier one. Every button selects it; a
    // controller with fewer tabs keeps its selection (the tab controller ignores an index it
    // does not have).
    long overlayTabIndex = 0;
};

// A function-local static is built on its first call, so no operation depends on the order in
// which other globals are initialized.
PatchState& state()
{
    static PatchState patches;
    return patches;
}

std::shared_ptr<ScreenController> controllerWithLayout(const nlohmann::json& layout, const nlohmann::json& globalProps)
{
    auto controller = ScreenController::makeControllerWithLayout(layout, globalProps);
    // A later layout that names the key replaces the earlier controller, so the most recent one
    // wins.
    if (controller->layoutStyleText("rootBackgroundImageName"))
        state().rootBackgroundController = controller;
    return controller;
}

// Nothing happens unless a root controller exists and its view's first subview is an image view.
// The swap still goes ahead after the missing-image log. The replacement keeps the old content
// mode and frame and goes back in at index 0, behind the other subviews.
void swapRootBackground(const std::string& imageName)
{
    auto root = state().rootBackgroundController;
    if (!root)
        return;
    auto view = root->view();
    if (view->subviews().empty())
        return;
    auto current = std::dynamic_pointer_cast<UIImageView>(view->subviews().front());
    if (!current)
        return;
    auto image = UIImage::imageNamed(imageName);
    if (!image)
        NSLog("NavigationPatches: no image \"%@\" for the root background", imageName);
    auto replacement = std::make_shared<UIImageView>();
    replacement->initWithImage(image);
    replacement->setContentMode(current->contentMode());
    replacement->setFrame(current->frame());
    current->removeFromSuperview();
    view->insertSubview_atIndex(replacement, 0);
}

// The bool argument is unused. applyStatusBarStyle runs after the light default set below, so any
// setting it makes takes precedence.
void applyStyle(ScreenController& screen, bool)
{
    screen.applyBackgroundStyle();
    if (auto imageName = screen.styleText("rootBackgroundImageName"))
        swapRootBackground(*imageName);

    screen.setPreferredStatusBarStyle(UIStatusBarStyle::LightContent);
    UIApplication::sharedApplication()->setStatusBarStyle(UIStatusBarStyle::LightContent);

    if (auto tabs = screen.tabBarController()) {
        auto bar = tabs->tabBar();
        // A 49-point bar moves down 49 + 90 = 139 points. The extra offset also clears the
        // overlay, which rises 24 points above the bar.
        if (screen.styleFlag("tabBarHidden"))
            bar->setTransform(CGAffineTransformMakeTranslation(0, bar->bounds().size.height + kHiddenTabBarExtraOffset));
        else
            bar->setTransform(CGAffineTransformIdentity);
    }

    screen.applyNavigationBarStyle();
    screen.applyStatusBarStyle();
}

std::string describe(const std::exception& exception)
{
    // A nib failure is prefixed with the exception's name, so the log shows what kind of failure
    // it was.
    if (dynamic_cast<const UINibLoadingException*>(&exception))
        return std::string(UINibLoadingException::kName) + ": " + exception.what();
    return exception.what();
}

// A script writes the index as it likes: 2, 2.0 or 2.5 from a number, true, or "2" from a
// settings text. It is read as the platform reads a number or a text as an integer: a fraction
// is cut off, a boolean counts 1 or 0, and a text gives its leading number (0 without one).
long tabIndexFrom(const nlohmann::json& value)
{
    // Both limits clamp the conversions below. An unsigned value above the long maximum becomes
    // that maximum.
    constexpr auto kLongMax = std::numeric_limits<long>::max();
    constexpr auto kLongMin = std::numeric_limits<long>::min();
    if (value.is_boolean())
        return value.get<bool>() ? 1 : 0;
    if (value.is_number_unsigned())
        return static_cast<long>(std::min<unsigned long long>(value.get<unsigned long long>(), kLongMax));
    if (value.is_number_integer())
        return value.get<long>();
    if (value.is_number_float()) {
        const double number = value.get<double>();
        if (std::isnan(number))
            return 0;
        // The long maximum rounds up to 2^63 as a double, so this comparison catches every value
        // the cast would overflow. Worked values: 2.5 becomes 2, -3.7 becomes -3.
        if (number >= static_cast<double>(kLongMax))
            return kLongMax;
        if (number <= static_cast<double>(kLongMin))
            return kLongMin;
        return static_cast<long>(number);
    }
    if (value.is_string())
        return NSString::integerValue(value.get_ref<const std::string&>());
    // A null, array or object reaches this point, and the throw is caught and logged in
    // initTabController.
    throw std::invalid_argument("the overlay's \"overlayTabIndex\" is neither a number nor a text");
}

void addOverlay(ScreenTabController& controller, const nlohmann::json& overlay)
{
    std::string viewName = "OverlayButton";
    if (overlay.contains("view")) {
        if (!overlay["view"].is_string())
            throw std::invalid_argument("the overlay's \"view\" is not the name of an interface file");
        viewName = overlay["view"].get<std::string>();
    }
    auto objects = UINib::loadNibNamed_inBundle(viewName, NSBundle::mainBundle());
    // Only the first top-level object is used; any others in the file are ignored.
    if (objects.empty())
        throw UINibLoadingException("the interface file \"" + viewName + "\" has no top-level view");
    auto overlayView = objects.front();
    // The view is stored before layout, so it stays the process-wide overlay even if a later step
    // throws.
    NavigationPatches::setOverlayView(overlayView);

    auto bar = controller.tabBar();
    const auto barFrame = bar->frame();
    // The button is centred on the bar. For a bar at x 0 with width 390, the overlay's x is 0 +
    // 195 - 30 = 165.
    overlayView->setFrame(CGRectMake(barFrame.origin.x + barFrame.size.width / 2 - kOverlaySize / 2, -kOverlayRise, kOverlaySize, kOverlaySize));
    overlayView->setBackgroundColor(UIColor::clearColor());

    // Without the key, the index an earlier tab layout gave stays in effect.
    if (overlay.contains("overlayTabIndex"))
        state().overlayTabIndex = tabIndexFrom(overlay["overlayTabIndex"]);

    auto recognizer = std::make_shared<UITapGestureRecognizer>();
    // shared_from_this requires the controller to be owned by a shared pointer. Capturing it
    // weakly means the recognizer does not keep the controller alive, and a tap after the
    // controller is gone does nothing.
    auto target = std::static_pointer_cast<ScreenTabController>(controller.shared_from_this());
    std::weak_ptr<ScreenTabController> weakTarget = target;
    recognizer->initWithTarget_action(target, [weakTarget](const std::shared_ptr<UIGestureRecognizer>&) {
        if (auto tabs = weakTarget.lock())
            NavigationPatches::overlayTouch(*tabs);
    });
    overlayView->addGestureRecognizer(recognizer);

    overlayView->layoutIfNeeded();
    // The button is added last and raised above the bar's tab items so that it receives the taps.
    bar->addSubview(overlayView);
    bar->bringSubviewToFront(overlayView);
}

void initTabController(ScreenTabController& controller, const nlohmann::json& props, const ScreenTabController::Children& children,
                       const nlohmann::json& globalProps, const std::shared_ptr<ScriptBridge>& bridge)
{
    // The overlay is added after the tabs are prepared and before init finishes. Any
    // std::exception from the overlay is only logged, so init always finishes, and "finally" is
    // logged either way.
    controller.storeProps_globalProps_bridge(props, globalProps, bridge);
    auto tabs = controller.prepareTabViewControllers(children);
    const auto style = controller.style();
    if (style.contains("overlay")) {
        try {
            if (!style["overlay"].is_object())
                throw std::invalid_argument("the style's \"overlay\" is not an object");
            addOverlay(controller, style["overlay"]);
        } catch (const std::exception& exception) {
            NSLog("OVERLAY INIT Exception: %@", describe(exception));
        }
        NSLog("finally");
    }
    controller.finishInitWithTabViewControllers(tabs);
}

// Runs install once during static initialization. The bool exists only so the lambda has something
// to initialize.
[[maybe_unused]] const bool kInstalled = [] {
    NavigationPatches::install();
    return true;
}();

} // namespace

void NavigationPatches::install()
{
    // Calling this again sets the same three functions, so repeat calls change nothing.
    ScreenController::setLayoutOperation(controllerWithLayout);
    ScreenController::setStyleOperation(applyStyle);
    ScreenTabController::setInitOperation(initTabController);
}

std::shared_ptr<ScreenController> NavigationPatches::rootBackgroundController()
{
    return state().rootBackgroundController;
}

std::shared_ptr<UIView> NavigationPatches::overlayView()
{
    return state().overlayView;
}

void NavigationPatches::setOverlayView(const std::shared_ptr<UIView>& view)
{
    state().overlayView = view;
}

long NavigationPatches::overlayTabIndex()
{
    return state().overlayTabIndex;
}

void NavigationPatches::overlayTouch(ScreenTabController& controller)
{
    // Reads the stored index on every tap, so a later tab layout's index affects buttons that were
    // created earlier.
    controller.setSelectedIndex(overlayTabIndex());
}
