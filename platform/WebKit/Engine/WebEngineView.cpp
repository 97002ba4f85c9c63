/*
 * Drives one engine web view, held in an offscreen GTK window, and reports its loads in
 * WKWebView's terms. A load the owner starts goes through expectLoad, which makes the WKNavigation
 * returned to the owner; the engine's signals then move it from m_expected to m_current and report
 * its start, finish or failure to the owner's navigation delegate through blocks posted to the
 * main queue. Each navigation decision waits in a PendingDecision until the delegate answers. A
 * stall watchdog ends loads that go quiet, and engine cancels and certificate refusals that
 * EngineFailureBudget allows are loaded again, sometimes after fetching the server's certificate
 * and trusting it through WebEngine. Snapshots and script results come back through heap-held call
 * records that their callbacks free; a weak m_alive lets late callbacks find the view gone.
 */
#include "WebKit/Engine/WebEngineView.h"

#include <cstdio>
#include <cstdlib>
#include <cmath>
#include <cstring>
#include <vector>

#include <libsoup/soup.h>

#include "Foundation/BindToMainQueue.h"
#include "Foundation/Dispatch.h"
#include "Network/HTTPErrorKeys.h"
#include "Network/NSURLError.h"
#include "WebKit/Engine/WebEngine.h"
#include "WebKit/WKNavigationAction.h"
#include "WebKit/WKNavigationDelegate.h"
#include "WebKit/WKWebView.h"

namespace kvn {

namespace {

// Cancelled navigations remembered until the engine reports their end; a page that keeps
// cancelling cannot grow this.
constexpr size_t kMaxCancelledRemembered = 16;
// The pause before a load is made again after the engine's own failure (see
// EngineFailureBudget).
constexpr guint kRetryDelayMilliseconds = 500;
// A load the engine reports nothing of (no load event, no progress) for this long ends as timed
// out, unless its request asks for another interval: no one waits on a page forever.
constexpr double kDefaultStallSeconds = 60.0;
// A server that does not show its certificate within this is left to the engine's own load.
constexpr guint kCertificateFetchTimeoutSeconds = 10;
// A PDF is drawn by the engine's own viewer some time after the load finishes.
constexpr double kSnapshotDelays[] = {0.3, 1.0, 2.5};
// resize raises each side to at least this, so a zero or negative size still gives the window a
// pixel.
constexpr int kMinimumSide = 1;

bool tracing()
{
    // Read once: any non-empty value other than "0" turns tracing on, so "1" or "yes" trace while
    // "0" and "" do not.
    static const bool on = [] {
        const char* value = std::getenv("KVN_WEBKIT_TRACE");
        return value && *value && std::strcmp(value, "0") != 0;
    }();
    return on;
}

// Each line carries the monotonic time in seconds, so that a trace of a slow load shows where
// the time went.
void trace(const char* format, const std::string& a, const std::string& b = {})
{
    if (!tracing())
        return;
    // g_get_monotonic_time counts microseconds; dividing by 1e6 prints seconds with three
    // decimals, e.g. 12345678 gives "[12.346]".
    std::fprintf(stderr, "[%.3f] ", static_cast<double>(g_get_monotonic_time()) / 1e6);
    // Every format takes two %s; callers with one value use "%s%s" and leave `b` empty.
    std::fprintf(stderr, format, a.c_str(), b.c_str());
}

// Engine getters return null for absent values; this turns them into empty strings so comparisons
// and concatenation need no null checks.
std::string text(const char* value) { return value ? std::string(value) : std::string(); }

const char* loadEventName(WebKitLoadEvent event)
{
    switch (event) {
    case WEBKIT_LOAD_STARTED:
        return "started";
    case WEBKIT_LOAD_REDIRECTED:
        return "redirected";
    case WEBKIT_LOAD_COMMITTED:
        return "committed";
    case WEBKIT_LOAD_FINISHED:
        return "finished";
    }
    return "?";
}

// Each engine navigation type has a WK counterpart; OTHER, and any value not listed, becomes
// WKNavigationTypeOther.
WKNavigationType navigationTypeOf(WebKitNavigationType type)
{
    switch (type) {
    case WEBKIT_NAVIGATION_TYPE_LINK_CLICKED:
        return WKNavigationTypeLinkActivated;
    case WEBKIT_NAVIGATION_TYPE_FORM_SUBMITTED:
        return WKNavigationTypeFormSubmitted;
    case WEBKIT_NAVIGATION_TYPE_BACK_FORWARD:
        return WKNavigationTypeBackForward;
    case WEBKIT_NAVIGATION_TYPE_RELOAD:
        return WKNavigationTypeReload;
    case WEBKIT_NAVIGATION_TYPE_FORM_RESUBMITTED:
        return WKNavigationTypeFormResubmitted;
    case WEBKIT_NAVIGATION_TYPE_OTHER:
        break;
    }
    return WKNavigationTypeOther;
}

// Copies the engine request into an NSURLRequest for the delegate: its URI, its method when set,
// and every header, passed value first as setValue_forHTTPHeaderField takes them.
std::shared_ptr<NSURLRequest> requestOf(WebKitURIRequest* request)
{
    auto ours = std::make_shared<NSURLRequest>(text(webkit_uri_request_get_uri(request)));
    if (const char* method = webkit_uri_request_get_http_method(request))
        ours->setHTTPMethod(method);
    if (SoupMessageHeaders* headers = webkit_uri_request_get_http_headers(request)) {
        soup_message_headers_foreach(
            headers,
            [](const char* name, const char* value, gpointer target) {
                static_cast<NSURLRequest*>(target)->setValue_forHTTPHeaderField(text(value), text(name));
            },
            ours.get());
    }
    return ours;
}

// Carries the URL and every header field into a new engine request; replace makes each name appear
// once in it.
gobject::Owned<WebKitURIRequest> engineRequestOf(const NSURLRequest& request)
{
    gobject::Owned<WebKitURIRequest> made(webkit_uri_request_new(request.URL().c_str()));
    if (SoupMessageHeaders* headers = webkit_uri_request_get_http_headers(made.get())) {
        for (const auto& [name, value] : request.allHTTPHeaderFields())
            soup_message_headers_replace(headers, name.c_str(), value.c_str());
    }
    return made;
}

// Used by retry so a load made again carries the same headers as the request the delegate allowed.
gobject::Owned<WebKitURIRequest> copyOf(WebKitURIRequest* request)
{
    gobject::Owned<WebKitURIRequest> made(webkit_uri_request_new(webkit_uri_request_get_uri(request)));
    SoupMessageHeaders* from = webkit_uri_request_get_http_headers(request);
    SoupMessageHeaders* to = webkit_uri_request_get_http_headers(made.get());
    if (from && to) {
        soup_message_headers_foreach(
            from,
            [](const char* name, const char* value, gpointer target) {
                soup_message_headers_replace(static_cast<SoupMessageHeaders*>(target), name, value);
            },
            to);
    }
    return made;
}

// Empty when the URI does not parse or has no host; the parsed GUri is released before returning.
std::string hostOf(const std::string& uri)
{
    GUri* parsed = g_uri_parse(uri.c_str(), G_URI_FLAGS_NONE, nullptr);
    if (!parsed)
        return {};
    std::string host = text(g_uri_get_host(parsed));
    g_uri_unref(parsed);
    return host;
}

// Maps engine and GLib error domains to NSURLError codes, e.g. G_IO_ERROR_TIMED_OUT gives
// NSURLErrorTimedOut; any domain or code not listed gives NSURLErrorUnknown.
long networkCodeOf(const GError* error)
{
    if (error->domain == WEBKIT_NETWORK_ERROR) {
        switch (error->code) {
        case WEBKIT_NETWORK_ERROR_CANCELLED:
            return NSURLErrorCancelled;
        case WEBKIT_NETWORK_ERROR_FILE_DOES_NOT_EXIST:
            return -1100; // NSURLErrorFileDoesNotExist
        case WEBKIT_NETWORK_ERROR_UNKNOWN_PROTOCOL:
            return NSURLErrorUnsupportedURL;
        case WEBKIT_NETWORK_ERROR_TRANSPORT:
            return NSURLErrorCannotConnectToHost;
        default:
            return NSURLErrorUnknown;
        }
    }
    if (error->domain == G_TLS_ERROR)
        return NSURLErrorSecureConnectionFailed;
    if (error->domain == G_RESOLVER_ERROR)
        return NSURLErrorCannotFindHost;
    if (error->domain == G_IO_ERROR) {
        switch (error->code) {
        case G_IO_ERROR_CANCELLED:
            return NSURLErrorCancelled;
        case G_IO_ERROR_CONNECTION_REFUSED:
            return NSURLErrorCannotConnectToHost;
        case G_IO_ERROR_TIMED_OUT:
            return NSURLErrorTimedOut;
        case G_IO_ERROR_HOST_NOT_FOUND:
            return NSURLErrorCannotFindHost;
        case G_IO_ERROR_CONNECTION_CLOSED:
            return NSURLErrorNetworkConnectionLost;
        default:
            return NSURLErrorUnknown;
        }
    }
    return NSURLErrorUnknown;
}

} // namespace

// Keeps the engine's decision and request retained while the delegate thinks; it is shared by the
// posted block and the handler, so the destructor runs when the last copy goes.
struct WebEngineView::PendingDecision {
    gobject::Owned<WebKitPolicyDecision> decision;
    gobject::Owned<WebKitURIRequest> request;
    std::weak_ptr<bool> alive;
    WebEngineView* engine;
    bool answered = false;

