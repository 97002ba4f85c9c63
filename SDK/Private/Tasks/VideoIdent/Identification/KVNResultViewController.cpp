/*
 * Builds and runs the closing screen of an identification: a success or failure message over the
 * theme's background, the transaction token as a process number, and Done and (after a failure
 * only) Retry buttons in the navigation bar. viewDidLoad subscribes to the app's resign-active and
 * become-active notifications, then builds the navigation bar and the content unless the screen is
 * a KVNUICustomization. The outcome comes from m_success, and the texts from the shared
 * KVNIdentification, whose service messages win over the localized defaults. Done dismisses the
 * whole flow and reports to the current KavoniController. Retry resets the identification screen
 * at the bottom of the stack and pops back to it.
 */
#include "Private/Tasks/VideoIdent/Identification/KVNResultViewController.h"

#include "Foundation/BindToMainQueue.h"
#include "Foundation/MainThreadChecker.h"
#include "Private/Extensions/UIFont+KVNExtensions.h"
#include "Private/Extensions/UINavigationItem+KVNExtensions.h"
#include "Private/Extensions/UIViewController+KVNExtensions.h"
#include "Private/Helper/KVNImageProvider.h"
#include "Private/Helper/KVNLocalizer.h"
#include "Private/Helper/KVNLog.h"
#include "Private/Helper/KavoniErrorCode.h"
#include "Private/Helper/KavoniErrorPrivate.h"
#include "Private/Tasks/VideoIdent/Identification/KVNIdentificationViewController.h"
#include "Private/UIElements/KVNLabel.h"
#include "Private/UIElements/KVNUICustomization.h"
#include "StoreKit/SKStoreReviewController.h"
#include "UIKit/ConstraintMaker.h"
#include "UIKit/NSLayoutYAxisAnchor.h"
#include "UIKit/UIApplication.h"
#include "UIKit/UIBarButtonItem.h"
#include "UIKit/UIColor.h"
#include "UIKit/UIDevice.h"
#include "UIKit/UIImageView.h"
#include "UIKit/UILayoutGuide.h"
#include "UIKit/UINavigationController.h"
#include "UIKit/UIScrollView.h"
#include "models/KVNIdentification.h"
#include "public/KavoniAppearance.h"
#include "public/KavoniController.h"
#include "public/KavoniSettings.h"

#include <cstdio>

namespace {

// The review prompt came with system 10.3.
bool systemOffersStoreReview()
{
    // Fields sscanf cannot read stay 0, so "11" gives major 11 and true, "10.2.1" gives minor 2
    // and false, and "10.3" gives true.
    int major = 0, minor = 0, patch = 0;
    std::sscanf(UIDevice::currentDevice()->systemVersion().c_str(), "%d.%d.%d", &major, &minor, &patch);
    if (major != 10)
        return major > 10;
    return minor >= 3;
}

} // namespace

// Unregisters the two observers that viewDidLoad adds.
KVNResultViewController::~KVNResultViewController()
{
    auto center = NSNotificationCenter::defaultCenter();
    center->removeObserver(m_willResignActiveObserver);
    center->removeObserver(m_didBecomeActiveObserver);
}

void KVNResultViewController::viewDidLoad()
{
    KVN_ASSERT_MAIN_THREAD();
    UIViewController::viewDidLoad();
    // The notification blocks hold the screen only weakly, so their registration with the center
    // does not keep it alive.
    auto weak = std::weak_ptr<KVNResultViewController>(std::static_pointer_cast<KVNResultViewController>(shared_from_this()));
    auto center = NSNotificationCenter::defaultCenter();
    // Registered before the customization check, so a restyled screen gets them too; without
    // m_processNumberLabel both handlers return at once.
    m_willResignActiveObserver = center->addObserverForName_object_queue_usingBlock(
        UIApplicationWillResignActiveNotification, nullptr, nullptr,
        kvn::bindToMainQueue(weak, [](KVNResultViewController& self, const NSNotification&) { self.applicationWillResignActive(); }));
    m_didBecomeActiveObserver = center->addObserverForName_object_queue_usingBlock(
        UIApplicationDidBecomeActiveNotification, nullptr, nullptr,
        kvn::bindToMainQueue(weak, [](KVNResultViewController& self, const NSNotification&) { self.applicationDidBecomeActive(); }));

    // An app that restyles the screen does the whole set-up itself.
    if (auto* customization = dynamic_cast<KVNUICustomization*>(this)) {
        customization->onSetupComplete();
        return;
    }
    setupNavigationBar();
    setupContent();
}

