/*
 * Builds and drives the e-signing overlay. viewDidLoad fills the root with the contract viewer,
 * adds the floating card with its button, and parks the back footer just below the screen. It then
 * picks the first layout from the identification's handwritten flag and starts watching the
 * keyboard. setLayout is where the layouts change: each enter method fades views and moves
 * constraints, then setLayout animates the resulting layout pass. The signature panel and the
 * remote page are built on first entry, and their kept constraints are what setBottomClearance and
 * the keyboard handlers later move.
 */
#include "Private/Tasks/VideoIdent/Identification/ESignature/KVNESignatureViewController.h"

#include <algorithm>
#include <optional>

#include "Foundation/BindToMainQueue.h"
#include "Foundation/MainThreadChecker.h"
#include "Foundation/NSNotification.h"
#include "Foundation/NSNotificationCenter.h"
#include "Private/Helper/KVNImageProvider.h"
#include "Private/Helper/KVNLocalizer.h"
#include "Private/Tasks/VideoIdent/Identification/ESignature/KVNCanvas.h"
#include "Private/Tasks/VideoIdent/Identification/ESignature/KVNCheckContractFooter.h"
#include "Private/Tasks/VideoIdent/Identification/ESignature/KVNContractsViewController.h"
#include "Private/Tasks/VideoIdent/Identification/ESignature/KVNOpenTrustViewController.h"
#include "Private/Tasks/VideoIdent/Identification/ESignature/KVNSignatureViewController.h"
#include "Private/UIElements/KVNImageTextButton.h"
#include "Private/UIElements/KVNRoundedButton.h"
#include "Private/UIElements/KVNRoundedView.h"
#include "UIKit/ConstraintMaker.h"
#include "UIKit/MadeConstraint.h"
#include "UIKit/NSLayoutYAxisAnchor.h"
#include "UIKit/UIButton.h"
#include "UIKit/UIColor.h"
#include "UIKit/UIImage.h"
#include "UIKit/UIScreen.h"
#include "UIKit/UIViewAnimationOptions.h"
#include "UIKit/UIWindow.h"
#include "models/KVNIdentification.h"
#include "models/KVNVideoIdentification.h"
#include "public/KavoniAppearance.h"

namespace {

// Seconds for every animated layout change and for each keyboard move of the remote page.
constexpr double kTransitionDuration = 0.25;
// Both bottomMargin and isSmallScreen test height < 568, so a screen exactly 568 points high
// counts as large.
constexpr double kSmallScreenHeight = 568;
constexpr double kMargin = 30;
constexpr double kSmallScreenMargin = 10;
constexpr double kSideInset = 10;
// panelTopOffset adds this under the video's bottom, and the signature panel's floor takes it back
// off and adds kMinimumGapUnderVideo. With the video ending at 200, the preferred top is 225 and
// the floor is 208.
constexpr double kGapUnderVideo = 25;
// The least gap under the video when the panel grows upwards.
constexpr double kMinimumGapUnderVideo = 8;
// The card sits 25 above a bottom panel when it can. The signature panel lets it come down to 10
// above, and the keyboard on small screens sets it to 10 above the remote page.
constexpr double kCardGap = 25;
constexpr double kCardMinimumGap = 10;
// The card's top never rises above 75 from the root's top, and its height is fixed at 32.
constexpr double kCardTop = 75;
constexpr double kCardHeight = 32;

// A single cached margin, shared by both margin getters and cleared by resetMarginsForTesting. It
// is empty until first read.
std::optional<double>& storedMargin()
{
    static std::optional<double> margin;
    return margin;
}

// Reads the main screen's height once and keeps the result. For example, 480 gives 10, while 568
// and 667 give 30.
double bottomMargin()
{
    auto& margin = storedMargin();
    if (!margin)
        margin = UIScreen::mainScreen()->bounds().size.height < kSmallScreenHeight ? kSmallScreenMargin : kMargin;
    return *margin;
}

// Unlike the margin, this is read from the screen again on each call.
bool isSmallScreen() { return UIScreen::mainScreen()->bounds().size.height < kSmallScreenHeight; }

// May return null, so callers check before use.
std::shared_ptr<KVNVideoIdentification> videoIdentification() { return KVNIdentification::sharedIdentification()->videoIdentification(); }

// Skips null views, because the fade lists can hold a missing bottom panel or missing delegate
// views.
void setAlpha(const std::shared_ptr<UIView>& view, double alpha)
{
    if (view)
        view->setAlpha(alpha);
}

} // namespace

