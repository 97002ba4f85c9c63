/*
 * Builds a screen that stacks, from the bottom up, the page loader's views, the contract picker
 * with a shadow strip behind its lower edge, and a white veil. init makes every part through
 * setUp. viewDidLoad places them and starts loading the current contract. setEnabled_animated
 * moves between the veiled background state and the reading state. Picking a contract makes it
 * current and loads its page, and each report from the web view first asks the page loader whether
 * it still belongs to the newest load. The view's window changes decide when a status bar the
 * viewer hid is shown again.
 */
#include "Private/Tasks/VideoIdent/Identification/ESignature/KVNContractsViewController.h"

#include <functional>

#include "Foundation/MainThreadChecker.h"
#include "Foundation/NSError.h"
#include "Network/NSURLError.h"
#include "Private/Helper/KVNLocalizer.h"
#include "Private/Helper/KVNLog.h"
#include "Private/Helper/KVNServer.h"
#include "Private/Tasks/VideoIdent/Identification/ESignature/KVNContractPicker.h"
#include "Private/UIElements/KVNActivityIndicatorView.h"
#include "Private/UIElements/KVNErrorView.h"
#include "Private/UIElements/KVNLabel.h"
#include "Private/UIElements/KVNRoundedView.h"
#include "Private/UIElements/KVNWebView.h"
#include "Private/UIElements/WebPageLoader.h"
#include "UIKit/ConstraintMaker.h"
#include "UIKit/NSLayoutYAxisAnchor.h"
#include "UIKit/UIApplication.h"
#include "UIKit/UIColor.h"
#include "UIKit/UIScreen.h"
#include "UIKit/UITableView.h"
#include "UIKit/UIViewAnimationOptions.h"
#include "models/KVNContract.h"
#include "models/KVNContractDefinition.h"
#include "models/KVNIdentification.h"
#include "models/KVNVideoIdentification.h"
#include "public/KavoniAppearance.h"

namespace {

// Equal to the picker's top row height: the page is inset by it, so in the reading state the
// page's top starts below the closed picker.
constexpr double kPickerHeight = 60;
// Room kept at the page's bottom, for both the content and the scroll indicators.
constexpr double kFooterHeight = 84;
// The veil's alpha in the background state; setEnabled_animated fades it to 0 for reading.
constexpr double kVeilAlpha = 0.9;
constexpr double kFadeDuration = 0.25;

// The viewer's own view, telling it when it enters or leaves a window: the viewer is not
// always a child screen (the native consent only lends its view), so no disappearance of
// its own says that it went.
class WindowWatchingView : public UIView {
public:
    // Called with true when the view has entered a window and with false when it has left one.
    std::function<void(bool inWindow)> moved;
    void didMoveToWindow() override
    {
        UIView::didMoveToWindow();
        if (moved)
            moved(window() != nullptr);
    }
};

std::vector<std::shared_ptr<KVNContract>> sessionContracts()
{
    auto video = KVNIdentification::sharedIdentification()->videoIdentification();
    // Without a video identification there are no contracts, so both the picker and the current
    // contract start empty.
    return video ? video->eSignatureContracts() : std::vector<std::shared_ptr<KVNContract>>{};
}

} // namespace

void KVNContractsViewController::init()
{
    UIViewController::init();
    // setUp calls shared_from_this, so the viewer must already be owned by a shared_ptr when init
    // runs.
    setUp();
}

void KVNContractsViewController::loadView()
{
    auto root = std::make_shared<WindowWatchingView>();
    root->initWithFrame(UIScreen::mainScreen()->bounds());
    // Holds the viewer weakly, since the viewer holds this view.
    root->moved = [weak = std::weak_ptr<KVNContractsViewController>(
                       std::static_pointer_cast<KVNContractsViewController>(shared_from_this()))](bool inWindow) {
        if (auto viewer = weak.lock())
            viewer->viewWindowChanged(inWindow);
    };
    setView(root);
}

void KVNContractsViewController::hideStatusBar()
{
    auto app = UIApplication::sharedApplication();
    const bool shown = !app->isStatusBarHidden();
    // Remembered so that each later return to a window hides the bar again.
    m_hidesStatusBar = true;
    // An app that sets the status bar itself (no view-controller-based appearance) never asks
    // the screens: the viewer hides it through the application then.
    app->setStatusBarHidden_withAnimation(true, UIStatusBarAnimation::Slide);
    // True only when this call is what hid a bar that was showing. Once true it stays so, even
    // through later calls that find the bar already hidden, until the view leaves its window.
    m_hidStatusBar = m_hidStatusBar || (shown && app->isStatusBarHidden());
}

void KVNContractsViewController::viewWindowChanged(bool inWindow)
{
    if (inWindow) {
        // Only after hideStatusBar has run once; a viewer that never hid the bar leaves it alone.
        if (m_hidesStatusBar)
            hideStatusBar();
        return;
    }
    // Nothing else shows the bar again: every screen after the signing would sit 20 points
    // higher than on any other road.
    if (!m_hidStatusBar)
        return;
    // Cleared first, so the bar is shown again only once for each hiding.
    m_hidStatusBar = false;
    UIApplication::sharedApplication()->setStatusBarHidden_withAnimation(false, UIStatusBarAnimation::Slide);
}