// The item has no target: its action is a bound lambda that calls the given member on the weakly
// held screen, so a tap after the screen is gone reaches nothing.
std::shared_ptr<UIBarButtonItem> KVNResultViewController::makeBarButtonItem(
    const std::string& title, void (KVNResultViewController::*action)(const std::shared_ptr<UIBarButtonItem>&))
{
    auto weak = std::weak_ptr<KVNResultViewController>(std::static_pointer_cast<KVNResultViewController>(shared_from_this()));
    auto item = std::make_shared<UIBarButtonItem>();
    item->initWithTitle_style_target_action(title, UIBarButtonItemStyle::Plain, nullptr,
                                            kvn::bindToMainQueue(weak, [action](KVNResultViewController& self, const std::shared_ptr<UIBarButtonItem>& sender) {
                                                (self.*action)(sender);
                                            }));
    return item;
}

void KVNResultViewController::setupNavigationBar()
{
    auto item = navigationItem();
    KVNExtensions::setKavoniTitle(item, KVNLocalizer::localizedStringForKey("NAVIGATION_ITEM_TITLE_RESULT"));
    item->setHidesBackButton(true);

    // Made with a placeholder title, which each branch below replaces. The success branch returns
    // before a left item is set, so only a failure offers Retry.
    auto done = makeBarButtonItem("Item", &KVNResultViewController::doneBarButtonItemTapped);
    item->setRightBarButtonItem(done);
    if (m_success) {
        done->setTitle(KVNLocalizer::localizedStringForKey("RESULT_SUCCESS_DONE_BUTTON_TITLE"));
        return;
    }
    item->setLeftBarButtonItem(
        makeBarButtonItem(KVNLocalizer::localizedStringForKey("RESULT_RETRY_BUTTON_TITLE"), &KVNResultViewController::retryBarButtonItemTapped));
    done->setTitle(KVNLocalizer::localizedStringForKey("RESULT_FAILURE_DONE_BUTTON_TITLE"));
}

// Photo and video identifications differ only in the success texts; a failure uses one title for
// both.
void KVNResultViewController::setupContent()
{
    auto identification = KVNIdentification::sharedIdentification();
    const bool photo = identification->identificationType() == KVNIdentificationTypePhoto;
    if (m_success) {
        const auto& serviceMessage = identification->successMessage();
        buildContent(true, KVNLocalizer::localizedStringForKey(photo ? "RESULT_SUCCESS_TITLE_PHOTO_IDENT" : "RESULT_SUCCESS_TITLE_VIDEO_IDENT"),
                     serviceMessage ? *serviceMessage
                                    : KVNLocalizer::localizedStringForKey(photo ? "RESULT_SUCCESS_MESSAGE_PHOTO_IDENT" : "RESULT_SUCCESS_MESSAGE_VIDEO_IDENT"),
                     true);
        KVNLogLocated(__FILE__, __LINE__, "the total time for the ident was: %i\n", identification->durationInSeconds());
        // Runs after the duration is logged and only on success, so a failed identification never
        // asks for a rating.
        requestStoreReviewIfDue();
    } else {
        const auto& serviceMessage = identification->failureMessage();
        buildContent(false, KVNLocalizer::localizedStringForKey("RESULT_FAILURE_TITLE"),
                     serviceMessage ? *serviceMessage : KVNLocalizer::localizedStringForKey("RESULT_FAILURE_MESSAGE"), true);
    }
}