// Both getters return the same cached value, so the two panels always get the same margin.
double KVNESignatureViewController::signatureBottomMargin() { return bottomMargin(); }
double KVNESignatureViewController::openTrustBottomMargin() { return bottomMargin(); }
// The next margin read takes the screen height again.
void KVNESignatureViewController::resetMarginsForTesting() { storedMargin().reset(); }

// Removes both keyboard observers from the default center, so no more notifications are bound to
// this controller.
KVNESignatureViewController::~KVNESignatureViewController() { stopObservingKeyboard(); }

// Clearance below 0 becomes 0. Each bottom panel's bottom offset becomes minus the larger of the
// margin and the clearance, since the offset counts upwards from the root's bottom. With margin
// 30, a clearance of 44 gives -44 and a clearance of 12 gives -30. Constraints for panels not yet
// built are skipped; the makers read m_bottomClearance themselves later, so the order of calls
// does not matter. The new layout is only scheduled, not animated.
void KVNESignatureViewController::setBottomClearance(double clearance)
{
    KVN_ASSERT_MAIN_THREAD();
    m_bottomClearance = std::max(0.0, clearance);
    if (m_signatureBottomConstraint)
        m_signatureBottomConstraint->setOffset(-std::max(signatureBottomMargin(), m_bottomClearance));
    if (m_openTrustBottomConstraint)
        m_openTrustBottomConstraint->setOffset(-std::max(openTrustBottomMargin(), m_bottomClearance));
    // viewIfLoaded keeps this call from loading the view before its time.
    if (auto root = viewIfLoaded())
        root->setNeedsLayout();
}

void KVNESignatureViewController::viewDidLoad()
{
    KVN_ASSERT_MAIN_THREAD();
    UIViewController::viewDidLoad();
    // The button actions capture only the weak pointer and lock it on each tap. A tap that arrives
    // after the controller is gone does nothing.
    auto self = std::static_pointer_cast<KVNESignatureViewController>(shared_from_this());
    auto weak = std::weak_ptr<KVNESignatureViewController>(self);
    auto root = view();
    root->setBackgroundColor(UIColor::whiteColor());

    // Added first, so every later subview lies above the full-screen contract viewer.
    m_contractViewController = std::make_shared<KVNContractsViewController>();
    m_contractViewController->init();
    addChildViewController(m_contractViewController);
    root->addSubview(m_contractViewController->view());
    m_contractViewController->didMoveToParentViewController(self);
    Layout::ConstraintMaker::make(m_contractViewController->view(), [&](Layout::ConstraintMaker& make) { make.edges().equalTo(root); });

    // The card has a left edge but no right one: its width follows the button's plus 10 on each
    // side. Until a bottom panel pins the card's bottom, only the 75-point top floor places it
    // vertically.
    m_checkContractButtonView = std::make_shared<KVNRoundedView>();
    m_checkContractButtonView->initWithFrame(CGRectZero);
    m_checkContractButtonView->layer()->setCornerRadius(KavoniAppearance::sharedAppearance()->cornerRadius());
    m_checkContractButton = UIButton::buttonWithType<KVNImageTextButton>(UIButtonTypeSystem);
    m_checkContractButton->setImage_forState(KVNImageProvider::imageNamed("kvn-icon-search"), UIControlStateNormal);
    m_checkContractButton->setTitle_forState(KVNLocalizer::localizedStringForKey("ESIGNATURE_CHECK_CONTRACT_BUTTON_TITLE"),
                                             UIControlStateNormal);
    m_checkContractButton->addTarget_action_forControlEvents(
        self,
        [weak](const std::shared_ptr<UIControl>& sender) {
            if (auto strong = weak.lock())
                strong->checkContractButtonTapped(sender);
        },
        UIControlEventTouchUpInside);
    m_checkContractButtonView->addSubview(m_checkContractButton);
    Layout::ConstraintMaker::make(m_checkContractButton, [&](Layout::ConstraintMaker& make) {
        make.centerY().equalTo(m_checkContractButtonView);
        make.left().equalTo(m_checkContractButtonView).offset(kSideInset);
        make.right().equalTo(m_checkContractButtonView).offset(-kSideInset);
    });
    root->addSubview(m_checkContractButtonView);
    Layout::ConstraintMaker::make(m_checkContractButtonView, [&](Layout::ConstraintMaker& make) {
        make.top().greaterThanOrEqualTo(root).offset(kCardTop);
        make.left().equalTo(root).offset(kSideInset);
        make.height().equalTo(kCardHeight);
    });

    // The footer starts with its top on the root's bottom, just out of sight.
    // setCheckContractFooterHidden swaps this kept constraint for a bottom one and back.
    m_checkContractFooter = std::make_shared<KVNCheckContractFooter>();
    m_checkContractFooter->initWithFrame(CGRectZero);
    m_checkContractFooter->backButton()->addTarget_action_forControlEvents(
        self,
        [weak](const std::shared_ptr<UIControl>& sender) {
            if (auto strong = weak.lock())
                strong->backButtonTapped(sender);
        },
        UIControlEventTouchUpInside);
    root->addSubview(m_checkContractFooter);
    Layout::ConstraintMaker::make(m_checkContractFooter, [&](Layout::ConstraintMaker& make) {
        make.left().right().equalTo(root);
        m_checkContractTopConstraint = make.top().equalTo(root->bottomAnchor()).kept();
    });

    // A missing identification or a false flag goes straight to the remote page. Coming from None,
    // this first layout is applied without animation.
    auto video = videoIdentification();
    setLayout(video && video->eSignatureHandWritten() ? KVNESignatureLayoutSignature : KVNESignatureLayoutOpenTrust);
    // Started after the first layout. The start method removes any earlier observers first, so
    // observers are never registered twice.
    startObservingKeyboard();
}

