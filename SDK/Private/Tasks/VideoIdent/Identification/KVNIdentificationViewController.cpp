/*
 * Runs the screen of a video identification: it lays out the user's own camera, the agent's video
 * box, the cancel and chat buttons, the agent's note and one child panel at a time (info, ident
 * code, e-signing, waiting list), and it makes one KVNIdentificationHandler per attempt and acts
 * as that handler's delegate. The handler's status reports pick the panel, the camera and the
 * torch, and its errors pick an alert and how the attempt ends. setUp must run once before
 * viewDidLoad builds the view, and every attempt starts in reset. Every ending runs finishSession
 * and then routes through routeResult or closeAndReport, which record the duration, open the
 * outcome page or push the result screen, and tell the host controller. Deferred blocks hold the
 * screen weakly and check serial counters (layout, chat slides), so that a late answer never acts
 * on a panel or a chat that has since been replaced.
 */
#include "Private/Tasks/VideoIdent/Identification/KVNIdentificationViewController.h"

#include <algorithm>

#include "Foundation/BindToMainQueue.h"
#include "Foundation/Dispatch.h"
#include "Foundation/MainThreadChecker.h"
#include "Foundation/NSLog.h"
#include "Private/Extensions/AVCaptureDevice+KVNExtensions.h"
#include "Private/Extensions/UIViewController+KVNExtensions.h"
#include "Private/Helper/KVNAlert.h"
#include "Private/Helper/KVNForegroundStateHelper.h"
#include "Private/Helper/KVNImageProvider.h"
#include "Private/Helper/KVNLocalizer.h"
#include "Private/Helper/KVNLog.h"
#include "Private/Helper/KVNMessage.h"
#include "Private/Helper/KVNRequestManager.h"
#include "Private/Helper/KVNSystemInfo.h"
#include "Private/Helper/KavoniErrorCode.h"
#include "Private/Helper/KavoniErrorPrivate.h"
#include "Private/Tasks/VideoIdent/Identification/ESignature/KVNESignNativeConsentProtocolUI.h"
#include "Private/Tasks/VideoIdent/Identification/ESignature/KVNESignatureViewController.h"
#include "Private/Tasks/VideoIdent/Identification/KVNChatViewController.h"
#include "Private/Tasks/VideoIdent/Identification/KVNIdentCodeViewController.h"
#include "Private/Tasks/VideoIdent/Identification/KVNIdentificationHandler.h"
#include "Private/Tasks/VideoIdent/Identification/KVNIdentificationStatus.h"
#include "Private/Tasks/VideoIdent/Identification/KVNInfoViewController.h"
#include "Private/Tasks/VideoIdent/Identification/KVNResultViewController.h"
#include "Private/Tasks/VideoIdent/Identification/KVNWaitingListStage.h"
#include "Private/Tasks/VideoIdent/Identification/KVNWaitingListViewController.h"
#include "Private/Tasks/VideoIdent/Identification/WaitingListEnrolment.h"
#include "Private/Tasks/VideoIdent/Identification/WaitingQueuePoll.h"
#include "Private/UIElements/KVNActivityIndicatorView.h"
#include "Private/UIElements/KVNChatButton.h"
#include "Private/UIElements/KVNPositionRect.h"
#include "Private/UIElements/KVNPoweredByView.h"
#include "Private/UIElements/KVNPublisherView.h"
#include "Private/UIElements/KVNSubscriberView.h"
#include "Private/UIElements/KVNToast.h"
#include "UIKit/ConstraintMaker.h"
#include "UIKit/MadeConstraint.h"
#include "UIKit/NSLayoutXAxisAnchor.h"
#include "UIKit/NSLayoutYAxisAnchor.h"
#include "UIKit/UIAlertController.h"
#include "UIKit/UIApplication.h"
#include "UIKit/UIButton.h"
#include "UIKit/UIColor.h"
#include "UIKit/UIImage.h"
#include "UIKit/UIImageView.h"
#include "UIKit/UILayoutGuide.h"
#include "UIKit/UINavigationController.h"
#include "UIKit/UIScreen.h"
#include "UIKit/UITapGestureRecognizer.h"
#include "models/KVNIdentification.h"
#include "models/KVNVideoIdentification.h"
#include "public/KavoniAppearance.h"
#include "public/KavoniController.h"
#include "public/KavoniSettings.h"

namespace {

// Gap between the screen's edges and the cancel button, the agent's box and the chat button; also
// between the chat button and the agent's box during e-signing.
constexpr double kMargin = 15;
// The agent's box is fixed at 90 by 130 points; the remote view is also given this frame before
// its constraints apply, so it never appears at a different size first.
constexpr double kAgentBoxWidth = 90;
constexpr double kAgentBoxHeight = 130;
// Between the powered-by badge and the e-signing panel above it, whose decline button hangs
// 5 points below its card.
constexpr double kBadgeGap = 8;
// Below this height the screen is one of the smallest phones.
constexpr double kSmallScreenHeight = 568;
// Between the agent's note and the chat button.
constexpr double kToastGap = 10;

// Takes the settings of the running controller when it has any; otherwise it takes those of the
// shared identification. The result may still be null, so every caller checks it before reading a
// flag.
std::shared_ptr<KavoniSettings> currentSettings()
{
    auto controller = KavoniController::currentKavoniController();
    if (controller && controller->settings())
        return controller->settings();
    return KVNIdentification::sharedIdentification()->settings();
}

// Null until the service has answered the start, so every reader below handles the missing
// session.
std::shared_ptr<KVNVideoIdentification> videoSession() { return KVNIdentification::sharedIdentification()->videoIdentification(); }

// Before a session exists the screen treats the call as still connecting, so a local preview that
// arrives early still makes the screen ask for the video chat.
long sessionStatus()
{
    auto session = videoSession();
    return session ? session->identificationStatus() : KVNIdentificationStatusConnecting;
}

// No session means no text chat: the chat button stays hidden and is not repositioned.
bool allowTextChat()
{
    auto session = videoSession();
    return session && session->allowTextChat();
}

std::string L(const char* key) { return KVNLocalizer::localizedStringForKey(key); }

} // namespace

// Stops the queue poll so that it does not keep running after the screen is gone; its host
// closures hold the screen only weakly anyway.
KVNIdentificationViewController::~KVNIdentificationViewController()
{
    if (m_waitingQueuePoll)
        m_waitingQueuePoll->stop();
}

// Needs the screen to be owned by a shared_ptr already, so neither it nor weakSelf may be called
// from a constructor; setUp therefore runs later, from init or from viewDidLoad.
std::shared_ptr<KVNIdentificationViewController> KVNIdentificationViewController::self()
{
    return std::static_pointer_cast<KVNIdentificationViewController>(UIViewController::shared_from_this());
}

// Every deferred block and button action captures this weak reference, so none of them keeps the
// screen alive on its own.
std::weak_ptr<KVNIdentificationViewController> KVNIdentificationViewController::weakSelf() { return self(); }

// reset calls this once per attempt: each retry gets a fresh handler, with a fresh channel and a
// fresh chat store.
std::shared_ptr<KVNIdentificationHandler> KVNIdentificationViewController::makeIdentificationHandler()
{
    return std::make_shared<KVNIdentificationHandler>();
}