void KVNContractsViewController::setUp()
{
    KVN_ASSERT_MAIN_THREAD();
    auto self = std::static_pointer_cast<KVNContractsViewController>(shared_from_this());
    // Starts in the background state: veiled, not scrolling, with the picker hidden.
    m_enabled = false;

    m_webView = std::make_shared<KVNWebView>();
    m_webView->initWithFrame(CGRectZero);
    m_webView->setDelegate(self);
    auto scrollView = m_webView->scrollView();
    // Passed as a weak pointer, so the scroll view does not hold the viewer.
    scrollView->setDelegate(std::weak_ptr<UIScrollViewDelegate>(self));
    const auto insets = UIEdgeInsetsMake(kPickerHeight, 0, kFooterHeight, 0);
    scrollView->setContentInset(insets);
    scrollView->setScrollIndicatorInsets(insets);
    // Only setEnabled_animated turns scrolling on.
    scrollView->setScrollEnabled(false);

    m_activityIndicator = kvn::WebPageLoader::makeSpinner();

    m_overlay = std::make_shared<UIView>();
    m_overlay->initWithFrame(CGRectZero);
    m_overlay->setBackgroundColor(UIColor::whiteColor());
    m_overlay->setAlpha(kVeilAlpha);

    m_contractPicker = std::make_shared<KVNContractPicker>();
    // Starts with the first session contract selected, the same one that is made current below, so
    // the picker and the page agree.
    m_contractPicker->initWithContracts(sessionContracts());
    m_contractPicker->setDelegate(self);

    m_contractPickerShadowView = std::make_shared<KVNRoundedView>();
    m_contractPickerShadowView->initWithFrame(CGRectZero);
    m_contractPickerShadowView->layer()->setCornerRadius(0);
    m_contractPickerShadowView->layer()->setShadowColor(UIColor::colorWithWhite_alpha(0, 1)->CGColor());
    m_contractPickerShadowView->setBackgroundColor(UIColor::colorWithWhite_alpha(1, 0.5));

    m_errorView = kvn::WebPageLoader::makeErrorView("CONTRACTS_LOADING_ERROR_DESCRIPTION", "CONTRACTS_LOADING_ERROR_RELOAD_BUTTON_TITLE");
    m_errorView->actionButton()->addTarget_action_forControlEvents(
        self,
        [weak = std::weak_ptr<KVNContractsViewController>(self)](const auto&) {
            if (auto strong = weak.lock())
                strong->loadContract();
        },
        UIControlEventTouchUpInside);

    auto contracts = sessionContracts();
    // nullptr when there are no contracts; documentURL then yields nullopt and nothing is loaded.
    m_currentContract = contracts.empty() ? nullptr : contracts.front();
    m_pageLoader = std::make_shared<kvn::WebPageLoader>(m_webView, m_activityIndicator, m_errorView,
                                                        KavoniAppearance::sharedAppearance()->webViewBackgroundColor());
}

void KVNContractsViewController::viewDidLoad()
{
    UIViewController::viewDidLoad();
    auto root = view();
    root->setBackgroundColor(UIColor::whiteColor());
    m_webView->setBackgroundColor(UIColor::whiteColor());

    // Added first, so the picker, its shadow strip and the veil all lie above the page.
    m_pageLoader->addViewsTo(root);

    // The order for a child screen: add it, place its view, then tell it that it has moved to this
    // parent.
    addChildViewController(m_contractPicker);
    auto table = m_contractPicker->tableView();
    root->addSubview(table);
    m_contractPicker->didMoveToParentViewController(shared_from_this());
    // Hidden until setEnabled_animated shows it in the reading state.
    table->setAlpha(0);
    Layout::ConstraintMaker::make(table, [&](Layout::ConstraintMaker& make) {
        make.top().left().right().equalTo(root);
        // The picker's height comes from its own kept constraint; this only keeps an open list
        // from running past the root's bottom.
        make.bottom().lessThanOrEqualTo(root);
    });

    root->insertSubview_belowSubview(m_contractPickerShadowView, table);
    m_contractPickerShadowView->setAlpha(0);
    Layout::ConstraintMaker::make(m_contractPickerShadowView, [&](Layout::ConstraintMaker& make) {
        make.left().right().equalTo(table);
        // The strip spans from 20 to 10 points above the table's bottom, so the table covers the
        // strip itself.
        make.top().equalTo(table->bottomAnchor()).offset(-20);
        make.height().equalTo(10);
    });

    // Added last, so the veil lies over the picker as well as the page.
    root->addSubview(m_overlay);
    Layout::ConstraintMaker::make(m_overlay, [&](Layout::ConstraintMaker& make) { make.edges().equalTo(root); });

    // The first load starts as soon as the views are in place, even in the background state.
    loadContract();
}