// Stacks the screen from the top: icon 33 points below the container's top, the title 20 points in
// from either side, an optional caption 32 points below the title and the process number 5 below
// that, then the message 20 below whichever came last and 38 above the container's bottom. In this
// method `self` is the root view, not the controller.
void KVNResultViewController::buildContent(bool success, const std::optional<std::string>& titleText,
                                           const std::optional<std::string>& messageText, bool withProcessNumber)
{
    auto self = view();
    auto appearance = KavoniAppearance::sharedAppearance();
    auto identification = KVNIdentification::sharedIdentification();
    self->setBackgroundColor(UIColor::whiteColor());

    auto background = std::make_shared<UIImageView>();
    background->initWithImage(KVNImageProvider::imageNamed(appearance->bgImageName()));
    background->setContentMode(UIViewContentModeScaleAspectFill);
    self->addSubview(background);
    // The background stops at the layout guides, while the scroll view below covers the whole
    // view, bars included.
    Layout::ConstraintMaker::make(background, [&](Layout::ConstraintMaker& make) {
        make.left().right().equalTo(self);
        make.top().equalTo(topLayoutGuide()->bottomAnchor());
        make.bottom().equalTo(bottomLayoutGuide()->topAnchor());
    });

    m_scrollView = std::make_shared<UIScrollView>();
    m_scrollView->init();
    self->addSubview(m_scrollView);
    Layout::ConstraintMaker::make(m_scrollView, [&](Layout::ConstraintMaker& make) { make.edges().equalTo(self); });

    auto container = std::make_shared<UIView>();
    container->init();
    m_scrollView->addSubview(container);
    Layout::ConstraintMaker::make(container, [&](Layout::ConstraintMaker& make) {
        make.top().left().right().equalTo(m_scrollView);
        // The bottom's low priority lets the chain of labels, not the scroll view's bounds, set
        // the container's height. The width tied to the root view keeps scrolling vertical only.
        make.bottom().equalTo(m_scrollView).priority(200);
        make.width().equalTo(self);
    });

    auto icon = std::make_shared<UIImageView>();
    icon->init();
    icon->setImage(KVNImageProvider::imageNamed(success ? appearance->resultSuccessImageName() : appearance->resultFailureImageName()));
    container->addSubview(icon);
    Layout::ConstraintMaker::make(icon, [&](Layout::ConstraintMaker& make) {
        make.top().equalTo(container).offset(33);
        make.centerX().equalTo(self);
    });

    auto makeLabel = [&](std::shared_ptr<UIFont> font) {
        auto label = std::make_shared<KVNLabel>();
        label->init();
        label->setFont(std::move(font));
        container->addSubview(label);
        return label;
    };

    auto title = makeLabel(KVNExtensions::regularFontOfSize(18));
    if (success)
        title->setSuccessStyle();
    else
        title->setFailureStyle();
    title->setText(titleText);
    Layout::ConstraintMaker::make(title, [&](Layout::ConstraintMaker& make) {
        make.left().equalTo(container).offset(20);
        make.right().equalTo(container).offset(-20);
        make.top().equalTo(icon->bottomAnchor()).offset(appearance->resultIconToTextVerticalSpacing());
    });

    // The view the message hangs under: the title, or the process number when one is shown.
    std::shared_ptr<UIView> above = title;
    if (withProcessNumber) {
        auto caption = makeLabel(KVNExtensions::mediumFontOfSize(13));
        caption->setText(KVNLocalizer::localizedStringForKey("RESULT_TRANSACTION_ID"));
        Layout::ConstraintMaker::make(caption, [&](Layout::ConstraintMaker& make) {
            make.left().right().equalTo(title);
            make.top().equalTo(title->bottomAnchor()).offset(32);
        });

        m_processNumberLabel = makeLabel(KVNExtensions::regularFontOfSize(15));
        const auto& settings = identification->settings();
        // Without settings the label gets no text but keeps its place.
        m_processNumberLabel->setText(settings ? settings->transactionToken() : std::nullopt);
        Layout::ConstraintMaker::make(m_processNumberLabel, [&](Layout::ConstraintMaker& make) {
            make.left().right().equalTo(title);
            make.top().equalTo(caption->bottomAnchor()).offset(5);
        });
        above = m_processNumberLabel;
    }

    auto message = makeLabel(KVNExtensions::regularFontOfSize(16));
    message->setNumberOfLines(0);
    message->setText(messageText);
    Layout::ConstraintMaker::make(message, [&](Layout::ConstraintMaker& make) {
        make.left().right().equalTo(title);
        make.top().equalTo(above->bottomAnchor()).offset(20);
        make.bottom().equalTo(container).offset(-38);
    });
}