// Builds the parts that outlive one attempt: both timers, the waiting-list enrolment, the queue
// poll, the video views, the buttons, the note and the foreground helper. viewDidLoad attaches
// them and reset starts an attempt with them.
void KVNIdentificationViewController::setUp()
{
    KVN_ASSERT_MAIN_THREAD();
    // The two timers are only prepared here. reset starts both, and routeResult stops the duration
    // timer and stores its seconds on the shared identification.
    IdentTimerInit(&m_waitingListTimer);
    IdentTimerInit(&m_identDurationTimer);
    auto weak = weakSelf();

    // The three notifications of the waiting list and the token handed over by URL live with
    // the enrolment, which observes them for as long as the screen holds it.
    m_waitingListEnrolment = std::make_shared<kvn::WaitingListEnrolment>(kvn::WaitingListEnrolment::Host{
        .waitingList = [weak]() -> std::shared_ptr<KVNWaitingListViewController> {
            // Gives the enrolment null when the screen is gone or when no waiting-list panel is
            // up.
            auto screen = weak.lock();
            return screen ? screen->m_waitingListController : nullptr;
        },
        .showNotificationResultScreen =
            [weak] {
                if (auto screen = weak.lock())
                    kvn::WaitingListEnrolment::showNotificationResultScreen(screen->navigationController());
            },
        .finishIdentification =
            [weak] {
                // A token handed over by URL ends the session in the same way as the screen's
                // other endings: the current handler finishes and the poll stops.
                if (auto screen = weak.lock())
                    screen->tokenReceivedViaURLScheme();
            },
    });
    // Observation starts only after the host closures are in place, and it lasts for as long as
    // the screen holds the enrolment.
    m_waitingListEnrolment->startObserving();

    // Built but not started: reset restarts the poll for each attempt, and finishSession,
    // routeResult, abortToSuccessScreen and the destructor stop it.
    m_waitingQueuePoll = std::make_shared<kvn::WaitingQueuePoll>(kvn::WaitingQueuePoll::Host{
        .infoPanel = [weak]() -> std::shared_ptr<KVNInfoViewController> {
            auto screen = weak.lock();
            return screen ? screen->m_infoViewController : nullptr;
        },
        .waitingListShown =
            [weak] {
                // Reports false once the screen is gone, so that the poll never counts a waiting
                // list as shown for a screen that no longer exists.
                auto screen = weak.lock();
                return screen && screen->m_waitingListController;
            },
        .showWaitingList =
            [weak] {
                // Goes through setIdentificationLayout, which lays the waiting list over the
                // current panel and leaves m_identificationLayout unchanged.
                if (auto screen = weak.lock())
                    screen->setIdentificationLayout(KVNIdentificationLayoutWaitingList);
            },
    });

    // The views are only made here; viewDidLoad adds them to the root view in their stacking
    // order.
    m_subscriberView = std::make_shared<KVNSubscriberView>();
    m_subscriberView->init();
    m_subscriberView->setAccessibilityIdentifier("agentVideo");
    m_publisherView = std::make_shared<KVNPublisherView>();
    m_publisherView->init();
    m_publisherView->setAccessibilityIdentifier("ownVideo");
    m_idCardPositionRect = std::make_shared<KVNPositionRect>();
    m_idCardPositionRect->init();

    m_cancelButton = UIButton::buttonWithType(UIButtonTypeCustom);
    m_cancelButton->setImage_forState(KVNImageProvider::imageNamed("kvn-icon-close"), UIControlStateNormal);
    m_cancelButton->setAccessibilityLabel(L("CANCEL"));
    // The action captures the screen only weakly, so the button does not keep it alive; a tap runs
    // cancelButtonPressed on the main queue.
    m_cancelButton->addTarget_action_forControlEvents(
        self(),
        kvn::bindToMainQueue(weak, [](KVNIdentificationViewController& screen, const std::shared_ptr<UIControl>& sender) {
            screen.cancelButtonPressed(sender);
        }),
        UIControlEventTouchUpInside);

    m_chatButton = std::make_shared<KVNChatButton>();
    m_chatButton->init();
    // Hidden until the agent's video arrives, and then shown only if the session allows text chat.
    m_chatButton->setHidden(true);
    m_chatButton->setAccessibilityLabel(L("VIDEO_IDENT_CHAT_BUTTON"));
    m_chatButton->addTarget_action_forControlEvents(
        self(),
        kvn::bindToMainQueue(weak, [](KVNIdentificationViewController& screen, const std::shared_ptr<UIControl>& sender) {
            screen.chatButtonTapped(sender);
        }),
        UIControlEventTouchUpInside);

    m_toast = std::make_shared<KVNToast>();
    m_toast->init();
    // Tapping the agent's note opens the chat; presentChat also dismisses the note.
    auto tap = std::make_shared<UITapGestureRecognizer>();
    tap->initWithTarget_action(self(), kvn::bindToMainQueue(weak, [](KVNIdentificationViewController& screen,
                                                                     const std::shared_ptr<UIGestureRecognizer>&) { screen.presentChat(); }));
    m_toast->addGestureRecognizer(tap);

    // Registered in viewWillAppear and unregistered in viewWillDisappear, so foreground changes
    // are reported only while the screen is visible.
    m_foregroundStateHelper = std::make_shared<KVNForegroundStateHelper>();
    m_foregroundStateHelper->init();
}

void KVNIdentificationViewController::viewDidLoad()
{
    // Made without init, as a plain new screen may be: set up on first use instead.
    if (!m_subscriberView)
        setUp();
    // On that device no ID card frame is added to the view, and the constraint step below is
    // skipped; the card statuses then never show the frame.
    m_isPhone4S = KVNSystemInfo::isPhone4S();
    UIViewController::viewDidLoad();
    // Forgets any panels from an earlier load, so that the layout switch in reset builds them
    // again for this view.
    m_infoViewController.reset();
    m_waitingListController.reset();
    m_codeViewController.reset();
    m_eSignatureViewController.reset();
    m_nativeEsignViewController.reset();
    auto root = view();
    root->setBackgroundColor(UIColor::whiteColor());

    // The order of these calls sets the stacking: own camera at the bottom, then the card frame,
    // the agent's box, cancel, chat, and the note on top. Panels inserted later go directly above
    // the agent's box, so they sit under the buttons and the note.
    root->addSubview(m_publisherView);
    if (!m_isPhone4S)
        root->addSubview(m_idCardPositionRect);
    root->addSubview(m_subscriberView);
    root->addSubview(m_cancelButton);
    root->addSubview(m_chatButton);
    root->addSubview(m_toast);
    m_idCardPositionRect->setHidden(true);

    // The own camera fills the whole screen, and everything else floats over it.
    Layout::ConstraintMaker::make(m_publisherView, [&](Layout::ConstraintMaker& make) { make.edges().equalTo(root); });
    auto topGuide = topLayoutGuide();
    Layout::ConstraintMaker::make(m_subscriberView, [&](Layout::ConstraintMaker& make) {
        make.right().equalTo(root).offset(-kMargin);
        make.top().equalTo(topGuide->bottomAnchor()).offset(kMargin);
        make.width().equalTo(kAgentBoxWidth);
        make.height().equalTo(kAgentBoxHeight);
    });
    Layout::ConstraintMaker::make(m_cancelButton, [&](Layout::ConstraintMaker& make) {
        make.left().equalTo(root).offset(kMargin);
        make.top().equalTo(topGuide->bottomAnchor()).offset(kMargin);
    });
    // Centred, unless the chat button would be under it (see adjustChatButtonPosition).
    Layout::ConstraintMaker::make(m_toast, [&](Layout::ConstraintMaker& make) {
        make.centerX().equalTo(root);
        // The centring is only high priority, so the minimum left and top insets and the clearance
        // from the chat button (keepToastClearOfChatButton) win over it when they conflict.
        make.centerY().equalTo(root).priorityHigh();
        make.left().greaterThanOrEqualTo(root).offset(20);
        make.top().greaterThanOrEqualTo(root).offset(50);
    });
    if (!m_isPhone4S) {
        // Centred across, and raised by a tenth of its centred offset down, so the card sits
        // where the agent's view of the camera is sharpest.
        root->layoutIfNeeded();
        // The layout pass before this makes the bounds and the card frame's size real. For
        // example, with bounds of 375 by 667 and a card of 300 by 190: x = 187 − 150 = 37, and y =
        // (333 − 95) × 0.9 = 214.2, which truncates to 214.
        CGSize bounds = root->bounds().size;
        CGSize frame = m_idCardPositionRect->frame().size;
        const double x = static_cast<long>(bounds.width * 0.5) - static_cast<long>(frame.width * 0.5);
        const double y = static_cast<long>((static_cast<long>(bounds.height * 0.5) - static_cast<long>(frame.height * 0.5)) * 0.9);
        Layout::ConstraintMaker::make(m_idCardPositionRect, [&](Layout::ConstraintMaker& make) {
            make.left().equalTo(root).offset(x);
            make.top().equalTo(root).offset(y);
            make.width().equalTo(frame.width);
            make.height().equalTo(frame.height);
        });
    }

    // Every load of the view begins a fresh attempt with a new handler.
    reset();
}

