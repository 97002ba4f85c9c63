/*
 * Implements the process-wide application object that sharedApplication makes once: state changes
 * posted as notifications, URL opening checked against a set of lower-case schemes, weakly held
 * windows, status bar style and visibility, and push registration answered on the main queue.
 * Delegate classes sit in a mutex-guarded registry filled by static initialisers and read by
 * delegateWithClassName. Status bar updates walk from the key window's root screen through its
 * presented screens and then the children they name; a change of hidden state makes every shown
 * window lay out again. The simulate methods move the state one step at a time along active,
 * inactive, background.
 */
#include "UIKit/UIApplication.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <map>
#include <mutex>

#include "Foundation/Dispatch.h"
#include "Foundation/MainThreadChecker.h"
#include "Foundation/NSBundle.h"
#include "Foundation/NSNotificationCenter.h"
#include "Foundation/NSRunLoop.h"
#include "UIKit/PushRegistration.h"
#include "UIKit/SoftwareKeyboard.h"
#include "UIKit/UIApplicationDelegate.h"
#include "UIKit/UIDevice.h"
#include "UIKit/UIKitLog.h"
#include "UIKit/UIScreen.h"
#include "UIKit/UIUserNotificationSettings.h"
#include "UIKit/UIViewController.h"
#include "UIKit/UIWindow.h"

const std::string UIApplicationDidEnterBackgroundNotification = "UIApplicationDidEnterBackgroundNotification";
const std::string UIApplicationWillEnterForegroundNotification = "UIApplicationWillEnterForegroundNotification";
const std::string UIApplicationWillResignActiveNotification = "UIApplicationWillResignActiveNotification";
const std::string UIApplicationDidBecomeActiveNotification = "UIApplicationDidBecomeActiveNotification";
// Its scheme is among the default openable schemes, so canOpenURL accepts it unless a test
// replaces the set.
const std::string UIApplicationOpenSettingsURLString = "app-settings:";

namespace {

// The scheme of an absolute URL, lower-cased; empty when the text has none (RFC 3986:
// a letter, then letters, digits, '+', '-' or '.', then ':').
std::string urlScheme(const std::string& url)
{
    auto colon = url.find(':');
    if (colon == std::string::npos || colon == 0)
        return {};
    // The cast keeps bytes above 127 from reaching the C character functions as negative values.
    if (!std::isalpha(static_cast<unsigned char>(url[0])))
        return {};
    std::string scheme;
    for (size_t i = 0; i < colon; ++i) {
        auto c = static_cast<unsigned char>(url[i]);
        if (!std::isalnum(c) && c != '+' && c != '-' && c != '.')
            return {};
        scheme += static_cast<char>(std::tolower(c));
    }
    return scheme;
}

// True when there is no main bundle, or the key is missing or neither a boolean nor a number.
bool usesViewControllerBasedStatusBarAppearance()
{
    auto bundle = NSBundle::mainBundle();
    if (!bundle)
        return true;
    auto value = bundle->objectForInfoDictionaryKey("UIViewControllerBasedStatusBarAppearance");
    if (value.is_boolean())
        return value.get<bool>();
    // Any non-zero number counts as true, so 0.5 means yes and only 0 means no.
    if (value.is_number())
        return value.get<double>() != 0;
    return true;
}

struct DelegateClassRegistry {
    std::mutex mutex;
    std::map<std::string, UIApplication::DelegateFactory> factories;
};

// Filled while the program loads, from static initialisers of other files: made on first use.
DelegateClassRegistry& delegateClassRegistry()
{
    // A function-local static is made on its first call, so a registration from another file's
    // static initialiser finds it made whatever order the files initialise in.
    static DelegateClassRegistry registry;
    return registry;
}

} // namespace

bool UIApplication::registerDelegateClass(const std::string& className, DelegateFactory factory)
{
    auto& registry = delegateClassRegistry();
    std::lock_guard lock(registry.mutex);
    // emplace keeps an existing entry and reports false, so the first registration of a name wins.
    return registry.factories.emplace(className, std::move(factory)).second;
}

std::shared_ptr<UIApplicationDelegate> UIApplication::delegateWithClassName(const std::string& className)
{
    DelegateFactory factory;
    {
        auto& registry = delegateClassRegistry();
        std::lock_guard lock(registry.mutex);
        auto it = registry.factories.find(className);
        if (it == registry.factories.end())
            return nullptr;
        // The factory is copied out and called after the lock is released, so a factory that
        // registers or looks up a class does not deadlock on the non-recursive mutex.
        factory = it->second;
    }
    // An empty factory stored under the name also gives nullptr.
    return factory ? factory() : nullptr;
}