    // Only the first answer counts, and none does once the view is gone. Allow remembers the
    // request for retry and clears a pending stop; cancel records the URI so the load-failed that
    // follows can be told apart and kept from the delegate.
    void answer(WKNavigationActionPolicy policy)
    {
        if (answered)
            return;
        answered = true;
        auto living = alive.lock();
        if (!living || !*living)
            return;
        // Balances the increment in decideNavigation, so stateOfLoad stops saying the app is
        // deciding.
        --engine->m_decisionsPending;
        engine->noteActivity();
        std::string uri = text(webkit_uri_request_get_uri(request.get()));
        if (policy == WKNavigationActionPolicyAllow) {
            trace("webkit: allow %s%s\n", uri);
            engine->m_lastAllowedRequest = gobject::retained(request.get());
            engine->m_stopRequested = false;
            webkit_policy_decision_use(decision.get());
        } else {
            trace("webkit: cancel %s%s\n", uri);
            engine->rememberCancelled(uri);
            webkit_policy_decision_ignore(decision.get());
        }
    }
    // A handler dropped without being called ignores the navigation, so the engine is not left
    // holding an open decision while the view lives.
    ~PendingDecision() { answer(WKNavigationActionPolicyCancel); }
};

// Allocated in fetchCertificateThenRetry and deleted in onCertificateFetched; `certificate` is
// filled in by the handshake's accept-certificate handler.
struct WebEngineView::CertificateFetch {
    std::weak_ptr<bool> alive;
    WebEngineView* engine;
    std::string uri; // the load to make again
    std::string host;
    gobject::Owned<GTlsCertificate> certificate; // what the server showed, when it was refused
};

// The owner is held weakly so a snapshot still running does not keep the web view alive.
struct WebEngineView::SnapshotCall {
    std::weak_ptr<WKWebView> owner;
    std::function<void(const CGImageRef&)> completion;
};

struct WebEngineView::ScriptCall {
    std::function<void(const std::optional<std::string>&, const std::shared_ptr<NSError>&)> completion;
};

WebEngineView::WebEngineView(const std::weak_ptr<WKWebView>& owner, WebKitWebContext* context, const WKWebViewConfiguration& configuration)
    : m_owner(owner), m_context(context)
{
    // The offscreen window lets the engine lay out and draw the page with nothing on screen, which
    // the snapshots read.
    m_window.reset(gtk_offscreen_window_new());
    m_view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, nullptr));
    webkit_settings_set_enable_javascript(webkit_web_view_get_settings(m_view), configuration.javaScriptEnabled());
    gtk_container_add(GTK_CONTAINER(m_window.get()), GTK_WIDGET(m_view));
    // Sized before being shown so the first layout has a real size.
    resize(320, 480);
    gtk_widget_show_all(m_window.get());
    m_cancellable.reset(g_cancellable_new());
    g_signal_connect(m_view, "decide-policy", G_CALLBACK(onDecidePolicy), this);
    g_signal_connect(m_view, "load-changed", G_CALLBACK(onLoadChanged), this);
    g_signal_connect(m_view, "load-failed", G_CALLBACK(onLoadFailed), this);
    g_signal_connect(m_view, "load-failed-with-tls-errors", G_CALLBACK(onLoadFailedWithTLSErrors), this);
    g_signal_connect(m_view, "web-process-terminated", G_CALLBACK(onWebProcessTerminated), this);
    // Progress changes count as activity, so a slow but moving load does not trip the stall
    // watchdog.
    g_signal_connect(m_view, "notify::estimated-load-progress",
                     G_CALLBACK(+[](GObject*, GParamSpec*, gpointer self) { static_cast<WebEngineView*>(self)->noteActivity(); }), this);
}