void KVNIdentificationViewController::viewWillAppear(bool animated)
{
    UIViewController::viewWillAppear(animated);
    KVNExtensions::resetStatusBarStyleAnimated(self(), true);
    // Keeps the device from locking during the call; viewWillDisappear turns this back off,
    // including when a result screen is pushed on top.
    UIApplication::sharedApplication()->setIdleTimerDisabled(true);
    if (auto navigation = navigationController(); navigation && !navigation->isNavigationBarHidden())
        navigation->setNavigationBarHidden_animated(true, true);
    // The delegate is set before registering, so the first notification already has a receiver.
    m_foregroundStateHelper->setDelegate(std::weak_ptr<KVNForegroundStateDelegate>(self()));
    m_foregroundStateHelper->registerForNotifications();
}

void KVNIdentificationViewController::viewWillDisappear(bool animated)
{
    UIViewController::viewWillDisappear(animated);
    UIApplication::sharedApplication()->setIdleTimerDisabled(false);
    m_foregroundStateHelper->unregisterFromNotifications();
}

// While the DocuSign panel is present, it decides whether the status bar is hidden; without it
// this returns null and the screen keeps its own setting.
std::shared_ptr<UIViewController> KVNIdentificationViewController::childViewControllerForStatusBarHidden() const
{
    return m_eSignatureViewController;
}

// Starts an attempt, both on load and from the Retry button of a failed start.
void KVNIdentificationViewController::reset()
{
    KVN_ASSERT_MAIN_THREAD();
    loadViewIfNeeded();
    IdentTimerStart(&m_waitingListTimer);
    IdentTimerStart(&m_identDurationTimer);
    // An open chat belongs to the previous handler's store, so it slides away.
    dismissChat();
    // Switching to None first removes every panel. The Info switch below therefore always builds a
    // fresh info panel, instead of returning early because the layout is already Info.
    setIdentificationLayout(KVNIdentificationLayoutNone);

    // Late reports from the previous handler no longer reach this screen once its delegate is
    // cleared.
    if (m_identificationHandler)
        m_identificationHandler->setDelegate({});
    m_identificationHandler = makeIdentificationHandler();
    m_identificationHandler->initWithDelegate(std::weak_ptr<KVNIdentificationHandlerDelegate>(self()));
    // From here on the chat button counts unread messages in the new handler's store.
    m_chatButton->setMessageProvider(m_identificationHandler->messageProvider());
    m_chatButton->setHidden(true);

    m_publisherView->activityIndicator()->startAnimating();
    setIdentificationLayout(KVNIdentificationLayoutInfo);
    // The info panel shows the connecting state until the agent's first status arrives.
    if (m_infoViewController)
        m_infoViewController->updateForIdentificationStatus(KVNIdentificationStatusConnecting);
    // The agent's box appears only once the local preview exists (didCreateLocalVideoControl).
    m_subscriberView->setHidden(true);

    auto weak = weakSelf();
    // The block runs only after the channel and the call have started; the service then learns
    // whether the app is in the foreground right now.
    m_identificationHandler->startIdentification([weak] {
        if (auto screen = weak.lock())
            screen->sendForegroundStateToBackend(screen->m_foregroundStateHelper->isInForeground());
    });
    m_waitingQueuePoll->reset();
}

// Inserting the panel directly above the agent's box keeps the cancel button, the chat button and
// the note above it.
void KVNIdentificationViewController::addChildPanel(const std::shared_ptr<UIViewController>& child)
{
    addChildViewController(child);
    view()->insertSubview_aboveSubview(child->view(), m_subscriberView);
    child->didMoveToParentViewController(self());
}

// Takes every panel off the screen and drops every reference. A reference left behind would still
// steer adjustPoweredByPosition, addCaptureFrame and the status handling.
void KVNIdentificationViewController::removeChildPanels()
{
    auto me = self();
    KVNExtensions::removeViewController(me, m_infoViewController);
    KVNExtensions::removeViewController(me, m_codeViewController);
    KVNExtensions::removeViewController(me, m_eSignatureViewController);
    KVNExtensions::removeViewController(me, m_nativeEsignViewController);
    KVNExtensions::removeViewController(me, m_waitingListController);
    m_infoViewController.reset();
    m_codeViewController.reset();
    m_eSignatureViewController.reset();
    m_nativeEsignViewController.reset();
    m_waitingListController.reset();
}

// Any call removes the signature capture frame, even one that keeps the same layout, so that the
// frame lasts only until the next status. Repeating the same layout then returns early, so the
// existing panel is kept and only updated.
void KVNIdentificationViewController::setIdentificationLayout(long layout)
{
    KVN_ASSERT_MAIN_THREAD();
    if (m_signatureMaskImageView) {
        m_signatureMaskImageView->removeFromSuperview();
        m_signatureMaskImageView.reset();
    }
    if (layout == m_identificationLayout)
        return;
    auto root = view();

    // The waiting list is laid over the current panel: m_identificationLayout and the serial stay
    // the same, so the panel beneath remains and a later status can switch layouts normally.
    if (layout == KVNIdentificationLayoutWaitingList) {
        placeWaitingList();
    } else {
        m_identificationLayout = layout;
        // The serial changes with every real layout change; the native e-signing answer compares
        // against it before it shows anything.
        ++m_layoutSerial;
        removeChildPanels();
        switch (layout) {
        case KVNIdentificationLayoutInfo: {
            m_infoViewController = std::make_shared<KVNInfoViewController>();
            m_infoViewController->init();
            addChildPanel(m_infoViewController);
            // The info panel is pinned to the bottom and to both sides, and its height comes from
            // its own content.
            Layout::ConstraintMaker::make(m_infoViewController->view(),
                                          [&](Layout::ConstraintMaker& make) { make.bottom().left().right().equalTo(root); });
            adjustPoweredByPosition();
            break;
        }
        case KVNIdentificationLayoutIdentCode: {
            m_codeViewController = std::make_shared<KVNIdentCodeViewController>();
            m_codeViewController->init();
            m_codeViewController->setDelegate(self());
            addChildPanel(m_codeViewController);
            // The code panel covers the whole screen, so the chat button moves up level with the
            // cancel button.
            Layout::ConstraintMaker::make(m_codeViewController->view(), [&](Layout::ConstraintMaker& make) { make.edges().equalTo(root); });
            break;
        }
        case KVNIdentificationLayoutESigning: {
            // The session's consent protocol picks the e-signing panel. Any other value, or no
            // session at all, changes the layout but shows no panel.
            auto session = videoSession();
            auto protocol = session ? session->consentProtocolVersion() : std::nullopt;
            if (protocol == std::optional<std::string>("docusign")) {
                m_eSignatureViewController = std::make_shared<KVNESignatureViewController>();
                m_eSignatureViewController->init();
                m_eSignatureViewController->setDelegate(self());
                addChildViewController(m_eSignatureViewController);
                // Asks the screen again for childViewControllerForStatusBarHidden, which now
                // returns this panel.
                setNeedsStatusBarAppearanceUpdate();
                // Inserted below the agent's box, so the agent's video stays visible over the
                // signing panel.
                root->insertSubview_belowSubview(m_eSignatureViewController->view(), m_subscriberView);
                m_eSignatureViewController->didMoveToParentViewController(self());
                Layout::ConstraintMaker::make(m_eSignatureViewController->view(),
                                              [&](Layout::ConstraintMaker& make) { make.edges().equalTo(root); });
            } else if (protocol == std::optional<std::string>("native")) {
                auto weak = weakSelf();
                // The approval phrases are loaded first, and the consent screen is added only when
                // they loaded without an error; after a failure, nothing is shown.
                KVNRequestManager::sharedManager()->requestApprovalPhrases(
                    [weak, serial = m_layoutSerial](const std::shared_ptr<NSError>& error) {
                        auto screen = weak.lock();
                        // The agent may have moved on while the phrases were loading, and may even
                        // have begun e-signing again: only the answer for the e-signing still
                        // running shows its consent screen.
                        if (!error && screen && screen->m_layoutSerial == serial)
                            screen->showNativeEsigningUserInterface();
                    });
            }
            break;
        }
        default:
            break;
        }
    }
    // Runs after every call, the waiting list included, so the chat button and the badge follow
    // the panel that is now showing.
    adjustChatButtonPosition();
    adjustPoweredByPosition();
}