// Each condition returns early on failure. Settings must exist and enable rating, the duration
// must not exceed the limit, and the system must be 10.3 or later. With a limit of 300, a
// 300-second ident passes and one of 301 seconds does not.
void KVNResultViewController::requestStoreReviewIfDue()
{
    auto identification = KVNIdentification::sharedIdentification();
    const auto& settings = identification->settings();
    if (!settings || !settings->activateAppRating())
        return;
    // Both values are compared as 32-bit signed numbers.
    if (static_cast<int32_t>(identification->durationInSeconds()) > static_cast<int32_t>(settings->reviewTimeLimit()))
        return;
    if (!systemOffersStoreReview())
        return;
    SKStoreReviewController::requestReview();
}

void KVNResultViewController::viewDidLayoutSubviews()
{
    UIViewController::viewDidLayoutSubviews();
    if (!m_scrollView)
        return;
    // The top inset keeps the content below the navigation bar, since the scroll view reaches the
    // top of the view.
    m_scrollView->setContentInset(UIEdgeInsetsMake(topLayoutGuide()->length(), 0, 0, 0));
    // The content's height is what its labels need; the scroll view scrolls over exactly that.
    if (auto container = m_scrollView->subviews().empty() ? nullptr : m_scrollView->subviews().front())
        m_scrollView->setContentSize(container->frame().size);
}

void KVNResultViewController::viewWillAppear(bool animated)
{
    UIViewController::viewWillAppear(animated);
    // The bar carries Done and Retry, so it is made visible on each appearance.
    if (auto navigation = navigationController())
        navigation->setNavigationBarHidden_animated(false, animated);
    KVNExtensions::adjustStatusBarStyleAnimated(shared_from_this(), animated);
}

void KVNResultViewController::doneBarButtonItemTapped(const std::shared_ptr<UIBarButtonItem>&)
{
    KVN_ASSERT_MAIN_THREAD();
    auto controller = KavoniController::currentKavoniController();
    // Done does nothing more than log when no identification is running.
    if (!controller) {
        // Nobody is left to tell: the identification was already reported.
        KVNLogLocated(__FILE__, __LINE__, "result screen: no running identification to report to");
        return;
    }
    // Dismissal comes first, then the report: success, or the IdentificationNotSuccessful error
    // for a failure.
    controller->dismissIdentificationFromNavigationController(navigationController());
    if (m_success)
        controller->identificationSuccessfull();
    else
        controller->identificationFailedWithError(KavoniErrorPrivate::kavoniErrorWithCode(KavoniErrorCode::IdentificationNotSuccessful));
}

void KVNResultViewController::retryBarButtonItemTapped(const std::shared_ptr<UIBarButtonItem>&)
{
    KVN_ASSERT_MAIN_THREAD();
    auto navigation = navigationController();
    // A tap that comes while the screens are on their way out (Close was tapped) is too late.
    if (!navigation || navigation->isBeingDismissed())
        return;
    // The identification screen is looked for at the bottom of the stack, and anything else there
    // is left alone. Its reset gives it a new session driver and restarts its stopwatches before
    // it comes back into view.
    auto stack = navigation->viewControllers();
    if (auto identification = stack.empty() ? nullptr : std::dynamic_pointer_cast<KVNIdentificationViewController>(stack.front()))
        identification->reset();
    // Pops the result screen, one level, back towards the identification screen.
    navigation->popViewControllerAnimated(true);
}

void KVNResultViewController::applicationWillResignActive()
{
    // Only a screen that shows a process number has anything to hide.
    if (!m_processNumberLabel)
        return;
    // Hides the process number while the app is inactive and keeps the text until it is active
    // again. The flag records that a text is being held.
    m_tempText = m_processNumberLabel->text();
    m_processNumberLabel->setText(std::string());
    m_holdsTextWhileInactive = true;
}

void KVNResultViewController::applicationDidBecomeActive()
{
    // Shown while the app was in the background (the agent finished meanwhile): nothing was
    // saved, and the process number must stay.
    if (!m_processNumberLabel || !m_holdsTextWhileInactive)
        return;
    // Cleared before restoring, so a second become-active without a resign in between changes
    // nothing.
    m_holdsTextWhileInactive = false;
    m_processNumberLabel->setText(m_tempText);
    m_tempText.reset();
}