// The status bar's hiding follows the contract viewer.
std::shared_ptr<UIViewController> KVNESignatureViewController::childViewControllerForStatusBarHidden() const
{
    return m_contractViewController;
}

void KVNESignatureViewController::setLayout(KVNESignatureLayout layout)
{
    KVN_ASSERT_MAIN_THREAD();
    // Repeating the current layout changes nothing, including m_previousLayout. Going Signature to
    // CheckContract stores Signature, which backButtonTapped then returns to. That return in turn
    // stores CheckContract.
    if (layout == m_layout)
        return;
    const KVNESignatureLayout from = m_layout;
    m_previousLayout = from;
    m_layout = layout;
    // The first layout is put in place at once; every later change is seen to happen.
    const bool animated = from != KVNESignatureLayoutNone;
    const double duration = animated ? kTransitionDuration : 0;

    // Switching to None moves no views but makes the next change instant again, as at start.
    switch (layout) {
    case KVNESignatureLayoutCheckContract:
        enterCheckContract(from, duration, animated);
        break;
    case KVNESignatureLayoutSignature:
        enterSignature(duration, animated);
        break;
    case KVNESignatureLayoutOpenTrust:
        enterOpenTrust(duration, animated);
        break;
    case KVNESignatureLayoutNone:
        break;
    }

    // The enter methods only changed constraints and alphas. This pass moves the views over the
    // duration, or at once when it is 0.
    auto root = view();
    UIView::animateWithDuration_animations(duration, [root] { root->layoutIfNeeded(); });
}

// Runs after m_layout is already CheckContract, so the panel to fade comes from the layout being
// left. When that panel was never built, bottomPanelView returns null and setAlpha skips it.
void KVNESignatureViewController::enterCheckContract(KVNESignatureLayout from, double duration, bool animated)
{
    m_contractViewController->setEnabled_animated(true, animated);
    auto delegate = m_delegate.lock();
    std::vector<std::shared_ptr<UIView>> faded{m_checkContractButtonView, bottomPanelView(from)};
    if (delegate) {
        faded.push_back(delegate->cancelButton());
        faded.push_back(delegate->subscriberView());
        faded.push_back(delegate->chatButton());
    }
    UIView::animateWithDuration_delay_options_animations_completion(
        duration, 0, UIViewAnimationOptionCurveEaseInOut,
        [faded] {
            for (const auto& view : faded)
                setAlpha(view, 0);
        },
        nullptr);
    // Settles pending layout outside any animation, so that the animated pass in setLayout moves
    // only the footer as it comes up.
    view()->layoutIfNeeded();
    setCheckContractFooterHidden(false);
}

// The signature panel is built once and kept across trips to the contract viewer.
void KVNESignatureViewController::enterSignature(double duration, bool animated)
{
    if (!m_signatureViewController)
        makeSignaturePanel();
    showBottomPanel(m_signatureViewController->view(), duration, animated);
}