// Replaces any waiting-list panel. With a forced waiting list, or without an info panel, the new
// panel takes the bottom and asks for notifications; otherwise it sits one point above the info
// panel and offers the waiting list.
void KVNIdentificationViewController::placeWaitingList()
{
    auto root = view();
    removeWaitingList();
    m_waitingListController = std::make_shared<KVNWaitingListViewController>();
    m_waitingListController->init();
    m_waitingListController->setDelegate(self());
    addChildViewController(m_waitingListController);
    auto panel = m_waitingListController->view();
    root->insertSubview_aboveSubview(panel, m_subscriberView);
    m_waitingListController->didMoveToParentViewController(self());
    if (KVNIdentification::sharedIdentification()->forceWaitingList() || !m_infoViewController) {
        // The info panel goes as a child but its reference stays: the poll keeps feeding it.
        KVNExtensions::removeViewController(self(), m_infoViewController);
        Layout::ConstraintMaker::make(panel, [&](Layout::ConstraintMaker& make) { make.bottom().left().right().equalTo(root); });
        // Here the panel opens straight at the notification request; in the other case it first
        // makes the offer.
        m_waitingListController->presentStage(KVNWaitingListStageRequestNotification);
    } else {
        auto info = m_infoViewController->view();
        Layout::ConstraintMaker::make(panel, [&](Layout::ConstraintMaker& make) {
            make.bottom().equalTo(info->topAnchor()).offset(-1);
            make.left().right().equalTo(root);
        });
        m_waitingListController->presentStage(KVNWaitingListStageOffer);
    }
    // The badge is placed above the waiting-list panel, which adjustPoweredByPosition prefers over
    // every other panel.
    adjustPoweredByPosition();
}

void KVNIdentificationViewController::removeWaitingList()
{
    if (!m_waitingListController)
        return;
    KVNExtensions::removeViewController(self(), m_waitingListController);
    m_waitingListController.reset();
}

// The consent screen is added as the root view's last subview, so it lies above the agent's box,
// the buttons and the note.
void KVNIdentificationViewController::showNativeEsigningUserInterface()
{
    // One consent screen at most: one left behind unreferenced would cover the call and every
    // later panel for good.
    KVNExtensions::removeViewController(self(), m_nativeEsignViewController);
    m_nativeEsignViewController = std::make_shared<KVNESignNativeConsentProtocolUI>();
    m_nativeEsignViewController->init();
    m_nativeEsignViewController->setDelegate(self());
    addChildViewController(m_nativeEsignViewController);
    m_nativeEsignViewController->didMoveToParentViewController(self());
    // Hidden here, the agent's box comes back only with the agent's next remote video.
    m_subscriberView->setHidden(true);
    // The consent covers everything; a chat merely hidden under it would still count as open,
    // so the chat button would do nothing afterwards and the agent's messages would be neither
    // shown nor counted. Closed, they count as unread and the button opens the chat again.
    removeChat();
    auto root = view();
    root->addSubview(m_nativeEsignViewController->view());
    Layout::ConstraintMaker::make(m_nativeEsignViewController->view(), [&](Layout::ConstraintMaker& make) { make.edges().equalTo(root); });
}

// Rebuilds the badge on every call, so a badge left from the previous layout never stays. Its
// anchor is the first of: the waiting list, the info panel while it is attached, the code panel,
// otherwise the bottom of the screen.
void KVNIdentificationViewController::adjustPoweredByPosition()
{
    if (m_poweredByView) {
        m_poweredByView->removeFromSuperview();
        m_poweredByView.reset();
    }
    // Without settings no badge is shown, in the same way as when the setting turns it off.
    auto settings = currentSettings();
    // On the smallest phones the e-signing panels need the whole height under the agent's video:
    // the pad and the buttons of the signature panel have no room beside the badge there.
    const bool eSigningOnSmallScreen = m_eSignatureViewController && UIScreen::mainScreen()->bounds().size.height < kSmallScreenHeight;
    if (!settings || !settings->showPoweredBy() || eSigningOnSmallScreen) {
        // With no badge below it, the DocuSign panel may use the full height again.
        if (m_eSignatureViewController)
            m_eSignatureViewController->setBottomClearance(0);
        return;
    }
    auto root = view();
    m_poweredByView = std::make_shared<KVNPoweredByView>();
    m_poweredByView->init();
    root->insertSubview_aboveSubview(m_poweredByView, m_subscriberView);
    // The info panel counts only while it is still a child, because placeWaitingList detaches it
    // but keeps the reference.
    std::shared_ptr<UIView> above;
    if (m_waitingListController)
        above = m_waitingListController->view();
    else if (m_infoViewController && m_infoViewController->parentViewController())
        above = m_infoViewController->view();
    else if (m_codeViewController)
        above = m_codeViewController->view();
    Layout::ConstraintMaker::make(m_poweredByView, [&](Layout::ConstraintMaker& make) {
        make.left().equalTo(root);
        if (above)
            make.bottom().equalTo(above->topAnchor());
        else
            make.bottom().equalTo(root);
    });
    // The e-signing panels reach down to the bottom, where the badge is: they end above it,
    // backdrop included, so that it covers none of their buttons.
    if (m_eSignatureViewController) {
        // The first layout pass makes the badge's frames current. For example, on a 667-point
        // screen with the badge at 600 and its backdrop at 590, badgeTop is 590 and the clearance
        // is 667 − 590 + 8 = 85. The second pass applies that clearance right away.
        root->layoutIfNeeded();
        const CGRect backdrop = m_poweredByView->convertRect_toView(m_poweredByView->backdrop()->frame(), root);
        const double badgeTop = std::min(CGRectGetMinY(m_poweredByView->frame()), CGRectGetMinY(backdrop));
        m_eSignatureViewController->setBottomClearance(root->bounds().size.height - badgeTop + kBadgeGap);
        root->layoutIfNeeded();
    }
}

// Does nothing before the button is in the view or when the session allows no chat. Taking it out
// and putting it back drops its old constraints, and inserting it below the note keeps the note in
// front.
void KVNIdentificationViewController::adjustChatButtonPosition()
{
    if (!m_chatButton->superview() || !allowTextChat())
        return;
    auto root = view();
    // The full alpha is set again each time the button is placed.
    m_chatButton->setAlpha(1);
    m_chatButton->removeFromSuperview();
    root->insertSubview_belowSubview(m_chatButton, m_toast);
    switch (m_identificationLayout) {
    case KVNIdentificationLayoutInfo:
        // Without an info panel there is nothing to pin to, and the button gets no new
        // constraints.
        if (!m_infoViewController)
            break;
        Layout::ConstraintMaker::make(m_chatButton, [&](Layout::ConstraintMaker& make) {
            make.right().equalTo(root).offset(-kMargin);
            make.bottom().equalTo(m_infoViewController->view()->topAnchor()).offset(-10);
        });
        break;
    case KVNIdentificationLayoutIdentCode:
        // With the code panel covering the screen, the button sits at the top right, level with
        // the cancel button.
        Layout::ConstraintMaker::make(m_chatButton, [&](Layout::ConstraintMaker& make) {
            make.top().equalTo(m_cancelButton->topAnchor());
            make.right().equalTo(root).offset(-kMargin);
        });
        break;
    case KVNIdentificationLayoutESigning:
        // During e-signing the agent's box takes the top right corner, so the button stands to its
        // left.
        Layout::ConstraintMaker::make(m_chatButton, [&](Layout::ConstraintMaker& make) {
            make.top().equalTo(m_cancelButton->topAnchor());
            make.right().equalTo(m_subscriberView->leftAnchor()).offset(-kMargin);
        });
        break;
    default:
        break;
    }
    // The button was just taken out of the view, and that dropped the note's clearance from it, so
    // the clearance is made again.
    keepToastClearOfChatButton();
}

