#pragma once
// The engine side of one WKWebView: the engine's view in an off-screen window of the view's
// size, its signals turned into the navigation delegate's reports (posted to the main queue,
// so that a delegate never runs inside the engine's signal emission), the engine's errors
// mapped to the platform's, the TLS exception for servers of the process's extra authorities,
// the engine's own failures loaded again within budgets (EngineFailureBudget), the watch that
// ends a load the engine went quiet on, and the snapshots the view draws. Owned by its WKWebView; main thread only. Part of the
// engine's module.
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include <webkit2/webkit2.h>

#include "CoreGraphics/CGImage.h"
#include "Foundation/NSError.h"
#include "Network/NSURLRequest.h"
#include "WebKit/Engine/GObjectHandles.h"
#include "WebKit/Private/EngineFailureBudget.h"
#include "WebKit/Private/WebEngineInterface.h"
#include "WebKit/WKNavigation.h"
#include "WebKit/WKWebViewConfiguration.h"

class WKWebView;

namespace kvn {

class WebEngineView final : public WebEngineViewInterface {
public:
    WebEngineView(const std::weak_ptr<WKWebView>& owner, WebKitWebContext* context, const WKWebViewConfiguration& configuration);
    ~WebEngineView() override;
    WebEngineView(const WebEngineView&) = delete;
    WebEngineView& operator=(const WebEngineView&) = delete;

    std::shared_ptr<WKNavigation> loadRequest(const NSURLRequest& request) override;
    std::shared_ptr<WKNavigation> loadFile(const std::string& URL, const std::string& readAccessURL) override;
    std::shared_ptr<WKNavigation> loadHTML(const std::string& html, const std::optional<std::string>& baseURL) override;
    std::shared_ptr<WKNavigation> reload() override;
    void stopLoading() override;

    std::optional<std::string> URL() const override;
    std::optional<long> mainDocumentStatusCode() const override;
    std::optional<std::string> title() const override;
    bool isLoading() const override;
    double estimatedProgress() const override;

    void resize(int width, int height) override;
    void setBackgroundColor(double red, double green, double blue, double alpha) override;
    void evaluateJavaScript(const std::string& script,
                            std::function<void(const std::optional<std::string>&, const std::shared_ptr<NSError>&)> completion) override;
    void takeSnapshot(std::function<void(const CGImageRef&)> completion) override;

    // The engine's error as the platform reports it (NSURLErrorDomain for network failures,
    // WebKitErrorDomain for policy ones), the failing URL in its user info.
    static std::shared_ptr<NSError> errorFromEngine(const GError* error, const std::string& failingURL);

private:
    struct SnapshotCall;
    struct ScriptCall;
    struct PendingDecision;
    struct CertificateFetch;

    static gboolean onDecidePolicy(WebKitWebView*, WebKitPolicyDecision*, WebKitPolicyDecisionType, gpointer self);
    static void onLoadChanged(WebKitWebView*, WebKitLoadEvent, gpointer self);
    static gboolean onLoadFailed(WebKitWebView*, WebKitLoadEvent, gchar* uri, GError*, gpointer self);
    static gboolean onLoadFailedWithTLSErrors(WebKitWebView*, gchar* uri, GTlsCertificate*, GTlsCertificateFlags, gpointer self);
    static void onSnapshot(GObject*, GAsyncResult*, gpointer call);
    static void onScript(GObject*, GAsyncResult*, gpointer call);
    static void onCertificateFetchEvent(GSocketClient*, GSocketClientEvent, GSocketConnectable*, GIOStream*, gpointer fetch);
    static void onCertificateFetched(GObject*, GAsyncResult*, gpointer fetch);

    void decideNavigation(WebKitNavigationPolicyDecision* decision, bool newWindow);
    void startNavigation();
    void finishNavigation();
    void failNavigation(const std::shared_ptr<NSError>& error);
    std::shared_ptr<WKNavigation> expectLoad(const std::string& URL, double timeoutInterval);
    // The watch over a load in flight: any sign of the engine's moves it on; a load quiet for
    // its interval fails as timed out, naming the page and what it waited for.
    static double clockNow();
    void noteActivity();
    void scheduleStallCheck(double seconds);
    void checkStall();
    std::string stateOfLoad() const;
    std::string pageName() const;
    // Reports the load in flight as failed and ignores what the engine still says of it.
    void abandonLoad(const std::string& domain, long code, const std::string& message);
    static void onWebProcessTerminated(WebKitWebView*, WebKitWebProcessTerminationReason, gpointer self);
    void retry(const std::string& failing);
    void retryLater(const std::string& failing);
    void fetchCertificateThenRetry(const std::string& failing);
    void rememberCancelled(const std::string& uri);
    bool takeCancelled(const std::string& uri);
    void scheduleSnapshots();

    std::weak_ptr<WKWebView> m_owner;
    WebKitWebContext* m_context;
    gobject::OwnedWindow m_window; // holds the engine's view
    WebKitWebView* m_view = nullptr; // the window's child
    gobject::Owned<GCancellable> m_cancellable;
    // Lets a decision answered after this object went away find out.
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);

    uint64_t m_nextNavigation = 1;
    std::shared_ptr<WKNavigation> m_expected; // asked for by a load call, not started yet
    std::shared_ptr<WKNavigation> m_current; // started, its end not reported yet
    bool m_committed = false;
    // The same request is loading again after the engine's own failure (a certificate just
    // trusted, an unrequested cancel): the load goes on as the same navigation, and its policy
    // decision is not asked twice.
    std::optional<std::string> m_retryURI;
    EngineFailureBudget m_budget;
    gobject::Owned<GTlsCertificate> m_allowedCertificate; // allowed for m_allowedHost during this navigation
    std::string m_allowedHost;
    gobject::OwnedSource m_delayedRetry;
    // Set by stopLoading until the next load is asked for or allowed: the engine may report the
    // stopped load's start after the stop.
    bool m_stopRequested = false;
    bool m_swallowFinished = false; // the end of a load whose outcome was handled already
    std::string m_loadingURL; // what the newest load asked for
    double m_stallSeconds = 60.0;
    double m_lastActivity = 0; // on the main run loop's clock
    bool m_stallCheckScheduled = false;
    int m_decisionsPending = 0; // asked of the delegate, not answered yet
    bool m_abandoned = false; // the load in flight was reported as timed out
    gobject::Owned<WebKitURIRequest> m_lastAllowedRequest;
    std::deque<std::string> m_cancelledURIs; // navigations the delegate cancelled
};

} // namespace kvn
