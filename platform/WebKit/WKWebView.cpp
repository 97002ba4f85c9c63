/*
 * WKWebView builds a scroll view holding a page view that draws the engine's snapshots, and passes
 * loads, queries, scripts and snapshots to a per-view engine object made from the process's shared
 * engine. When that engine could not be set up, m_engine stays null and every method takes an
 * inert branch: loads report WKErrorWebViewUnavailable to the navigation delegate, completions get
 * an error or nullptr, and queries answer empty values. layoutSubviews keeps the page view, the
 * scroll content and the engine's size in step with the bounds and the current zoom.
 */
#include "WebKit/WKWebView.h"

#include <cmath>

#include "Foundation/BindToMainQueue.h"
#include "Foundation/MainThreadChecker.h"
#include "Network/HTTPErrorKeys.h"
#include "UIKit/UIColor.h"
#include "UIKit/UIImage.h"
#include "WebKit/Private/WebEngineModule.h"
#include "WebKit/Private/WebPageView.h"

WKWebView::WKWebView() = default;

WKWebView::~WKWebView() = default;

void WKWebView::initWithFrame(CGRect frame) { initWithFrame_configuration(frame, WKWebViewConfiguration::make()); }

namespace {

// Pages zoom as the engine's do: the page's own view scales, up to the engine's default
// viewport limit, whoever else is the scroll view's delegate.
constexpr CGFloat kPageMaximumZoomScale = 5;

// Zooms the page view only when the base class names no view for zooming; the page is held weakly,
// so a page view released elsewhere yields nullptr and no zoom.
class PageScrollView : public UIScrollView {
public:
    void setPageView(std::weak_ptr<UIView> page) { m_page = std::move(page); }

protected:
    std::shared_ptr<UIView> viewForZooming() override
    {
        if (auto view = UIScrollView::viewForZooming())
            return view;
        return m_page.lock();
    }

private:
    std::weak_ptr<UIView> m_page;
};

} // namespace

void WKWebView::initWithFrame_configuration(CGRect frame, const std::shared_ptr<WKWebViewConfiguration>& configuration)
{
    KVN_ASSERT_MAIN_THREAD();
    UIView::initWithFrame(frame);
    // A second init still reruns UIView's own, but never builds a second scroll view, page view or
    // engine view.
    if (m_setUp)
        return;
    m_setUp = true;
    auto scrollView = std::make_shared<PageScrollView>();
    m_scrollView = scrollView;
    m_scrollView->initWithFrame(bounds());
    m_scrollView->setContentSize(bounds().size);
    m_scrollView->setMaximumZoomScale(kPageMaximumZoomScale);
    addSubview(m_scrollView);
    m_pageView = std::make_shared<kvn::WebPageView>();
    m_pageView->initWithFrame(CGRectMake(0, 0, bounds().size.width, bounds().size.height));
    // The page view takes no touches, so pans and pinches land on the scroll view that contains
    // it.
    m_pageView->setUserInteractionEnabled(false);
    m_scrollView->addSubview(m_pageView);
    scrollView->setPageView(m_pageView);
    // shared_from_this needs the view to be owned by a shared_ptr already; a null configuration
    // falls back to a default one, and the engine is sized to the rounded frame, e.g. 320.4 x
    // 479.6 gives 320 x 480.
    if (auto* engine = kvn::WebEngineModule::shared()) {
        auto self = std::static_pointer_cast<WKWebView>(shared_from_this());
        m_engine = engine->makeView(self, configuration ? *configuration : WKWebViewConfiguration());
        m_engine->resize(static_cast<int>(std::lround(frame.size.width)), static_cast<int>(std::lround(frame.size.height)));
    }
}

bool WKWebView::engineAvailable() { return kvn::WebEngineModule::shared() != nullptr; }

std::shared_ptr<WKNavigation> WKWebView::failUnavailable()
{
    // The failure is posted to the main queue, so the delegate hears of it only after the load
    // call has returned this navigation to its caller.
    auto navigation = std::make_shared<WKNavigation>(0);
    auto error = NSError::errorWithDomain_code_userInfo(
        WKErrorDomain, WKErrorWebViewUnavailable,
        {{NSLocalizedDescriptionKey, "Web views cannot work in this process: " + kvn::WebEngineModule::whyNot() + "."}});
    kvn::postToMainQueue(std::weak_ptr<UIView>(shared_from_this()), [navigation, error](UIView& view) {
        auto& webView = static_cast<WKWebView&>(view);
        if (auto delegate = webView.navigationDelegate())
            delegate->webView_didFailProvisionalNavigation_withError(std::static_pointer_cast<WKWebView>(view.shared_from_this()),
                                                                     navigation, error);
    });
    return navigation;
}