// Only one clearance constraint exists at a time: the old one is uninstalled first. Nothing is
// added unless the note and the button share a superview, because a constraint between them needs
// a common ancestor.
void KVNIdentificationViewController::keepToastClearOfChatButton()
{
    // The agent's note grows from the centre with its text; a long one would reach the chat
    // button, under the note on the info panel, over it everywhere else. It moves away instead.
    if (m_toastClearOfChatButton) {
        m_toastClearOfChatButton->uninstall();
        m_toastClearOfChatButton.reset();
    }
    if (!m_chatButton->superview() || m_toast->superview() != m_chatButton->superview())
        return;
    Layout::ConstraintMaker::make(m_toast, [&](Layout::ConstraintMaker& make) {
        if (m_identificationLayout == KVNIdentificationLayoutInfo)
            m_toastClearOfChatButton = make.bottom().lessThanOrEqualTo(m_chatButton->topAnchor()).offset(-kToastGap).kept();
        else
            m_toastClearOfChatButton = make.top().greaterThanOrEqualTo(m_chatButton->bottomAnchor()).offset(kToastGap).kept();
    });
}

// Lays a brand-tinted signature frame over the camera between the agent's box and the info panel,
// 32 points from each. Without an info panel its bottom is unbound. The next
// setIdentificationLayout call removes it.
void KVNIdentificationViewController::addCaptureFrame()
{
    auto root = view();
    m_signatureMaskImageView = std::make_shared<UIImageView>();
    m_signatureMaskImageView->init();
    m_signatureMaskImageView->setTintColor(KavoniAppearance::sharedAppearance()->primaryBrandColor());
    m_signatureMaskImageView->setContentMode(UIViewContentModeScaleAspectFit);
    if (auto image = KVNImageProvider::imageNamed("kvn-signature-capture-frame"))
        m_signatureMaskImageView->setImage(image->imageWithRenderingMode(UIImageRenderingModeAlwaysTemplate));
    // The lowest vertical hugging lets the image stretch over the whole gap between its two
    // anchors.
    m_signatureMaskImageView->setContentHuggingPriority_forAxis(1, UILayoutConstraintAxis::Vertical);
    root->addSubview(m_signatureMaskImageView);
    Layout::ConstraintMaker::make(m_signatureMaskImageView, [&](Layout::ConstraintMaker& make) {
        make.leading().equalTo(root).offset(kMargin);
        make.trailing().equalTo(root).offset(-kMargin);
        make.top().equalTo(m_subscriberView->bottomAnchor()).offset(32);
        if (m_infoViewController)
            make.bottom().equalTo(m_infoViewController->view()->topAnchor()).offset(-32);
    });
}

// Opens the chat, or keeps the one on screen. An open chat that is not closing stays as it is. A
// closing chat of the same store comes back. A closing chat of an older store finishes its slide
// alone while a new one opens.
void KVNIdentificationViewController::presentChat()
{
    KVN_ASSERT_MAIN_THREAD();
    m_toast->dismiss();
    if (!m_identificationHandler)
        return;
    if (m_chatViewController) {
        if (!m_chatClosing)
            return;
        // Tapped again while the chat slides out: the same chat comes back. It has stayed the
        // store's delegate throughout, so it shows every message and none counts as unread.
        if (m_chatViewController->messageProvider() == m_identificationHandler->messageProvider())
            return bringBackClosingChat();
        // A chat of a session since replaced finishes its slide on its own; a new one opens.
        m_chatViewController.reset();
        m_chatVCTopConstraint.reset();
        m_chatClosing = false;
    }
    // The slide counter changes, so a dismiss completion still pending sees that a newer slide
    // followed and leaves this chat alone.
    ++m_chatSlides;
    auto root = view();
    m_chatViewController = std::make_shared<KVNChatViewController>();
    m_chatViewController->initWithMessageProvider(m_identificationHandler->messageProvider());
    addChildViewController(m_chatViewController);
    m_chatViewController->didMoveToParentViewController(self());
    auto chatView = m_chatViewController->view();
    root->addSubview(chatView);
    // The chat starts one screen height below the view. The layout pass fixes that start, and the
    // zero offset inside the animation slides it up.
    const double below = root->bounds().size.height;
    Layout::ConstraintMaker::make(chatView, [&](Layout::ConstraintMaker& make) {
        make.left().right().equalTo(root);
        make.height().equalTo(root);
        m_chatVCTopConstraint = make.top().equalTo(root).offset(below).kept();
    });
    m_chatViewController->closeButton()->addTarget_action_forControlEvents(
        self(), kvn::bindToMainQueue(weakSelf(), [](KVNIdentificationViewController& screen, const std::shared_ptr<UIControl>&) { screen.dismissChat(); }),
        UIControlEventTouchUpInside);

    root->layoutIfNeeded();
    m_chatVCTopConstraint->setOffset(0);
    UIView::animateWithDuration_delay_options_animations_completion(
        kChatAnimationDuration, 0, UIViewAnimationOptionCurveEaseIn, [root] { root->layoutIfNeeded(); }, nullptr);
    // The code panel gives up the keyboard so that it does not cover the chat.
    if (m_codeViewController)
        m_codeViewController->resignFirstResponder();
}

// Only the constraint and the flags change, since the chat view is still in place; bumping the
// counter stops the pending removal.
void KVNIdentificationViewController::bringBackClosingChat()
{
    m_chatClosing = false;
    ++m_chatSlides;
    auto root = view();
    m_chatVCTopConstraint->setOffset(0);
    // From where the slide out has got to, not from below the screen.
    UIView::animateWithDuration_delay_options_animations_completion(
        kChatAnimationDuration, 0, UIViewAnimationOptionCurveEaseIn | UIViewAnimationOptionBeginFromCurrentState,
        [root] { root->layoutIfNeeded(); }, nullptr);
    if (m_codeViewController)
        m_codeViewController->resignFirstResponder();
}

// Does nothing without a chat or its constraint, or while one slide out is already running. The
// completion only removes what is still current: a replaced chat just loses its view, and a chat
// brought back in the meantime stays. For example: this slide is 3, a tap during it makes 4, and
// the completion sees 4 and keeps the chat.
void KVNIdentificationViewController::dismissChat()
{
    if (!m_chatViewController || !m_chatVCTopConstraint || m_chatClosing)
        return;
    m_chatClosing = true;
    const auto slide = ++m_chatSlides;
    auto root = view();
    m_chatVCTopConstraint->setOffset(root->bounds().size.height);
    auto chat = m_chatViewController;
    auto weak = weakSelf();
    UIView::animateWithDuration_delay_options_animations_completion(
        kChatAnimationDuration, 0, UIViewAnimationOptionCurveEaseOut, [root] { root->layoutIfNeeded(); },
        [weak, chat, slide](bool) {
            auto screen = weak.lock();
            if (!screen)
                return;
            if (screen->m_chatViewController != chat)
                return removeChatPanel(chat); // a new chat has taken its place: leave that one alone
            // Brought back during the slide, the chat stays.
            if (screen->m_chatSlides == slide)
                screen->removeChat();
        });
}

// Removes at once, without animation, and clears the closing flag, so the next presentChat opens a
// chat from scratch.
void KVNIdentificationViewController::removeChat()
{
    if (!m_chatViewController)
        return;
    auto chat = std::move(m_chatViewController);
    m_chatViewController.reset();
    m_chatVCTopConstraint.reset();
    m_chatClosing = false;
    removeChatPanel(chat);
}