void KVNContractsViewController::viewDidLayoutSubviews()
{
    UIViewController::viewDidLayoutSubviews();
    // Runs after every layout and replaces the white set in viewDidLoad with the theme's colour.
    m_webView->setBackgroundColor(KavoniAppearance::sharedAppearance()->webViewBackgroundColor());
}

std::optional<std::string> KVNContractsViewController::documentURL() const
{
    if (!m_currentContract || !m_currentContract->contractDefinition())
        return std::nullopt;
    const auto& identifier = m_currentContract->contractDefinition()->identifier();
    // An empty identifier would load the documents list rather than a document.
    if (!identifier || identifier->empty())
        return std::nullopt;
    auto server = KVNIdentification::sharedIdentification()->server();
    auto base = server ? server->APIURLWithLastPathComponent(std::string("documents")) : std::nullopt;
    if (!base)
        return std::nullopt;
    // A base ending in documents and the identifier abc give documents/abc/data.
    return *base + "/" + *identifier + "/data";
}

void KVNContractsViewController::loadContract()
{
    KVN_ASSERT_MAIN_THREAD();
    // The loader is given a way to find the URL rather than the URL itself, and that closure holds
    // the viewer weakly.
    m_pageLoader->load([weak = std::weak_ptr<KVNContractsViewController>(
                            std::static_pointer_cast<KVNContractsViewController>(shared_from_this()))]() -> std::optional<std::string> {
        auto self = weak.lock();
        auto url = self ? self->documentURL() : std::nullopt;
        // A viewer that is gone logs nothing and yields nullopt; a live one without a URL logs
        // that nothing will load.
        if (self && !url)
            KVNLogLocated(__FILE__, __LINE__, "ESigning: No contract found. No contract will be loaded.");
        return url;
    });
}

void KVNContractsViewController::contractPicker_didSelectContract(const std::shared_ptr<KVNContractPicker>&,
                                                                  const std::shared_ptr<KVNContract>& contract)
{
    m_currentContract = contract;
    loadContract();
}

bool KVNContractsViewController::webView_shouldStartLoadWithRequest(const std::shared_ptr<KVNWebView>&, const std::shared_ptr<NSURLRequest>&)
{
    // Every request is allowed.
    return true;
}

void KVNContractsViewController::webViewDidFinishLoad(const std::shared_ptr<KVNWebView>&)
{
    KVN_ASSERT_MAIN_THREAD();
    // The same staleness check as for failures: a finish that is not the newest load's shows
    // nothing.
    if (!m_pageLoader->takeReport())
        return;
    // Keeps the viewer alive until the page is shown.
    m_pageLoader->showAfterDelay([self = std::static_pointer_cast<KVNContractsViewController>(shared_from_this())] {
        // In the reading state an offset of -60 shows the page's top just below the closed picker.
        // In the background state the offset is 0, with the top under the inset.
        self->m_webView->scrollView()->setContentOffset_animated(CGPointMake(0, self->m_enabled ? -kPickerHeight : 0), false);
    });
}

void KVNContractsViewController::webView_didFailLoadWithError(const std::shared_ptr<KVNWebView>&, const std::shared_ptr<NSError>& error)
{
    KVN_ASSERT_MAIN_THREAD();
    // Reports of a load that a newer one replaced, or that already ended, are stale.
    if (!m_pageLoader->takeReport())
        return;
    // A cancelled load is started again for the same contract. Any other error shows the error
    // view with its reload button.
    if (error && error->code() == NSURLErrorCancelled) {
        loadContract();
        return;
    }
    m_pageLoader->showError();
}

void KVNContractsViewController::scrollViewWillBeginDragging(const std::shared_ptr<UIScrollView>&)
{
    // Dragging the page closes an open picker.
    m_contractPicker->setCollapsed_animated(true, true);
}

void KVNContractsViewController::setEnabled_animated(bool enabled, bool animated)
{
    KVN_ASSERT_MAIN_THREAD();
    // Stored even before the view loads; only a loaded view has its state changed here.
    m_enabled = enabled;
    if (!isViewLoaded())
        return;
    m_webView->scrollView()->setScrollEnabled(enabled);
    // Both states begin with the picker closed.
    m_contractPicker->setCollapsed_animated(true, true);
    auto self = std::static_pointer_cast<KVNContractsViewController>(shared_from_this());
    UIView::animateWithDuration_animations(animated ? kFadeDuration : 0, [self, enabled, animated] {
        // The zoom is reset as well, and the offset matches the one webViewDidFinishLoad uses for
        // each state.
        self->m_webView->scrollView()->setZoomScale_animated(1.0, animated);
        self->m_webView->scrollView()->setContentOffset(CGPointMake(0, enabled ? -kPickerHeight : 0));
        const double shown = enabled ? 1 : 0;
        self->m_contractPicker->tableView()->setAlpha(shown);
        self->m_contractPickerShadowView->setAlpha(shown);
        self->m_overlay->setAlpha(enabled ? 0 : kVeilAlpha);
        // Both run on every change. The screen-based bar is asked again, and an app that sets the
        // bar itself is told to hide it, since prefersStatusBarHidden is always true.
        self->setNeedsStatusBarAppearanceUpdate();
        self->hideStatusBar();
    });
}