WebEngineView::~WebEngineView()
{
    *m_alive = false;
    m_delayedRetry.reset();
    // Cancels certificate fetches, snapshots and scripts still running; their callbacks still run
    // and free their call records.
    g_cancellable_cancel(m_cancellable.get());
    // Disconnected before stopping, so the signals that stop_loading raises never reach this
    // destroyed object.
    g_signal_handlers_disconnect_by_data(m_view, this);
    webkit_web_view_stop_loading(m_view);
}

// Makes the navigation for a load the owner starts and clears retry, stop and abandon state from
// the one before. A timeout of 0 or less gives 60 s of quiet, 15 gives 15 s.
std::shared_ptr<WKNavigation> WebEngineView::expectLoad(const std::string& URL, double timeoutInterval)
{
    m_expected = std::make_shared<WKNavigation>(m_nextNavigation++);
    m_retryURI.reset();
    m_stopRequested = false;
    m_abandoned = false;
    m_loadingURL = URL;
    m_stallSeconds = timeoutInterval > 0 ? timeoutInterval : kDefaultStallSeconds;
    noteActivity();
    return m_expected;
}

// dispatch_time counts nanoseconds; dividing by 1e9 gives seconds on the same clock as the stall
// checks.
double WebEngineView::clockNow() { return static_cast<double>(dispatch_time(DISPATCH_TIME_NOW, 0)) / 1e9; }

void WebEngineView::noteActivity()
{
    m_lastActivity = clockNow();
    // Only one check is queued at a time; it re-arms itself when activity came since, so frequent
    // activity does not queue a block each time.
    if (!m_stallCheckScheduled)
        scheduleStallCheck(m_stallSeconds);
}

void WebEngineView::scheduleStallCheck(double seconds)
{
    m_stallCheckScheduled = true;
    std::weak_ptr<bool> alive = m_alive;
    // The weak m_alive lets a check that fires after the view is destroyed do nothing.
    dispatch_after(dispatch_time(DISPATCH_TIME_NOW, static_cast<int64_t>(seconds * 1e9)), dispatch_get_main_queue(), [alive, this] {
        auto living = alive.lock();
        if (living && *living)
            checkStall();
    });
}

void WebEngineView::checkStall()
{
    m_stallCheckScheduled = false;
    if (!m_expected && !m_current)
        return; // nothing in flight; the next load starts watching again
    // E.g. a 60 s limit with the last activity 45 s ago re-arms the check for 15 s; 60 s or more
    // of quiet ends the load.
    double quiet = clockNow() - m_lastActivity;
    if (quiet < m_stallSeconds) {
        scheduleStallCheck(m_stallSeconds - quiet);
        return;
    }
    std::string message = "The page " + pageName() + " did not load: nothing happened for " +
        std::to_string(static_cast<long>(std::lround(quiet))) + " s while " + stateOfLoad() + ".";
    abandonLoad("NSURLErrorDomain", NSURLErrorTimedOut, message);
    // Flagged as a stop so the cancel the engine reports for it is not taken for one of its own
    // and loaded again.
    m_stopRequested = true;
    webkit_web_view_stop_loading(m_view);
}

std::string WebEngineView::pageName() const { return m_loadingURL.empty() ? std::string("(no address)") : m_loadingURL; }

void WebEngineView::abandonLoad(const std::string& domain, long code, const std::string& message)
{
    trace("webkit: abandoned: %s%s\n", message);
    std::fprintf(stderr, "WKWebView: %s\n", message.c_str());
    // Whatever the engine still reports of this load is not reported again.
    m_abandoned = true;
    m_delayedRetry.reset();
    m_retryURI.reset();
    // A load the engine never started still has its navigation in m_expected; moving it lets
    // failNavigation report the navigation the owner got back.
    if (!m_current) {
        m_current = m_expected;
        m_expected = nullptr;
    }
    failNavigation(NSError::errorWithDomain_code_userInfo(domain, code, {{NSLocalizedDescriptionKey, message}, {NSURLErrorFailingURLStringErrorKey, m_loadingURL}}));
}