// Detaches the chat only if it still has a parent, but always removes its view.
void KVNIdentificationViewController::removeChatPanel(const std::shared_ptr<KVNChatViewController>& chat)
{
    if (chat->parentViewController()) {
        chat->willMoveToParentViewController(nullptr);
        chat->removeFromParentViewController();
    }
    chat->view()->removeFromSuperview();
}

void KVNIdentificationViewController::chatButtonTapped(const std::shared_ptr<UIControl>&) { presentChat(); }

// The note is shown only when no chat exists at all, whether open or sliding; a null message shows
// nothing.
void KVNIdentificationViewController::showToastForMessage(const std::shared_ptr<KVNMessage>& message)
{
    if (m_chatViewController || !message)
        return;
    m_toast->showText(message->text());
}

void KVNIdentificationViewController::sendForegroundStateToBackend(bool foreground)
{
    // The result is only logged, and a failed report is not sent again.
    KVNRequestManager::sharedManager()->POSTchangeStateToForeground_callback(foreground, [foreground](bool success) {
        NSLog("POST foreground state -> %@: %@", std::string(foreground ? "foreground" : "background"),
              std::string(success ? "successful" : "failed"));
    });
}

void KVNIdentificationViewController::tokenReceivedViaURLScheme() { finishSession(m_identificationHandler); }

// Works with a null handler too: the poll still stops.
void KVNIdentificationViewController::finishSession(const std::shared_ptr<KVNIdentificationHandler>& handler)
{
    if (handler)
        handler->finishIdentification();
    // Nothing is left to wait for once the session is over, least of all under a result screen.
    m_waitingQueuePoll->stop();
}

// MARK: - The session driver's reports

void KVNIdentificationViewController::identificationHandler_didCreateLocalVideoControl(const std::shared_ptr<KVNIdentificationHandler>& handler,
                                                                                      const std::shared_ptr<UIView>& videoView)
{
    KVNLog("WebRTC: Initialized local video control");
    // Any earlier spinner on the own camera stops once the preview exists.
    m_publisherView->setHidden(false);
    m_publisherView->activityIndicator()->stopAnimating();
    if (videoView) {
        // Each start of the call brings a new preview: it replaces the one before.
        constexpr long kLocalVideoTag = 0x4b564e4c; // "KVNL"
        while (auto previous = m_publisherView->viewWithTag(kLocalVideoTag))
            previous->removeFromSuperview();
        videoView->setTag(kLocalVideoTag);
        m_publisherView->addSubview(videoView);
        Layout::ConstraintMaker::make(videoView, [&](Layout::ConstraintMaker& make) { make.edges().equalTo(m_publisherView); });
    }
    // Only while still connecting does the agent's box show its spinner and the screen ask for the
    // video chat; previews that arrive later in a call ask for nothing.
    if (sessionStatus() == KVNIdentificationStatusConnecting) {
        m_subscriberView->setHidden(false);
        m_subscriberView->activityIndicator()->startAnimating();
        if (handler)
            handler->requestVideoChat();
    }
}

void KVNIdentificationViewController::identificationHandler_didCreateRemoteVideoControl(const std::shared_ptr<KVNIdentificationHandler>&,
                                                                                       const std::shared_ptr<UIView>& videoView)
{
    KVNLogLocated(__FILE__, __LINE__, "WebRTC: Initialized remote video control");
    // The agent's video is back, so a lost-link alert no longer applies.
    dismissReconnectAlert();
    m_subscriberView->setHidden(false);
    m_subscriberView->activityIndicator()->stopAnimating();
    if (videoView) {
        videoView->setFrame(CGRectMake(0, 0, kAgentBoxWidth, kAgentBoxHeight));
        // Each re-link brings the new link's view: it replaces the old link's.
        constexpr long kRemoteVideoTag = 0x4b564e52; // "KVNR"
        while (auto previous = m_subscriberView->viewWithTag(kRemoteVideoTag))
            previous->removeFromSuperview();
        videoView->setTag(kRemoteVideoTag);
        m_subscriberView->addSubview(videoView);
        Layout::ConstraintMaker::make(videoView, [&](Layout::ConstraintMaker& make) { make.edges().equalTo(m_subscriberView); });
    }
    // The agent is now on the line, so the waiting-list offer goes away.
    if (m_waitingListController) {
        NSLog("remove waiting list controller");
        removeWaitingList();
        view()->setNeedsDisplay();
    }
    // The chat button appears only now, and only if the session allows text chat.
    m_chatButton->setHidden(!allowTextChat());
    adjustPoweredByPosition();
}

void KVNIdentificationViewController::identificationHandler_didChangeIdentificationStatus(const std::shared_ptr<KVNIdentificationHandler>& handler,
                                                                                         long status)
{
    // Each status first closes the lost-link alert and hides the card frame; only the card
    // statuses show the frame again.
    dismissReconnectAlert();
    m_idCardPositionRect->setHidden(true);
    // Only updates an info panel that exists, for example not while the code panel is showing.
    auto info = [&] {
        if (m_infoViewController)
            m_infoViewController->updateForIdentificationStatus(status);
    };
    auto camera = [&](long position) {
        if (handler)
            handler->setLocalCameraPosition(position);
    };
    switch (status) {
    case KVNIdentificationStatusFace:
    case KVNIdentificationStatusIDNumber:
        setIdentificationLayout(KVNIdentificationLayoutInfo);
        info();
        camera(kCameraFront);
        break;
    // The card statuses switch to the back camera and show the card frame, except on the device
    // that has no frame.
    case KVNIdentificationStatusFrontside:
    case KVNIdentificationStatusWiggle:
    case KVNIdentificationStatusBackside:
        setIdentificationLayout(KVNIdentificationLayoutInfo);
        info();
        camera(kCameraBack);
        if (!m_isPhone4S)
            m_idCardPositionRect->setHidden(false);
        break;
    case KVNIdentificationStatusESignature:
        setIdentificationLayout(KVNIdentificationLayoutESigning);
        break;
    case KVNIdentificationStatusUserStep: {
        setIdentificationLayout(KVNIdentificationLayoutInfo);
        info();
        auto session = videoSession();
        // The user step uses the session's own camera position, or 0 when there is no session.
        camera(session ? static_cast<long>(session->signatureCameraPosition()) : 0);
        addCaptureFrame();
        break;
    }
    case KVNIdentificationStatusRequestCode:
        setIdentificationLayout(KVNIdentificationLayoutIdentCode);
        if (m_codeViewController)
            m_codeViewController->setIdentCodeLayout(0);
        camera(kCameraFront);
        break;
    // SendCode keeps the code panel and only tells it that the code was requested.
    case KVNIdentificationStatusSendCode:
        if (m_codeViewController)
            m_codeViewController->requestingCodeWasSuccessfull();
        camera(kCameraFront);
        break;
    // The agent being busy closes the code step as sent, and the info panel returns.
    case KVNIdentificationStatusAgentBusy:
        if (m_codeViewController)
            m_codeViewController->sendingCodeWasSuccessfull();
        setIdentificationLayout(KVNIdentificationLayoutInfo);
        info();
        camera(kCameraFront);
        break;
    case KVNIdentificationStatusGoodBye:
        setIdentificationLayout(KVNIdentificationLayoutInfo);
        info();
        camera(kCameraFront);
        break;
    case KVNIdentificationStatusFinished:
        // The result is routed first, which stops the duration timer, and only then is the session
        // finished.
        showResultScreenWithSuccess_canceledByUser(true, false);
        finishSession(handler);
        break;
    case KVNIdentificationStatusFailed:
        showResultScreenWithSuccess_canceledByUser(false, false);
        finishSession(handler);
        break;
    default:
        camera(kCameraFront);
        break;
    }
    // The torch is on only for the Wiggle status, so any later status turns it off; the focus is
    // reset after every status.
    KVNExtensions::setTorchEnabled(status == KVNIdentificationStatusWiggle);
    KVNExtensions::resetAutofocus();
}