void KVNESignatureViewController::enterOpenTrust(double duration, bool animated)
{
    // The signature is uploaded (or was never asked for): the panel is done with for good.
    if (m_signatureViewController) {
        // Detached in child order: willMove, remove the view (which drops the card's constraints
        // to it), then removeFromParent.
        m_signatureViewController->willMoveToParentViewController(nullptr);
        m_signatureViewController->view()->removeFromSuperview();
        m_signatureViewController->removeFromParentViewController();
        m_signatureViewController.reset();
        // Without this, setBottomClearance would still move a constraint of the removed panel.
        m_signatureBottomConstraint.reset();
    }
    if (!m_openTrustViewController)
        makeOpenTrustPage();
    showBottomPanel(m_openTrustViewController->view(), duration, animated);
}

// Card and panel drop to 0 first, so they always fade in from invisible; with a 0 duration they
// simply appear. The layout pass here places a newly built panel before setLayout animates, so
// only the footer's exit is animated.
void KVNESignatureViewController::showBottomPanel(const std::shared_ptr<UIView>& panel, double duration, bool animated)
{
    m_checkContractButtonView->setAlpha(0);
    panel->setAlpha(0);
    std::vector<std::shared_ptr<UIView>> shown{panel, m_checkContractButtonView};
    if (auto delegate = m_delegate.lock()) {
        shown.push_back(delegate->subscriberView());
        shown.push_back(delegate->cancelButton());
        shown.push_back(delegate->chatButton());
    }
    UIView::animateWithDuration_delay_options_animations_completion(
        duration, 0, UIViewAnimationOptionCurveEaseInOut,
        [shown] {
            for (const auto& view : shown)
                setAlpha(view, 1);
        },
        nullptr);
    m_contractViewController->setEnabled_animated(false, animated);
    view()->layoutIfNeeded();
    setCheckContractFooterHidden(true);
}

// Sign and decline taps come back here through weak-captured lambdas. The panel is laid out
// against the root and the card against the panel's top.
void KVNESignatureViewController::makeSignaturePanel()
{
    auto self = std::static_pointer_cast<KVNESignatureViewController>(shared_from_this());
    auto weak = std::weak_ptr<KVNESignatureViewController>(self);
    m_signatureViewController = std::make_shared<KVNSignatureViewController>();
    m_signatureViewController->init();
    m_signatureViewController->declineContractButton()->addTarget_action_forControlEvents(
        self,
        [weak](const std::shared_ptr<UIControl>& sender) {
            if (auto strong = weak.lock())
                strong->declineContractButtonTapped(sender);
        },
        UIControlEventTouchUpInside);
    m_signatureViewController->signContractButton()->addTarget_action_forControlEvents(
        self,
        [weak](const std::shared_ptr<UIControl>& sender) {
            if (auto strong = weak.lock())
                strong->signContractButtonTapped(sender);
        },
        UIControlEventTouchUpInside);

    auto root = view();
    auto panel = m_signatureViewController->view();
    addChildViewController(m_signatureViewController);
    root->addSubview(panel);
    m_signatureViewController->didMoveToParentViewController(self);
    // Read once from the video's frame as it is now; a later move of the video does not update
    // this panel.
    const double top = panelTopOffset();
    Layout::ConstraintMaker::make(panel, [&](Layout::ConstraintMaker& make) {
        make.left().equalTo(root).offset(kSideInset);
        make.right().equalTo(root).offset(-kSideInset);
        // Kept so that setBottomClearance can move it later; it uses the same
        // larger-of-margin-and-clearance rule.
        m_signatureBottomConstraint = make.bottom().equalTo(root).offset(-std::max(signatureBottomMargin(), m_bottomClearance)).kept();
        make.top().equalTo(root).offset(top).priorityLow();
        // The panel grows upwards when its parts need more room than it has under the agent's
        // video, as on the smallest phone; it stops short of the video, which would cover its
        // corner and the pad's.
        make.top().greaterThanOrEqualTo(root).offset(top - kGapUnderVideo + kMinimumGapUnderVideo).priorityHigh();
    });
    // The card prefers 25 above the panel but must stay at least 10 above it. Together with its
    // 75-point top floor, the card gives way when the panel grows upwards.
    Layout::ConstraintMaker::make(m_checkContractButtonView, [&](Layout::ConstraintMaker& make) {
        make.bottom().equalTo(panel->topAnchor()).offset(-kCardGap).priorityLow();
        make.bottom().lessThanOrEqualTo(panel->topAnchor()).offset(-kCardMinimumGap);
    });
}