void WebEngineView::onWebProcessTerminated(WebKitWebView*, WebKitWebProcessTerminationReason reason, gpointer self)
{
    auto* engine = static_cast<WebEngineView*>(self);
    // Memory limit and API ends get their own words; any other reason is reported as a crash.
    const char* how = reason == WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT ? "ran out of memory"
        : reason == WEBKIT_WEB_PROCESS_TERMINATED_BY_API                 ? "was ended"
                                                                          : "crashed";
    if (!engine->m_expected && !engine->m_current) {
        // Nothing in flight: the next load starts a new one.
        std::fprintf(stderr, "WKWebView: the web content process %s\n", how);
        return;
    }
    // The engine reports nothing more of a load its web process took down with it.
    engine->abandonLoad(WKErrorDomain, WKErrorUnknown,
                        "The page " + engine->pageName() + " did not load: the web content process " + how + ".");
}

std::string WebEngineView::stateOfLoad() const
{
    // The checks run in order and the first match wins, e.g. a current, uncommitted load at
    // progress 0.374 reads "waiting for the server's answer (37% loaded)".
    if (m_retryURI && !webkit_web_view_is_loading(m_view))
        return "waiting to load it again after the engine dropped it";
    if (m_decisionsPending > 0)
        return "waiting for the app to decide whether it may load";
    if (!m_current)
        return "waiting for the engine to start the load";
    int percent = static_cast<int>(std::lround(webkit_web_view_get_estimated_load_progress(m_view) * 100));
    if (!m_committed)
        return "waiting for the server's answer (" + std::to_string(percent) + "% loaded)";
    return "receiving the page (" + std::to_string(percent) + "% loaded)";
}

std::shared_ptr<WKNavigation> WebEngineView::loadRequest(const NSURLRequest& request)
{
    // Expected before the engine starts, so the load-started signal finds m_expected and reports
    // the same navigation.
    auto navigation = expectLoad(request.URL(), request.timeoutInterval());
    auto made = engineRequestOf(request);
    webkit_web_view_load_request(m_view, made.get());
    return navigation;
}

std::shared_ptr<WKNavigation> WebEngineView::loadFile(const std::string& URL, const std::string& readAccessURL)
{
    // The engine reads what its web process may read; the read-access URL is honoured by the
    // file URL's own folder rules.
    (void)readAccessURL;
    // A timeout of 0 takes the default stall time.
    auto navigation = expectLoad(URL, 0);
    webkit_web_view_load_uri(m_view, URL.c_str());
    return navigation;
}

std::shared_ptr<WKNavigation> WebEngineView::loadHTML(const std::string& html, const std::optional<std::string>& baseURL)
{
    // about:blank only names the page in messages; the engine gets a null base URL then.
    auto navigation = expectLoad(baseURL ? *baseURL : std::string("about:blank"), 0);
    webkit_web_view_load_html(m_view, html.c_str(), baseURL ? baseURL->c_str() : nullptr);
    return navigation;
}

std::shared_ptr<WKNavigation> WebEngineView::reload()
{
    const char* current = webkit_web_view_get_uri(m_view);
    // No page loaded yet: nothing to reload, and no navigation is made.
    if (!current)
        return nullptr;
    auto navigation = expectLoad(current, 0);
    webkit_web_view_reload(m_view);
    return navigation;
}

void WebEngineView::stopLoading()
{
    // Flagged so the cancel this causes is reported rather than loaded again.
    m_stopRequested = true;
    webkit_web_view_stop_loading(m_view);
}

std::optional<std::string> WebEngineView::URL() const
{
    const char* uri = webkit_web_view_get_uri(m_view);
    if (!uri || !*uri)
        return std::nullopt;
    return std::string(uri);
}

std::optional<long> WebEngineView::mainDocumentStatusCode() const
{
    WebKitWebResource* resource = webkit_web_view_get_main_resource(m_view);
    WebKitURIResponse* response = resource ? webkit_web_resource_get_response(resource) : nullptr;
    // 0: no answer yet, or a page that did not come over HTTP.
    const guint status = response ? webkit_uri_response_get_status_code(response) : 0;
    if (!status)
        return std::nullopt;
    return static_cast<long>(status);
}

std::optional<std::string> WebEngineView::title() const
{
    const char* title = webkit_web_view_get_title(m_view);
    if (!title)
        return std::nullopt;
    return std::string(title);
}

bool WebEngineView::isLoading() const { return webkit_web_view_is_loading(m_view); }

double WebEngineView::estimatedProgress() const { return webkit_web_view_get_estimated_load_progress(m_view); }

void WebEngineView::resize(int width, int height)
{
    // E.g. 0 by -5 becomes 1 by 1; the view's size request and the window are both set so the page
    // lays out at that size.
    width = width < kMinimumSide ? kMinimumSide : width;
    height = height < kMinimumSide ? kMinimumSide : height;
    gtk_widget_set_size_request(GTK_WIDGET(m_view), width, height);
    gtk_window_resize(GTK_WINDOW(m_window.get()), width, height);
}

void WebEngineView::setBackgroundColor(double red, double green, double blue, double alpha)
{
    GdkRGBA color{red, green, blue, alpha};
    webkit_web_view_set_background_color(m_view, &color);
}

void WebEngineView::rememberCancelled(const std::string& uri)
{
    // Oldest first out: the 17th URI pushes out the first, so memory stays bounded whatever a page
    // does.
    m_cancelledURIs.push_back(uri);
    while (m_cancelledURIs.size() > kMaxCancelledRemembered)
        m_cancelledURIs.pop_front();
}