void KVNIdentificationViewController::identificationHandler_abortToSuccessScreen(const std::shared_ptr<KVNIdentificationHandler>&, bool abort)
{
    // A false flag leaves everything as it is.
    if (!abort)
        return;
    m_waitingQueuePoll->stop();
    kvn::WaitingListEnrolment::showNotificationResultScreen(navigationController());
}

void KVNIdentificationViewController::identificationHandlerDidUploadSignature(const std::shared_ptr<KVNIdentificationHandler>&)
{
    // A null error tells the signing panel that its upload succeeded.
    if (m_eSignatureViewController)
        m_eSignatureViewController->didUploadSignatureWithError(nullptr);
}

void KVNIdentificationViewController::identificationHandler_didReceiveRemoteMessage(const std::shared_ptr<KVNIdentificationHandler>&,
                                                                                   const std::shared_ptr<KVNMessage>& message)
{
    showToastForMessage(message);
}

// MARK: - The children's requests

void KVNIdentificationViewController::identCodeViewController_wantsToRequestCodeViaEmail(const std::shared_ptr<KVNIdentCodeViewController>&,
                                                                                         bool viaEmail)
{
    // These requests are forwarded only while a handler exists.
    if (m_identificationHandler)
        m_identificationHandler->requestIdentCodeViaEmail(viaEmail);
}

void KVNIdentificationViewController::identCodeViewController_wantsToSendCode(const std::shared_ptr<KVNIdentCodeViewController>&,
                                                                              const std::string& code)
{
    if (m_identificationHandler)
        m_identificationHandler->sendIdentCode(code);
}

void KVNIdentificationViewController::eSignatureViewController_requestsSignatureUpload(const std::shared_ptr<KVNESignatureViewController>&,
                                                                                       const std::shared_ptr<UIImage>& signature)
{
    if (m_identificationHandler)
        m_identificationHandler->sendSignature(signature);
}

std::shared_ptr<UIButton> KVNIdentificationViewController::cancelButton() { return m_cancelButton; }
std::shared_ptr<UIButton> KVNIdentificationViewController::chatButton() { return m_chatButton; }
std::shared_ptr<UIView> KVNIdentificationViewController::subscriberView() { return m_subscriberView; }

// The waiting-list panel's request for push notifications goes to the enrolment.
void KVNIdentificationViewController::waitingListPushNotificationRequested() { m_waitingListEnrolment->waitingListPushNotificationRequested(); }

// Every foreground change is reported to the service as it happens.
void KVNIdentificationViewController::willEnterForeground() { sendForegroundStateToBackend(true); }
void KVNIdentificationViewController::didEnterBackground() { sendForegroundStateToBackend(false); }

// MARK: - Endings

void KVNIdentificationViewController::presentWhenFree(std::function<void()> present, int attemptsLeft)
{
    // Presents only once nothing else is presented, or once attemptsLeft has run out. Each try
    // dismisses what is up (unless that is already being dismissed) and tries again after half a
    // transition. For example, with 3 attempts and an alert up, the next try comes with 2.
    auto presented = presentedViewController();
    if (!presented || attemptsLeft <= 0) {
        present();
        return;
    }
    if (!presented->isBeingDismissed())
        presented->dismissViewControllerAnimated_completion(true, nullptr);
    auto weak = weakSelf();
    dispatch_after(dispatch_time(DISPATCH_TIME_NOW, static_cast<int64_t>(UIViewControllerTransitionDuration / 2 * NSEC_PER_SEC)),
                   dispatch_get_main_queue(), [weak, present = std::move(present), attemptsLeft] {
                       if (auto screen = weak.lock())
                           screen->presentWhenFree(present, attemptsLeft - 1);
                   });
}

void KVNIdentificationViewController::showErrorAlert(const std::shared_ptr<NSError>& error, std::optional<std::string> secondButtonTitle,
                                                     std::function<void()> okBlock, std::function<void()> secondBlock)
{
    auto weak = weakSelf();
    // The alert's first button is always the localized OK; the second button appears only with a
    // title.
    presentWhenFree([weak, error, second = std::move(secondButtonTitle), okBlock = std::move(okBlock), secondBlock = std::move(secondBlock)] {
        auto screen = weak.lock();
        if (!screen)
            return;
        KavoniErrorPrivate::presentAlertFromViewController_cancelButtonTitle_cancelBlock_secondButtonTitle_secondButtonBlock(
            *error, screen, L("OK"), okBlock, second, secondBlock);
    });
}

void KVNIdentificationViewController::identificationHandler_didFailWithError(const std::shared_ptr<KVNIdentificationHandler>& handler,
                                                                            const std::shared_ptr<NSError>& error)
{
    KVN_ASSERT_MAIN_THREAD();
    // A null error is ignored.
    if (!error)
        return;
    const long code = error->code();
    // Every error except a lost media link closes the lost-link alert.
    if (code != KavoniErrorCode::MediaLinkLost)
        dismissReconnectAlert();
    KVNLogLocated(__FILE__, __LINE__, "Video identification failed: %@", error);
    auto weak = weakSelf();

    // A server error ends the session whatever its code, before the code-based handling below is
    // reached.
    if (KavoniErrorPrivate::isKavoniServerError(*error)) {
        finishSession(m_identificationHandler);
        m_subscriberView->setHidden(true);
        // The ending holds the screen until the user has read the alert.
        auto me = self();
        presentWhenFree([me, error] {
            KavoniErrorPrivate::presentServerErrorAlertFromViewController_withTapBlock(*error, me, [me, error] {
                // Forced onto the result routing, the host hears its 1011 like any failure.
                if (currentSettings() && currentSettings()->forceErrorSuccessScreen()) {
                    me->routeResult(Outcome::Failure);
                    return;
                }
                KVNIdentification::sharedIdentification()->openURLForIdentificationSuccess(false);
                me->closeAndReport(Outcome::Failure,
                                   KavoniErrorPrivate::kavoniErrorWithCode_fromInternalError(KavoniErrorCode::ServiceError, error));
            });
        });
        return;
    }

    switch (code) {
    // Ends the attempt, tells the service, and shows an OK-only alert; OK opens the failure page,
    // closes the identification and reports this very error to the host.
    case KavoniErrorCode::UnsupportedVideoserver:
        finishSession(handler);
        KVNRequestManager::sharedManager()->POSTIdentificationFailed();
        m_subscriberView->setHidden(true);
        showErrorAlert(
            error, std::nullopt,
            [weak, error] {
                auto screen = weak.lock();
                if (!screen)
                    return;
                KVNIdentification::sharedIdentification()->openURLForIdentificationSuccess(false);
                if (auto navigation = screen->navigationController())
                    navigation->dismissViewControllerAnimated_completion(true, nullptr);
                // The service was told the identification failed; the host hears the same.
                if (auto controller = KavoniController::currentKavoniController())
                    controller->identificationFailedWithError(error);
            },
            nullptr);
        return;
    case KavoniErrorCode::LocalMediaStartFailed:
    case KavoniErrorCode::CallSetupFailed:
    case KavoniErrorCode::ConferenceException:
    case KavoniErrorCode::StartVideoIdentificationFailed:
    case KavoniErrorCode::RequestVideoChatFailed:
    case KavoniErrorCode::SetupCompleteFailed:
    // Failures of the local media, the call or the service steps end the attempt. OK reports the
    // failure. Retry, offered unless the status code is 412, calls reset for a new handler and a
    // new start.
    case KavoniErrorCode::SDPOfferExchangeFailed: {
        finishSession(handler);
        KVNRequestManager::sharedManager()->POSTIdentificationFailed();
        m_subscriberView->setHidden(true);
        const bool retry = KavoniErrorPrivate::kavoniStatusCode(*error) != 412;
        showErrorAlert(
            error, retry ? std::optional<std::string>(L("RETRY")) : std::nullopt,
            [weak, error] {
                if (auto screen = weak.lock())
                    screen->onIdentificationFailedWithInternalError(error);
            },
            retry ? std::function<void()>([weak] {
                if (auto screen = weak.lock())
                    screen->reset();
            })
                  : nullptr);
        return;
    }
    // The code and signature errors leave the session running: an alert is shown, and the panel
    // goes back to a state where the user can try again.
    case KavoniErrorCode::ResendIdentCodeFailed:
        showErrorAlert(error, std::nullopt, nullptr, nullptr);
        if (m_codeViewController)
            m_codeViewController->requestingCodeFailed();
        return;
    case KavoniErrorCode::SendIdentCodeFailed:
        showErrorAlert(error, std::nullopt, nullptr, nullptr);
        if (m_codeViewController)
            m_codeViewController->sendingCodeFailed();
        return;
    case KavoniErrorCode::SignatureUploadFailed:
        showErrorAlert(error, std::nullopt, nullptr, nullptr);
        if (m_eSignatureViewController)
            m_eSignatureViewController->didUploadSignatureWithError(error);
        return;
    // Only one lost-link alert is shown, with a spinner in the agent's box. It closes on the
    // agent's next remote video, on a status change, or on any other error.
    case KavoniErrorCode::MediaLinkLost:
        if (m_reconnectAlert)
            return;
        m_subscriberView->activityIndicator()->startAnimating();
        m_reconnectAlert = KavoniErrorPrivate::presentAlertFromViewController_cancelButtonTitle_cancelBlock_secondButtonTitle_secondButtonBlock(
            *error, self(), L("OK"), nullptr, std::nullopt, nullptr);
        // Refused because another alert is up (the cancel question, say): the user never saw
        // it, so it must not stand in for the alert of the next loss.
        if (m_reconnectAlert && !m_reconnectAlert->presentingViewController())
            m_reconnectAlert.reset();
        return;
    // Any other code is only logged.
    default:
        return;
    }
}