// Built like the signature panel, but its top is kept for the keyboard handlers and has no floor.
// The card's bottom is required, not preferred, and is kept so the keyboard can move it.
void KVNESignatureViewController::makeOpenTrustPage()
{
    auto self = std::static_pointer_cast<KVNESignatureViewController>(shared_from_this());
    m_openTrustViewController = std::make_shared<KVNOpenTrustViewController>();
    m_openTrustViewController->init();
    auto root = view();
    auto page = m_openTrustViewController->view();
    addChildViewController(m_openTrustViewController);
    root->addSubview(page);
    m_openTrustViewController->didMoveToParentViewController(self);
    const double top = panelTopOffset();
    Layout::ConstraintMaker::make(page, [&](Layout::ConstraintMaker& make) {
        make.left().equalTo(root).offset(kSideInset);
        make.right().equalTo(root).offset(-kSideInset);
        m_openTrustBottomConstraint = make.bottom().equalTo(root).offset(-std::max(openTrustBottomMargin(), m_bottomClearance)).kept();
        m_openTrustTopConstraint = make.top().equalTo(root).offset(top).priorityLow().kept();
    });
    Layout::ConstraintMaker::make(m_checkContractButtonView, [&](Layout::ConstraintMaker& make) {
        m_cardAbovePageConstraint = make.bottom().equalTo(page->topAnchor()).offset(-kCardGap).kept();
    });
}

// Returns a view only for a bottom-panel layout whose controller exists; otherwise it returns
// null.
std::shared_ptr<UIView> KVNESignatureViewController::bottomPanelView(KVNESignatureLayout layout) const
{
    if (layout == KVNESignatureLayoutSignature && m_signatureViewController)
        return m_signatureViewController->view();
    if (layout == KVNESignatureLayoutOpenTrust && m_openTrustViewController)
        return m_openTrustViewController->view();
    return nullptr;
}

// With no delegate or no video, the top is 25 from the root's top. A video ending at 180 gives
// 205.
double KVNESignatureViewController::panelTopOffset() const
{
    auto delegate = m_delegate.lock();
    auto video = delegate ? delegate->subscriberView() : nullptr;
    return (video ? CGRectGetMaxY(video->frame()) : 0) + kGapUnderVideo;
}

// The footer holds at most one of its two constraints at a time. When hidden, its top sits on the
// root's bottom; when shown, its bottom does. Each branch adds only what is missing, so repeated
// calls add no duplicates. The method does no layout itself; callers animate it.
void KVNESignatureViewController::setCheckContractFooterHidden(bool hidden)
{
    KVN_ASSERT_MAIN_THREAD();
    auto root = view();
    if (hidden) {
        if (m_checkContractBottomConstraint) {
            m_checkContractBottomConstraint->uninstall();
            m_checkContractBottomConstraint.reset();
        }
        if (!m_checkContractTopConstraint) {
            Layout::ConstraintMaker::make(m_checkContractFooter, [&](Layout::ConstraintMaker& make) {
                m_checkContractTopConstraint = make.top().equalTo(root->bottomAnchor()).kept();
            });
        }
        return;
    }
    if (m_checkContractTopConstraint) {
        m_checkContractTopConstraint->uninstall();
        m_checkContractTopConstraint.reset();
    }
    if (!m_checkContractBottomConstraint) {
        Layout::ConstraintMaker::make(m_checkContractFooter, [&](Layout::ConstraintMaker& make) {
            m_checkContractBottomConstraint = make.bottom().equalTo(root->bottomAnchor()).kept();
        });
    }
}

// Closes the keyboard, for example on the remote page's fields, before the page fades out.
void KVNESignatureViewController::checkContractButtonTapped(const std::shared_ptr<UIControl>&)
{
    KVN_ASSERT_MAIN_THREAD();
    view()->endEditing(true);
    setLayout(KVNESignatureLayoutCheckContract);
}

// Returns to the layout that setLayout recorded as left; after the first layout that is the bottom
// panel the user came from.
void KVNESignatureViewController::backButtonTapped(const std::shared_ptr<UIControl>&)
{
    KVN_ASSERT_MAIN_THREAD();
    setLayout(m_previousLayout);
}

// Send is disabled at once, so the same drawing cannot be sent twice while an upload is pending.
// didUploadSignatureWithError turns it back on.
void KVNESignatureViewController::signContractButtonTapped(const std::shared_ptr<UIControl>&)
{
    KVN_ASSERT_MAIN_THREAD();
    if (!m_signatureViewController)
        return;
    auto sendButton = m_signatureViewController->signContractButton();
    sendButton->setEnabled_animated(false, true);
    auto image = m_signatureViewController->canvas()->drawnImage();
    auto delegate = m_delegate.lock();
    // Nothing would answer the upload: the user must be able to send again.
    if (!image || !delegate) {
        // With no drawing, send stays off until the next stroke. With a drawing but no delegate,
        // send is turned back on.
        sendButton->setEnabled_animated(image != nullptr, true);
        return;
    }
    delegate->eSignatureViewController_requestsSignatureUpload(std::static_pointer_cast<KVNESignatureViewController>(shared_from_this()),
                                                               image);
}