bool WebEngineView::takeCancelled(const std::string& uri)
{
    // Removes one matching entry per call, so a URI cancelled twice matches two failures.
    for (auto it = m_cancelledURIs.begin(); it != m_cancelledURIs.end(); ++it) {
        if (*it == uri) {
            m_cancelledURIs.erase(it);
            return true;
        }
    }
    return false;
}

gboolean WebEngineView::onDecidePolicy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type, gpointer self)
{
    auto* engine = static_cast<WebEngineView*>(self);
    switch (type) {
    // TRUE tells the engine the decision will be answered later; PendingDecision keeps it retained
    // until then.
    case WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION:
        engine->decideNavigation(WEBKIT_NAVIGATION_POLICY_DECISION(decision), false);
        return TRUE;
    case WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION:
        engine->decideNavigation(WEBKIT_NAVIGATION_POLICY_DECISION(decision), true);
        return TRUE;
    case WEBKIT_POLICY_DECISION_TYPE_RESPONSE:
        break;
    }
    // Response decisions are left to the engine, which shows what it can show.
    return FALSE; // the engine's own answer: show what it can show
}

void WebEngineView::decideNavigation(WebKitNavigationPolicyDecision* decision, bool newWindow)
{
    WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(decision);
    WebKitURIRequest* request = webkit_navigation_action_get_request(action);
    std::string uri = text(webkit_uri_request_get_uri(request));
    trace("webkit: decide %s%s\n", uri, newWindow ? " (new window)" : "");
    noteActivity();
    // A load made again after an engine failure skips the delegate, which already allowed it.
    if (m_retryURI && *m_retryURI == uri) {
        // The delegate allowed this very request a moment ago; only the certificate changed.
        webkit_policy_decision_use(WEBKIT_POLICY_DECISION(decision));
        return;
    }
    // A new navigation asks: whatever was abandoned before it is over.
    m_abandoned = false;
    auto pending = std::make_shared<PendingDecision>();
    pending->decision = gobject::retained(WEBKIT_POLICY_DECISION(decision));
    pending->request = gobject::retained(request);
    pending->alive = m_alive;
    pending->engine = this;
    // Counted until answered, so stateOfLoad can tell the load is waiting on the app.
    ++m_decisionsPending;

    // No call tells the main frame apart in this engine; a named target is a subframe's.
    const char* frameName = webkit_navigation_action_get_frame_name(action);
    // A new-window action has no target frame; an unnamed target is taken for the main frame.
    auto target = newWindow ? nullptr : std::make_shared<WKFrameInfo>(!frameName || !*frameName);
    auto navigationAction = std::make_shared<WKNavigationAction>(
        requestOf(request), navigationTypeOf(webkit_navigation_action_get_navigation_type(action)), std::move(target));
    kvn::postToMainQueue(m_owner, [navigationAction, pending](WKWebView& view) {
        auto handler = [pending](WKNavigationActionPolicy policy) { pending->answer(policy); };
        auto delegate = view.navigationDelegate();
        // With no delegate the navigation is allowed, as the platform does.
        if (!delegate) {
            handler(WKNavigationActionPolicyAllow);
            return;
        }
        auto shared = std::static_pointer_cast<WKWebView>(view.shared_from_this());
        delegate->webView_decidePolicyForNavigationAction_decisionHandler(shared, navigationAction, handler);
    });
}

void WebEngineView::onLoadChanged(WebKitWebView*, WebKitLoadEvent event, gpointer self)
{
    auto* engine = static_cast<WebEngineView*>(self);
    trace("webkit: load %s %s\n", loadEventName(event), text(webkit_web_view_get_uri(engine->m_view)));
    // Events of an abandoned load are dropped; it has been reported already.
    if (engine->m_abandoned)
        return; // reported as timed out already
    engine->noteActivity();
    switch (event) {
    case WEBKIT_LOAD_STARTED:
        engine->startNavigation();
        break;
    case WEBKIT_LOAD_REDIRECTED:
        break;
    case WEBKIT_LOAD_COMMITTED:
        engine->m_committed = true;
        break;
    case WEBKIT_LOAD_FINISHED:
        engine->finishNavigation();
        break;
    }
}

void WebEngineView::startNavigation()
{
    // A load made again after an engine failure keeps the failed load's navigation, so the owner
    // sees one navigation across the retry.
    if (m_retryURI && m_current) {
        // The failed load's own end came right after its failure, before this start: from
        // here on an end is this load's.
        m_retryURI.reset();
        m_committed = false;
        m_swallowFinished = false;
        return;
    }
    m_swallowFinished = false;
    // A fresh navigation starts with a full failure budget and no certificate allowed for it.
    m_budget.reset();
    m_allowedCertificate.reset();
    // A load the page starts itself (a link or a script) has nothing expected and gets a
    // navigation of its own.
    m_current = m_expected ? m_expected : std::make_shared<WKNavigation>(m_nextNavigation++);
    m_expected = nullptr;
    m_committed = false;
    kvn::postToMainQueue(m_owner, [navigation = m_current](WKWebView& view) {
        if (auto delegate = view.navigationDelegate())
            delegate->webView_didStartProvisionalNavigation(std::static_pointer_cast<WKWebView>(view.shared_from_this()), navigation);
    });
}

void WebEngineView::finishNavigation()
{
    // Consumes the one finish that follows a failure already handled here, a retry or a delegate's
    // own cancel.
    if (m_swallowFinished) {
        m_swallowFinished = false;
        return;
    }
    // Snapshots are taken on every finish that gets this far, even one with no navigation to
    // report.
    scheduleSnapshots();
    auto navigation = std::move(m_current);
    m_current = nullptr;
    if (!navigation)
        return;
    kvn::postToMainQueue(m_owner, [navigation](WKWebView& view) {
        if (auto delegate = view.navigationDelegate())
            delegate->webView_didFinishNavigation(std::static_pointer_cast<WKWebView>(view.shared_from_this()), navigation);
    });
}