std::shared_ptr<WKNavigation> WKWebView::loadRequest(const NSURLRequest& request)
{
    KVN_ASSERT_MAIN_THREAD();
    return m_engine ? m_engine->loadRequest(request) : failUnavailable();
}

std::shared_ptr<WKNavigation> WKWebView::loadFileURL_allowingReadAccessToURL(const std::string& URL, const std::string& readAccessURL)
{
    KVN_ASSERT_MAIN_THREAD();
    return m_engine ? m_engine->loadFile(URL, readAccessURL) : failUnavailable();
}

std::shared_ptr<WKNavigation> WKWebView::loadHTMLString_baseURL(const std::string& html, const std::optional<std::string>& baseURL)
{
    KVN_ASSERT_MAIN_THREAD();
    return m_engine ? m_engine->loadHTML(html, baseURL) : failUnavailable();
}

std::shared_ptr<WKNavigation> WKWebView::reload()
{
    KVN_ASSERT_MAIN_THREAD();
    // Unlike the loads, a reload with no engine answers nullptr and tells the delegate nothing.
    return m_engine ? m_engine->reload() : nullptr;
}

void WKWebView::stopLoading()
{
    KVN_ASSERT_MAIN_THREAD();
    if (m_engine)
        m_engine->stopLoading();
}

std::optional<std::string> WKWebView::URL() const { return m_engine ? m_engine->URL() : std::nullopt; }

std::optional<long> WKWebView::mainDocumentStatusCode() const { return m_engine ? m_engine->mainDocumentStatusCode() : std::nullopt; }

std::optional<std::string> WKWebView::title() const { return m_engine ? m_engine->title() : std::nullopt; }

bool WKWebView::isLoading() const { return m_engine && m_engine->isLoading(); }

double WKWebView::estimatedProgress() const { return m_engine ? m_engine->estimatedProgress() : 0.0; }

void WKWebView::evaluateJavaScript_completionHandler(
    const std::string& script,
    std::function<void(const std::optional<std::string>& result, const std::shared_ptr<NSError>& error)> completion)
{
    KVN_ASSERT_MAIN_THREAD();
    if (m_engine) {
        m_engine->evaluateJavaScript(script, std::move(completion));
        return;
    }
    // An empty completion is skipped; otherwise it runs at once with an error that carries no
    // description.
    if (completion)
        completion(std::nullopt, NSError::errorWithDomain_code_userInfo(WKErrorDomain, WKErrorWebViewUnavailable));
}

void WKWebView::takeSnapshot(std::function<void(const CGImageRef& image)> completion)
{
    KVN_ASSERT_MAIN_THREAD();
    if (m_engine) {
        m_engine->takeSnapshot(std::move(completion));
        return;
    }
    // With no engine the completion runs at once with nullptr.
    if (completion)
        completion(nullptr);
}

void WKWebView::layoutSubviews()
{
    UIView::layoutSubviews();
    if (m_scrollView) {
        // The page keeps its zoom: its unscaled size is the view's, its scaled frame the content.
        const CGSize size = bounds().size;
        // Example: bounds 320 x 480 at zoom 2 give the page bounds 320 x 480 centred at (320, 480)
        // and a content size of 640 x 960, so the scaled page's frame starts at the origin.
        const CGFloat zoom = m_scrollView->zoomScale();
        m_scrollView->setFrame(bounds());
        m_pageView->setBounds(CGRectMake(0, 0, size.width, size.height));
        m_pageView->setCenter(CGPointMake(size.width * zoom / 2, size.height * zoom / 2));
        m_scrollView->setContentSize(CGSizeMake(size.width * zoom, size.height * zoom));
    }
    // The engine is resized on every layout, rounded as in init.
    if (m_engine)
        m_engine->resize(static_cast<int>(std::lround(bounds().size.width)), static_cast<int>(std::lround(bounds().size.height)));
}

void WKWebView::setBackgroundColor(std::shared_ptr<UIColor> color)
{
    UIView::setBackgroundColor(color);
    // A null colour paints the engine white; a colour whose components cannot be read changes the
    // view's own colour but leaves the engine's as it was.
    CGFloat red = 1, green = 1, blue = 1, alpha = 1;
    if (color && !color->getRed_green_blue_alpha(&red, &green, &blue, &alpha))
        return;
    if (m_engine)
        m_engine->setBackgroundColor(red, green, blue, alpha);
}

void WKWebView::setSnapshot(kvn::Badge<kvn::WebEngineView>, CGImageRef image)
{
    // The snapshot is kept for snapshotImage even while no page view exists to draw it.
    m_snapshot = image;
    if (m_pageView)
        m_pageView->setSnapshot(std::move(image));
}