// Declining replays a tap on the call's cancel button, so it takes the same path as cancelling the
// call.
void KVNESignatureViewController::declineContractButtonTapped(const std::shared_ptr<UIControl>&)
{
    KVN_ASSERT_MAIN_THREAD();
    auto delegate = m_delegate.lock();
    if (auto cancel = delegate ? delegate->cancelButton() : nullptr)
        cancel->sendActionsForControlEvents(UIControlEventTouchUpInside);
}

// Send comes back on after either outcome. A success moves to the remote page, which removes the
// signature panel altogether.
void KVNESignatureViewController::didUploadSignatureWithError(const std::shared_ptr<NSError>& error)
{
    KVN_ASSERT_MAIN_THREAD();
    if (m_signatureViewController)
        m_signatureViewController->signContractButton()->setEnabled_animated(true, true);
    // A failed upload keeps the drawing on the canvas, to be sent again or redrawn.
    if (!error)
        setLayout(KVNESignatureLayoutOpenTrust);
}

// Delivery goes through bindToMainQueue with a weak pointer, so the handlers run on the main
// queue, matching their main-thread asserts.
void KVNESignatureViewController::startObservingKeyboard()
{
    stopObservingKeyboard();
    auto weak = std::weak_ptr<KVNESignatureViewController>(std::static_pointer_cast<KVNESignatureViewController>(shared_from_this()));
    auto center = NSNotificationCenter::defaultCenter();
    m_keyboardWillShowObserver = center->addObserverForName_object_queue_usingBlock(
        UIKeyboardWillShowNotification, nullptr, nullptr,
        kvn::bindToMainQueue(weak, [](KVNESignatureViewController& self, const NSNotification& note) { self.keyboardWillShow(note); }));
    m_keyboardWillHideObserver = center->addObserverForName_object_queue_usingBlock(
        UIKeyboardWillHideNotification, nullptr, nullptr,
        kvn::bindToMainQueue(weak, [](KVNESignatureViewController& self, const NSNotification& note) { self.keyboardWillHide(note); }));
}

// Both handles are reset after removal, so a second call sends nothing to the center.
void KVNESignatureViewController::stopObservingKeyboard()
{
    auto center = NSNotificationCenter::defaultCenter();
    if (m_keyboardWillShowObserver)
        center->removeObserver(m_keyboardWillShowObserver);
    if (m_keyboardWillHideObserver)
        center->removeObserver(m_keyboardWillHideObserver);
    m_keyboardWillShowObserver.reset();
    m_keyboardWillHideObserver.reset();
}

// On small screens the keyboard would cover the remote page's fields: the page climbs to the
// top while it is open. Larger screens leave it where it is.
void KVNESignatureViewController::keyboardWillShow(const NSNotification&)
{
    KVN_ASSERT_MAIN_THREAD();
    // Acts only on small screens, and only once the remote page and its kept top constraint exist.
    if (!m_openTrustViewController || !m_openTrustTopConstraint || !isSmallScreen())
        return;
    // The page's top moves up to the root's top, and the card closes in to 10 above it.
    m_openTrustTopConstraint->setOffset(0);
    if (m_cardAbovePageConstraint)
        m_cardAbovePageConstraint->setOffset(-kCardMinimumGap);
    auto root = view();
    UIView::animateWithDuration_animations(kTransitionDuration, [root] { root->layoutIfNeeded(); });
}

void KVNESignatureViewController::keyboardWillHide(const NSNotification&)
{
    KVN_ASSERT_MAIN_THREAD();
    if (!m_openTrustViewController || !m_openTrustTopConstraint || !isSmallScreen())
        return;
    // The top is taken from the video's current frame, not the one used when the page was built.
    m_openTrustTopConstraint->setOffset(panelTopOffset());
    if (m_cardAbovePageConstraint)
        m_cardAbovePageConstraint->setOffset(-kCardGap);
    auto root = view();
    UIView::animateWithDuration_animations(kTransitionDuration, [root] { root->layoutIfNeeded(); });
}