void WebEngineView::failNavigation(const std::shared_ptr<NSError>& error)
{
    auto navigation = std::move(m_current);
    m_current = nullptr;
    // A failure with no navigation, e.g. after the delegate's cancel cleared it, still reaches the
    // delegate with a new one.
    if (!navigation)
        navigation = std::make_shared<WKNavigation>(m_nextNavigation++);
    // Before commit the failure is provisional, matching which delegate method the platform calls.
    bool provisional = !m_committed;
    kvn::postToMainQueue(m_owner, [navigation, error, provisional](WKWebView& view) {
        auto delegate = view.navigationDelegate();
        if (!delegate)
            return;
        auto shared = std::static_pointer_cast<WKWebView>(view.shared_from_this());
        if (provisional)
            delegate->webView_didFailProvisionalNavigation_withError(shared, navigation, error);
        else
            delegate->webView_didFailNavigation_withError(shared, navigation, error);
    });
}

gboolean WebEngineView::onLoadFailed(WebKitWebView*, WebKitLoadEvent event, gchar* uri, GError* error, gpointer self)
{
    auto* engine = static_cast<WebEngineView*>(self);
    std::string failing = text(uri);
    trace("webkit: failed %s: %s\n", failing,
          error ? text(error->message) + " (" + g_quark_to_string(error->domain) + " " + std::to_string(error->code) + ")" : std::string());
    if (engine->m_abandoned)
        return TRUE; // reported as timed out already
    engine->noteActivity();
    // The delegate's own cancel comes back as this policy error; takeCancelled matches it to a URI
    // the delegate cancelled, so a cancel of some other load is still reported.
    if (error && error->domain == WEBKIT_POLICY_ERROR && error->code == WEBKIT_POLICY_ERROR_FRAME_LOAD_INTERRUPTED_BY_POLICY_CHANGE &&
        engine->takeCancelled(failing)) {
        // The delegate cancelled this navigation itself; the platform reports nothing of it.
        if (engine->m_current && !engine->m_expected)
            engine->m_current = nullptr;
        // The finish the engine sends after this failure must not report the cancelled navigation
        // as finished.
        engine->m_swallowFinished = true;
        return TRUE;
    }
    (void)event;
    auto mapped = errorFromEngine(error, failing);
    // The engine drops a load queued on its early connection whose certificate it refused with
    // "Operation was cancelled" instead of reporting the certificate (EngineFailureBudget). The
    // platform would report nothing of such a cancel, so the load is made again. A cancel that
    // stopLoading or a newer load caused is reported.
    bool unrequestedCancel = mapped->domain() == "NSURLErrorDomain" && mapped->code() == NSURLErrorCancelled && !engine->m_stopRequested &&
        !engine->m_expected && engine->m_current;
    if (unrequestedCancel) {
        // Whether the URL is https is passed to the budget, which decides whether fetching the
        // certificate can help.
        switch (engine->m_budget.unrequestedCancel(g_str_has_prefix(failing.c_str(), "https:"))) {
        case EngineFailureBudget::Verdict::FetchCertificateThenLoadAgain:
            engine->fetchCertificateThenRetry(failing);
            return TRUE;
        case EngineFailureBudget::Verdict::LoadAgainLater:
            engine->retryLater(failing);
            return TRUE;
        case EngineFailureBudget::Verdict::AllowCertificateAndLoadAgain: // not an answer to a cancel
        case EngineFailureBudget::Verdict::Report:
            break;
        }
    }
    engine->m_swallowFinished = false;
    engine->failNavigation(mapped);
    // TRUE keeps the engine from showing its own error page in the view.
    return TRUE; // no error page of the engine's own: the owner shows its own
}

void WebEngineView::retryLater(const std::string& failing)
{
    trace("webkit: loading %s again%s\n", failing);
    // The failed load's finish is consumed, and m_retryURI makes the next start keep the same
    // navigation.
    m_swallowFinished = true;
    m_retryURI = failing;
    // Resetting destroys any retry still pending, so only one timer runs; abandonLoad and the
    // destructor reset it so it never fires on a dead view.
    m_delayedRetry.reset(g_timeout_source_new(kRetryDelayMilliseconds));
    g_source_set_callback(
        m_delayedRetry.get(),
        [](gpointer self) -> gboolean {
            auto* retrying = static_cast<WebEngineView*>(self);
            // Checked again, since abandonLoad may have cleared the retry while the timer waited.
            if (retrying->m_retryURI)
                retrying->retry(*retrying->m_retryURI);
            return G_SOURCE_REMOVE;
        },
        this, nullptr);
    g_source_attach(m_delayedRetry.get(), g_main_context_default());
}

void WebEngineView::fetchCertificateThenRetry(const std::string& failing)
{
    trace("webkit: fetching the certificate of %s%s\n", failing);
    m_swallowFinished = true;
    m_retryURI = failing;
    gobject::Owned<GSocketClient> client(g_socket_client_new());
    g_socket_client_set_tls(client.get(), TRUE);
    g_socket_client_set_timeout(client.get(), kCertificateFetchTimeoutSeconds);
    // Owned by the connect operation until onCertificateFetched deletes it; the weak alive guards
    // the raw view pointer.
    auto* fetch = new CertificateFetch{m_alive, this, failing, hostOf(failing), {}};
    g_signal_connect(client.get(), "event", G_CALLBACK(onCertificateFetchEvent), fetch);
    // The operation holds the client until it ends.
    g_socket_client_connect_to_uri_async(client.get(), failing.c_str(), 443, m_cancellable.get(), onCertificateFetched, fetch);
}