void UIApplication::registerUserNotificationSettings(const std::shared_ptr<UIUserNotificationSettings>& notificationSettings)
{
    if (!notificationSettings) {
        UIKitLog("registerUserNotificationSettings: no settings; ignored");
        return;
    }
    // The granted types are worked out now but stored only on a later main-queue turn, so
    // currentUserNotificationSettings still returns the old settings right after this call.
    auto granted = UIUserNotificationSettings::settingsForTypes_categories(
        PushRegistration::sharedInstance()->grantedTypesForRequestedTypes(notificationSettings->types()), notificationSettings->categories());
    dispatch_async(dispatch_get_main_queue(), [granted] {
        auto application = UIApplication::sharedApplication();
        application->m_notificationSettings = granted;
        // The delegate is read when the block runs, so one set after the call still hears the
        // answer.
        auto delegate = application->delegate();
        if (delegate && delegate->respondsToApplication_didRegisterUserNotificationSettings())
            delegate->application_didRegisterUserNotificationSettings(application, granted);
    });
}

void UIApplication::registerForRemoteNotifications()
{
    PushRegistration::sharedInstance()->registerForRemoteNotifications(
        [](const std::optional<NSData>& deviceToken, const std::shared_ptr<NSError>& error) {
            auto application = UIApplication::sharedApplication();
            auto delegate = application->delegate();
            // A token marks success; without one only the failure callback runs, and an earlier
            // success is not undone.
            if (deviceToken) {
                application->m_registeredForRemoteNotifications = true;
                if (delegate && delegate->respondsToApplication_didRegisterForRemoteNotificationsWithDeviceToken())
                    delegate->application_didRegisterForRemoteNotificationsWithDeviceToken(application, *deviceToken);
                return;
            }
            if (delegate && delegate->respondsToApplication_didFailToRegisterForRemoteNotificationsWithError())
                delegate->application_didFailToRegisterForRemoteNotificationsWithError(application, error);
        });
}

void UIApplication::terminateWithStatus(int status)
{
    m_terminationStatus = status;
    // Nothing is torn down here; whoever runs the main run loop sees it stop and can read
    // terminationStatus.
    NSRunLoop::mainRunLoop()->stop();
}

std::set<std::string> UIApplication::defaultOpenableSchemes()
{
    return {"http", "https", "mailto", "tel", "app-settings"};
}

std::shared_ptr<UIApplication> UIApplication::sharedApplication()
{
    // Made on the first call and kept for the process; resetForTesting clears its state instead of
    // making a new one.
    static const auto application = std::make_shared<UIApplication>();
    return application;
}

bool UIApplication::canOpenURL(const std::string& url) const
{
    auto scheme = urlScheme(url);
    // The scheme is lower-cased first, so "MAILTO:a" is openable when "mailto" is in the set; set
    // entries must be lower case to ever match.
    return !scheme.empty() && m_openableSchemes.count(scheme) > 0;
}

bool UIApplication::openURL(const std::string& url)
{
    if (!canOpenURL(url)) {
        UIKitLog("cannot open URL \"%s\": no application handles it", url.c_str());
        return false;
    }
    UIKitLog("opening URL \"%s\"", url.c_str());
    // Only recorded for openedURLs; nothing is launched.
    m_openedURLs.push_back(url);
    return true;
}

void UIApplication::openURL_options_completionHandler(const std::string& url, const NSDictionary& options,
                                                      std::function<void(bool success)> completion)
{
    // The operation came with system 10; older systems do not have it, so nothing opens there.
    // Callers that still support them must pick the older operation themselves.
    const std::string& version = UIDevice::currentDevice()->systemVersion();
    // strtol reads the leading number: "9.3" gives 9 and is refused, "10.0" gives 10; a version
    // without leading digits reads as 0. When refused, the completion is never called.
    if (std::strtol(version.c_str(), nullptr, 10) < 10) {
        UIKitLog("openURL:options:completionHandler: is not available on system %s", version.c_str());
        return;
    }
    bool success = openURL(url);
    if (completion)
        dispatch_async(dispatch_get_main_queue(), [completion = std::move(completion), success] { completion(success); });
}

void UIApplication::sendEvent(const std::shared_ptr<UIEvent>& event)
{
    KVN_ASSERT_MAIN_THREAD();
    auto window = keyWindow();
    if (!window) {
        UIKitLog("no key window to send a touch event to; dropped");
        return;
    }
    window->sendEvent(event);
}

std::vector<std::shared_ptr<UIWindow>> UIApplication::windows() const
{
    std::vector<std::shared_ptr<UIWindow>> result;
    // Windows that have gone away are skipped but stay in m_windows until the next
    // windowBecameVisible prunes them.
    for (const auto& weak : m_windows)
        if (auto window = weak.lock())
            result.push_back(window);
    return result;
}

void UIApplication::windowBecameVisible(const std::shared_ptr<UIWindow>& window)
{
    // A window already listed keeps its place, so the order stays the order in which windows were
    // first shown.
    std::erase_if(m_windows, [](const auto& weak) { return weak.expired(); });
    for (const auto& weak : m_windows)
        if (weak.lock() == window)
            return;
    m_windows.push_back(window);
}

void UIApplication::windowBecameKey(const std::shared_ptr<UIWindow>& window)
{
    // Held weakly: once the key window is destroyed, keyWindow answers nullptr and sendEvent drops
    // events.
    m_keyWindow = window;
}

