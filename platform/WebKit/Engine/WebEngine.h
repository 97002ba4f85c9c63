#pragma once
// The process's one web engine: GTK set up on the main thread, one shared engine context for
// every web view (one cache, one set of TLS exceptions), and the GLib loop turned by the main
// run loop. Started once, by the module's entry point on the first web view; without a display
// it stays unavailable and says why. Main thread only. Part of the engine's module (toolkit
// headers): the rest of the app sees it as a WebEngineInterface.
#include <memory>
#include <string>

#include <webkit2/webkit2.h>

#include "WebKit/Private/WebEngineInterface.h"

namespace kvn {

class WebEngine final : public WebEngineInterface {
public:
    // The engine, set up on the first call; nullptr, with the reason, when web views cannot
    // work in this process.
    static WebEngine* start(std::string& whyNot);

    std::unique_ptr<WebEngineViewInterface> makeView(const std::weak_ptr<WKWebView>& owner,
                                                     const WKWebViewConfiguration& configuration) override;

    WebKitWebContext* context() const { return m_context; }

    // Whether the server certificate chain of `host` leads to an authority the process trusts
    // besides the system's (HTTPTrust: added files and KVN_EXTRA_CA_FILE), names the host and
    // meets the host's public-key pins.
    static bool chainIsTrustedByExtraAuthorities(GTlsCertificate* certificate, const std::string& host);

private:
    WebEngine() = default;
    bool setUp(std::string& whyNot);

    WebKitWebContext* m_context = nullptr; // lives as long as the process
};

} // namespace kvn