void WebEngineView::onCertificateFetchEvent(GSocketClient*, GSocketClientEvent event, GSocketConnectable*, GIOStream* connection,
                                            gpointer fetch)
{
    // Only the TLS handshake stage has a connection whose certificate can be watched.
    if (event != G_SOCKET_CLIENT_TLS_HANDSHAKING || !G_IS_TLS_CONNECTION(connection))
        return;
    g_signal_connect(connection, "accept-certificate",
                     G_CALLBACK(+[](GTlsConnection*, GTlsCertificate* certificate, GTlsCertificateFlags, gpointer data) -> gboolean {
                         static_cast<CertificateFetch*>(data)->certificate = gobject::retained(certificate);
                         // Refusing makes the handshake and so the connect fail, but the
                         // certificate is kept for WebEngine's own check.
                         return FALSE; // seen, not trusted: our own check decides
                     }),
                     fetch);
}

void WebEngineView::onCertificateFetched(GObject* source, GAsyncResult* result, gpointer data)
{
    std::unique_ptr<CertificateFetch> fetch(static_cast<CertificateFetch*>(data));
    // Disconnected before the record is freed, so no late event reaches freed memory.
    g_signal_handlers_disconnect_by_data(source, fetch.get());
    GError* raw = nullptr;
    gobject::Owned<GSocketConnection> connection(g_socket_client_connect_to_uri_finish(G_SOCKET_CLIENT(source), result, &raw));
    // The connection and its error are only released: a refused handshake is the expected end, and
    // the certificate caught during it is what matters.
    gobject::OwnedError error(raw);
    auto alive = fetch->alive.lock();
    if (!alive || !*alive)
        return; // cancelled with its view
    WebEngineView* engine = fetch->engine;
    // m_retryURI is changed or cleared when a newer load, a stop, an abandon or a reported refusal
    // took over.
    if (engine->m_retryURI != fetch->uri)
        return; // a newer load or a stop took over
    if (fetch->certificate && WebEngine::chainIsTrustedByExtraAuthorities(fetch->certificate.get(), fetch->host)) {
        trace("webkit: allowing the certificate of %s%s\n", fetch->host);
        webkit_web_context_allow_tls_certificate_for_host(engine->m_context, fetch->certificate.get(), fetch->host.c_str());
        // Remembered so a later refusal of the same certificate for the same host is known to be
        // allowed already.
        engine->m_allowedCertificate = std::move(fetch->certificate);
        engine->m_allowedHost = fetch->host;
        engine->m_budget.certificateAllowed();
    }
    // Otherwise the engine's own load reports what is wrong with the server.
    engine->retry(fetch->uri);
}

void WebEngineView::retry(const std::string& failing)
{
    trace("webkit: load %s again now%s\n", failing);
    m_retryURI = failing;
    noteActivity();
    // Reuses the allowed request's headers when it was for the same URI; otherwise a bare request
    // for it.
    auto request = m_lastAllowedRequest && text(webkit_uri_request_get_uri(m_lastAllowedRequest.get())) == failing
        ? copyOf(m_lastAllowedRequest.get())
        : gobject::Owned<WebKitURIRequest>(webkit_uri_request_new(failing.c_str()));
    webkit_web_view_load_request(m_view, request.get());
}

gboolean WebEngineView::onLoadFailedWithTLSErrors(WebKitWebView*, gchar* uri, GTlsCertificate* certificate, GTlsCertificateFlags flags,
                                                  gpointer self)
{
    trace("webkit: TLS flags %s%s\n", std::to_string(static_cast<int>(flags)));
    auto* engine = static_cast<WebEngineView*>(self);
    std::string failing = text(uri);
    std::string host = hostOf(failing);
    if (engine->m_abandoned)
        return TRUE; // reported as timed out already
    engine->noteActivity();
    // Same host and a certificate equal to the one allowed: allowing it again would not change the
    // engine's answer.
    bool alreadyAllowed = engine->m_allowedCertificate && certificate && engine->m_allowedHost == host &&
        g_tls_certificate_is_same(engine->m_allowedCertificate.get(), certificate);
    trace("webkit: TLS errors %s%s\n", failing, alreadyAllowed ? " (certificate allowed already)" : "");
    // Answers whether the refused chain reaches an extra authority, names the host and meets its
    // pins; the budget weighs this against what was tried already.
    bool trusted = WebEngine::chainIsTrustedByExtraAuthorities(certificate, host);
    switch (engine->m_budget.certificateRefused(trusted, alreadyAllowed)) {
    case EngineFailureBudget::Verdict::AllowCertificateAndLoadAgain:
        webkit_web_context_allow_tls_certificate_for_host(engine->m_context, certificate, host.c_str());
        engine->m_allowedCertificate = gobject::retained(certificate);
        engine->m_allowedHost = host;
        engine->m_swallowFinished = true; // the refused load's end follows this signal
        engine->retry(failing);
        return TRUE;
    case EngineFailureBudget::Verdict::LoadAgainLater:
        engine->retryLater(failing);
        return TRUE;
    case EngineFailureBudget::Verdict::Report:
    case EngineFailureBudget::Verdict::FetchCertificateThenLoadAgain: // not an answer to a refusal
        break;
    }
    // Reported: no retry is pending, and the refused load's end is consumed.
    engine->m_retryURI.reset();
    engine->m_swallowFinished = true;
    auto error =
        NSError::errorWithDomain_code_userInfo("NSURLErrorDomain", NSURLErrorServerCertificateUntrusted,
                                               {{NSLocalizedDescriptionKey, std::string("The certificate for this server is invalid.")},
                                                {NSURLErrorFailingURLStringErrorKey, failing}});
    engine->failNavigation(error);
    return TRUE;
}