void UIApplication::updateStatusBarAppearance()
{
    if (!usesViewControllerBasedStatusBarAppearance())
        return;
    auto window = keyWindow();
    if (!window)
        return;
    auto top = window->rootViewController();
    if (!top)
        return;
    // Screens presented in place of what was below decide; alerts and other overlays only when
    // they capture the status bar's appearance.
    for (auto presented = top->presentedViewController(); presented; presented = presented->presentedViewController()) {
        auto style = presented->modalPresentationStyle();
        // Custom is the style alerts use; a skipped overlay does not end the walk, so a
        // full-screen screen presented above it still becomes top.
        bool overlay = style == UIModalPresentationStyle::Custom || style == UIModalPresentationStyle::OverCurrentContext ||
                       style == UIModalPresentationStyle::OverFullScreen || style == UIModalPresentationStyle::Popover;
        if (!overlay || presented->modalPresentationCapturesStatusBarAppearance())
            top = presented;
    }
    // The style comes from the chosen screen itself; hiding is asked of the child chain below it.
    m_statusBarStyle = top->preferredStatusBarStyle();
    // A container hands the choice down to the child it names, and that child may again.
    auto decider = top;
    // The walk stops at 64 levels or when a screen names no child or itself, so a chain that
    // cycles cannot spin forever.
    for (int depth = 0; depth < 64; ++depth) {
        auto child = decider->childViewControllerForStatusBarHidden();
        if (!child || child == decider)
            break;
        decider = child;
    }
    applyStatusBarHidden(decider->prefersStatusBarHidden());
}

void UIApplication::setStatusBarHidden_withAnimation(bool hidden, UIStatusBarAnimation)
{
    // With view-controller-based appearance the screens decide; the app's call is ignored.
    if (usesViewControllerBasedStatusBarAppearance())
        return;
    applyStatusBarHidden(hidden);
}

void UIApplication::applyStatusBarHidden(bool hidden)
{
    // Windows lay out again only on a real change.
    if (hidden == m_statusBarHidden)
        return;
    m_statusBarHidden = hidden;
    // The room at the top of every screen changed: bars and guides take their new places.
    for (const auto& shown : windows())
        shown->statusBarFrameDidChange({});
}

CGRect UIApplication::statusBarFrame() const
{
    if (m_statusBarHidden)
        return CGRectZero;
    return CGRectMake(0, 0, UIScreen::mainScreen()->bounds().size.width, UIStatusBarHeight);
}

void UIApplication::setState(UIApplicationState state, const std::string& notification)
{
    // The state is set before posting, so observers read the new applicationState.
    m_state = state;
    NSNotificationCenter::defaultCenter()->postNotificationName_object_userInfo(notification, this);
    // Only becoming active reaches the delegate; the other changes go to notification observers
    // alone.
    if (notification == UIApplicationDidBecomeActiveNotification)
        if (auto delegate = this->delegate())
            delegate->applicationDidBecomeActive(sharedApplication());
}

void UIApplication::simulateRemoteNotification(const nlohmann::json& payload)
{
    KVN_ASSERT_MAIN_THREAD();
    if (auto delegate = this->delegate())
        delegate->application_didReceiveRemoteNotification(sharedApplication(), payload);
}

void UIApplication::simulateResignActive()
{
    // Each step acts only from the state just before it, so a repeated call or one from the wrong
    // state does nothing.
    if (m_state == UIApplicationState::Active)
        setState(UIApplicationState::Inactive, UIApplicationWillResignActiveNotification);
}

void UIApplication::simulateBecomeActive()
{
    if (m_state == UIApplicationState::Inactive)
        setState(UIApplicationState::Active, UIApplicationDidBecomeActiveNotification);
}

void UIApplication::simulateEnterBackground()
{
    // From Active this posts two notifications through Inactive; from Background nothing happens.
    simulateResignActive();
    if (m_state == UIApplicationState::Inactive)
        setState(UIApplicationState::Background, UIApplicationDidEnterBackgroundNotification);
}

void UIApplication::simulateEnterForeground()
{
    // From Inactive only the become-active step runs; from Active nothing happens.
    if (m_state == UIApplicationState::Background)
        setState(UIApplicationState::Inactive, UIApplicationWillEnterForegroundNotification);
    simulateBecomeActive();
}

void UIApplication::resetForTesting()
{
    kvn::SoftwareKeyboard::shared().resetForTesting();
    m_state = UIApplicationState::Active;
    m_delegate.reset();
    m_notificationSettings.reset();
    m_registeredForRemoteNotifications = false;
    m_applicationIconBadgeNumber = 0;
    m_terminationStatus.reset();
    m_keyWindow.reset();
    // Windows are forgotten without being told; live ones are simply no longer listed or key.
    m_windows.clear();
    m_statusBarStyle = UIStatusBarStyle::Default;
    m_statusBarHidden = false;
    m_idleTimerDisabled = false;
    m_openedURLs.clear();
    // Undoes setOpenableURLSchemesForTesting.
    m_openableSchemes = defaultOpenableSchemes();
}