// The reference is dropped first, so the next lost link can show a new alert; dismissal runs only
// for an alert that is presented and not already closing.
void KVNIdentificationViewController::dismissReconnectAlert()
{
    if (!m_reconnectAlert)
        return;
    auto alert = std::move(m_reconnectAlert);
    m_reconnectAlert.reset();
    if (alert->presentingViewController() && !alert->isBeingDismissed())
        alert->dismissViewControllerAnimated_completion(true, nullptr);
}

void KVNIdentificationViewController::cancelButtonPressed(const std::shared_ptr<UIControl>&)
{
    // After the goodbye, cancelling counts as a success: the result is shown and no question is
    // asked.
    if (sessionStatus() == KVNIdentificationStatusGoodBye) {
        showResultScreenWithSuccess_canceledByUser(true, false);
        finishSession(m_identificationHandler);
        return;
    }
    presentCancelIdentificationAlert();
}

// NO does nothing. YES ends the session and tells the service it was cancelled. The screen then
// either follows the forced result routing, or closes and tells the host, except when the data
// check comes first.
void KVNIdentificationViewController::presentCancelIdentificationAlert()
{
    auto weak = weakSelf();
    KVNAlert::presentAlertFromViewController_withTitle_message_cancelButtonTitle_cancelBlock_secondButtonTitle_secondButtonBlock(
        self(), L("VIDEO_IDENT_CANCEL_ALERT_TITLE"), L("VIDEO_IDENT_CANCEL_ALERT_MESSAGE"), L("NO"), nullptr, L("YES"), [weak] {
            auto screen = weak.lock();
            if (!screen)
                return;
            screen->dismissReconnectAlert();
            screen->finishSession(screen->m_identificationHandler);
            KVNRequestManager::sharedManager()->POSTIdentificationCanceled();
            auto settings = currentSettings();
            if (settings && settings->forceErrorSuccessScreen()) {
                screen->routeResult(Outcome::Canceled);
                return;
            }
            KVNIdentification::sharedIdentification()->openURLForIdentificationSuccess(false);
            if (auto navigation = screen->navigationController())
                navigation->dismissViewControllerAnimated_completion(true, nullptr);
            // With the data check in front the user goes back to it and may start again.
            if (settings && settings->showVideoOverviewCheck())
                return;
            if (auto controller = KavoniController::currentKavoniController())
                controller->identificationCanceledByUser();
        });
}

// The four service steps map to ServiceError; every other code, null included, maps to CallFailed.
void KVNIdentificationViewController::onIdentificationFailedWithInternalError(const std::shared_ptr<NSError>& internalError)
{
    long publicCode = KavoniErrorCode::CallFailed;
    switch (internalError ? internalError->code() : 0) {
    case KavoniErrorCode::StartVideoIdentificationFailed:
    case KavoniErrorCode::RequestVideoChatFailed:
    case KavoniErrorCode::SetupCompleteFailed:
    case KavoniErrorCode::SDPOfferExchangeFailed:
        publicCode = KavoniErrorCode::ServiceError;
        break;
    default:
        break;
    }
    auto settings = currentSettings();
    if (settings && settings->forceErrorSuccessScreen()) {
        // With this setting the public code computed above is not used.
        routeResult(Outcome::Failure); // the routing's 1011, whatever the internal code
        return;
    }
    KVNIdentification::sharedIdentification()->openURLForIdentificationSuccess(false);
    closeAndReport(Outcome::Failure, KavoniErrorPrivate::kavoniErrorWithCode_fromInternalError(publicCode, internalError));
}

// Success takes precedence over the cancel flag: (true, true) still counts as a success.
void KVNIdentificationViewController::showResultScreenWithSuccess_canceledByUser(bool success, bool canceledByUser)
{
    routeResult(success ? Outcome::Success : canceledByUser ? Outcome::Canceled : Outcome::Failure);
}

// Stops the duration timer, stores its seconds on the identification and stops the poll. Three
// routes follow: an outcome page opened by URL, the result screen, or a direct report to the host.
void KVNIdentificationViewController::routeResult(Outcome outcome)
{
    KVN_ASSERT_MAIN_THREAD();
    auto ident = KVNIdentification::sharedIdentification();
    IdentTimerStop(&m_identDurationTimer);
    ident->setDurationInSeconds(m_identDurationTimer.m_seconds);
    m_waitingQueuePoll->stop();

    // The opened page shows the outcome; the host still hears the outcome itself, so that a
    // failure or a cancel never reaches it as a success.
    if (ident->openURLForIdentificationSuccess(outcome == Outcome::Success)) {
        closeAndReport(outcome, nullptr);
        return;
    }
    auto settings = currentSettings();
    if (settings && settings->showErrorSuccessScreen()) {
        // The result screen is pushed with the outcome, and the host is not told here.
        auto result = std::make_shared<KVNResultViewController>();
        result->init();
        result->setSuccess(outcome == Outcome::Success);
        result->setCanceledByUser(outcome == Outcome::Canceled);
        if (auto navigation = navigationController())
            navigation->pushViewController_animated(result, true);
        return;
    }
    // Without result screens the host hears a success or the failure 1011: a cancel routed
    // here (a forced one) is shown as such only by a result screen.
    closeAndReport(outcome == Outcome::Success ? Outcome::Success : Outcome::Failure, nullptr);
}

void KVNIdentificationViewController::closeAndReport(Outcome outcome, const std::shared_ptr<NSError>& error)
{
    // Without a running controller nothing is dismissed and nothing is reported.
    auto controller = KavoniController::currentKavoniController();
    if (!controller)
        return;
    controller->dismissIdentificationFromNavigationController(navigationController());
    switch (outcome) {
    case Outcome::Success:
        controller->identificationSuccessfull();
        break;
    case Outcome::Canceled:
        controller->identificationCanceledByUser();
        break;
    // A failure without its own error is reported as IdentificationNotSuccessful.
    case Outcome::Failure:
        controller->identificationFailedWithError(error ? error
                                                        : KavoniErrorPrivate::kavoniErrorWithCode(KavoniErrorCode::IdentificationNotSuccessful));
        break;
    }
}