std::shared_ptr<NSError> WebEngineView::errorFromEngine(const GError* error, const std::string& failingURL)
{
    std::string message = error && error->message ? error->message : "The page could not be loaded.";
    NSDictionary info{{NSLocalizedDescriptionKey, message}, {NSURLErrorFailingURLStringErrorKey, failingURL}};
    // Policy errors keep the engine's own code in WebKitErrorDomain; every other error is mapped
    // to an NSURLErrorDomain code.
    if (error && error->domain == WEBKIT_POLICY_ERROR)
        return NSError::errorWithDomain_code_userInfo(WebKitErrorDomain, error->code, std::move(info));
    return NSError::errorWithDomain_code_userInfo("NSURLErrorDomain", error ? networkCodeOf(error) : NSURLErrorUnknown, std::move(info));
}

void WebEngineView::scheduleSnapshots()
{
    // One snapshot at once, then one after each delay (0.3, 1.0 and 2.5 s), each made through the
    // owner so none runs once the owner is gone.
    takeSnapshot(nullptr);
    for (double delay : kSnapshotDelays) {
        dispatch_after(dispatch_time(DISPATCH_TIME_NOW, static_cast<int64_t>(delay * 1e9)), dispatch_get_main_queue(),
                       kvn::bindToMainQueue(m_owner, [](WKWebView& view) { view.takeSnapshot(nullptr); }));
    }
}

void WebEngineView::takeSnapshot(std::function<void(const CGImageRef&)> completion)
{
    // Freed in onSnapshot, which runs even when the cancellable cancels the call.
    auto* call = new SnapshotCall{m_owner, std::move(completion)};
    webkit_web_view_get_snapshot(m_view, WEBKIT_SNAPSHOT_REGION_VISIBLE, WEBKIT_SNAPSHOT_OPTIONS_NONE, m_cancellable.get(), onSnapshot,
                                 call);
}

void WebEngineView::onSnapshot(GObject* source, GAsyncResult* result, gpointer data)
{
    std::unique_ptr<SnapshotCall> call(static_cast<SnapshotCall*>(data));
    GError* raw = nullptr;
    gobject::OwnedSurface surface(webkit_web_view_get_snapshot_finish(WEBKIT_WEB_VIEW(source), result, &raw));
    gobject::OwnedError error(raw);
    auto owner = call->owner.lock();
    if (!owner)
        return; // cancelled with its view
    // Stays empty when no copy is made; the completion is called with it anyway.
    CGImageRef image;
    if (surface && !error) {
        int width = 0;
        int height = 0;
        double x1, y1, x2, y2;
        cairo_t* measure = cairo_create(surface.get());
        // The clip extents of a fresh context give the surface's bounds, e.g. 0,0,800,600 for an
        // 800 by 600 snapshot.
        cairo_clip_extents(measure, &x1, &y1, &x2, &y2);
        cairo_destroy(measure);
        width = static_cast<int>(x2 - x1);
        height = static_cast<int>(y2 - y1);
        if (width > 0 && height > 0) {
            gobject::OwnedSurface copy(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height));
            cairo_t* cr = cairo_create(copy.get());
            // Moving the source by -x1,-y1 puts the surface's top-left corner at the copy's
            // origin.
            cairo_set_source_surface(cr, surface.get(), -x1, -y1);
            // SOURCE replaces the copy's pixels, alpha included, instead of blending onto them.
            cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
            cairo_paint(cr);
            cairo_destroy(cr);
            // Flushed before the pixel data is read directly.
            cairo_surface_flush(copy.get());
            int stride = cairo_image_surface_get_stride(copy.get());
            const unsigned char* bytes = cairo_image_surface_get_data(copy.get());
            // Copies stride times height bytes, padding included, which is why the stride goes
            // with the image.
            std::vector<uint8_t> pixels(bytes, bytes + static_cast<size_t>(stride) * static_cast<size_t>(height));
            image = std::make_shared<CGImage>(width, height, stride, true, std::move(pixels));
        }
    }
    if (image)
        owner->setSnapshot({}, image);
    if (call->completion)
        call->completion(image);
}

void WebEngineView::evaluateJavaScript(const std::string& script,
                                       std::function<void(const std::optional<std::string>&, const std::shared_ptr<NSError>&)> completion)
{
    // Freed in onScript; the cancellable ends the call if the view is destroyed first.
    auto* call = new ScriptCall{std::move(completion)};
    webkit_web_view_evaluate_javascript(m_view, script.c_str(), static_cast<gssize>(script.size()), nullptr, nullptr, m_cancellable.get(),
                                        onScript, call);
}

void WebEngineView::onScript(GObject* source, GAsyncResult* result, gpointer data)
{
    std::unique_ptr<ScriptCall> call(static_cast<ScriptCall*>(data));
    GError* raw = nullptr;
    JSCValue* value = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(source), result, &raw);
    gobject::OwnedError error(raw);
    gobject::Owned<JSCValue> owned(value);
    // A cancel means the view was destroyed: the completion is dropped without being called.
    if (error && error->domain == G_IO_ERROR && error->code == G_IO_ERROR_CANCELLED)
        return; // its view went away
    if (!call->completion)
        return;
    if (error || !value) {
        call->completion(
            std::nullopt,
            NSError::errorWithDomain_code_userInfo(WKErrorDomain, WKErrorJavaScriptExceptionOccurred,
                                                   {{NSLocalizedDescriptionKey, error ? text(error->message) : std::string("no result")}}));
        return;
    }
    // Strings come back as their text, any other value as JSON without indentation; when the
    // conversion gives no text, the completion gets nullopt and no error.
    gobject::OwnedChars answer(jsc_value_is_string(value) ? jsc_value_to_string(value) : jsc_value_to_json(value, 0));
    call->completion(answer ? std::optional<std::string>(answer.get()) : std::nullopt, nullptr);
}

} // namespace kvn
