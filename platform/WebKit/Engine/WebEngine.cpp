/*
 * Starts the process's one web engine and checks server certificate chains for it. `start` runs
 * `setUp` inside a function-local static initialiser, so only the first call does the work; the
 * reason for a failure is kept in a second static and copied out on every later call. `setUp`
 * needs a display, initialises GTK, creates an ephemeral engine context and gives the default GLib
 * main context to the main run loop. `chainIsTrustedByExtraAuthorities` turns the engine's
 * certificates into OpenSSL X509s and verifies them against a store filled by HTTPTrust, with a
 * host or address check and then any public-key pins.
 */
#include "WebKit/Engine/WebEngine.h"

#include <cstdlib>
#include <memory>

#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509_vfy.h>
#include <openssl/x509v3.h>

#include "Foundation/MainThreadChecker.h"
#include "Foundation/NSRunLoop.h"
#include "Network/HTTPTrust.h"
#include "Network/NetworkHandles.h"
#include "WebKit/Engine/GLibRunLoopSource.h"
#include "WebKit/Engine/GObjectHandles.h"
#include "WebKit/Engine/WebEngineView.h"

namespace kvn {

namespace {

struct X509StoreFree {
    void operator()(X509_STORE* store) const { X509_STORE_free(store); }
};
struct X509StoreContextFree {
    void operator()(X509_STORE_CTX* context) const { X509_STORE_CTX_free(context); }
};
// The stack owns what is pushed into it: pop_free frees each intermediate certificate released
// into it as well as the stack itself.
struct X509StackFree {
    void operator()(STACK_OF(X509) * stack) const { sk_X509_pop_free(stack, X509_free); }
};

// Reads the certificate's PEM text from its GObject property and parses the first certificate in
// it; nullptr when the property is unset or parsing fails, and `owned` frees the text on either
// return.
NetworkHandles::OwnedX509 x509OfCertificate(GTlsCertificate* certificate)
{
    gchar* pem = nullptr;
    g_object_get(certificate, "certificate-pem", &pem, nullptr);
    gobject::OwnedChars owned(pem);
    if (!pem)
        return nullptr;
    // A length of -1 makes the BIO read up to the string's terminating NUL.
    NetworkHandles::OwnedBIO bio{BIO_new_mem_buf(pem, -1)};
    NetworkHandles::OwnedX509 x509{bio ? PEM_read_bio_X509(bio.get(), nullptr, nullptr, nullptr) : nullptr};
    // Empties OpenSSL's per-thread error queue so a failed parse leaves nothing behind for later
    // OpenSSL calls to trip over.
    ERR_clear_error();
    return x509;
}

bool isAddress(const std::string& host) { return g_hostname_is_ip_address(host.c_str()); }

} // namespace

WebEngine* WebEngine::start(std::string& whyNot)
{
    KVN_ASSERT_MAIN_THREAD();
    static std::string whyNotOnce;
    static WebEngine* engine = [] {
        auto* made = new WebEngine; // never destroyed: web processes may outlive any owner
        // On failure the engine is deleted and the static stays nullptr, so setUp is never tried
        // again in this process and every caller gets the first reason.
        if (!made->setUp(whyNotOnce)) {
            delete made;
            return static_cast<WebEngine*>(nullptr);
        }
        return made;
    }();
    if (!engine)
        whyNot = whyNotOnce;
    return engine;
}

std::unique_ptr<WebEngineViewInterface> WebEngine::makeView(const std::weak_ptr<WKWebView>& owner,
                                                            const WKWebViewConfiguration& configuration)
{
    return std::make_unique<WebEngineView>(owner, m_context, configuration);
}

bool WebEngine::setUp(std::string& whyNot)
{
    const char* display = std::getenv("DISPLAY");
    if (!display || !*display) {
        whyNot = "no display (DISPLAY is not set; run under Xvfb)";
        return false;
    }
    // The accessibility bus is not there on a headless machine; asking for it only delays.
    g_setenv("NO_AT_BRIDGE", "1", FALSE);
    // gtk_init_check returns false instead of aborting when the display cannot be opened, which
    // lets the failure be reported through whyNot.
    if (!gtk_init_check(nullptr, nullptr)) {
        whyNot = std::string("the display \"") + display + "\" could not be opened";
        return false;
    }
    // Nothing of a page outlives the process: no cookies or cache on disk between runs.
    m_context = webkit_web_context_new_ephemeral();
    webkit_web_context_set_cache_model(m_context, WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
    // From here the engine's GLib events are dispatched whenever NSRunLoop pumps, so its signals
    // arrive on the main thread.
    NSRunLoop::mainRunLoop()->setEventSource(std::make_shared<GLibRunLoopSource>(g_main_context_default()));
    return true;
}

bool WebEngine::chainIsTrustedByExtraAuthorities(GTlsCertificate* certificate, const std::string& host)
{
    if (!certificate || host.empty())
        return false;
    auto leaf = x509OfCertificate(certificate);
    if (!leaf)
        return false;
    std::unique_ptr<STACK_OF(X509), X509StackFree> intermediates(sk_X509_new_null());
    // Follows the issuer links up the chain; an issuer whose PEM cannot be converted is skipped,
    // and verification then goes on without it.
    for (GTlsCertificate* issuer = g_tls_certificate_get_issuer(certificate); issuer; issuer = g_tls_certificate_get_issuer(issuer)) {
        if (auto x509 = x509OfCertificate(issuer))
            sk_X509_push(intermediates.get(), x509.release());
    }
    std::unique_ptr<X509_STORE, X509StoreFree> store(X509_STORE_new());
    std::unique_ptr<X509_STORE_CTX, X509StoreContextFree> context(X509_STORE_CTX_new());
    if (!store || !context)
        return false;
    // The store starts empty, so the chain can only reach authorities that HTTPTrust adds here.
    HTTPTrust::addTrustedCertificateAuthoritiesToStore(store.get());
    if (X509_STORE_CTX_init(context.get(), store.get(), leaf.get(), intermediates.get()) != 1)
        return false;
    X509_VERIFY_PARAM* parameters = X509_STORE_CTX_get0_param(context.get());
    X509_VERIFY_PARAM_set_purpose(parameters, X509_PURPOSE_SSL_SERVER);
    // An IP literal is matched against the certificate's address entries, any other host against
    // its DNS names; a result other than 1 makes `verified` false without verifying the chain.
    int named = isAddress(host) ? X509_VERIFY_PARAM_set1_ip_asc(parameters, host.c_str())
                                : X509_VERIFY_PARAM_set1_host(parameters, host.c_str(), host.size());
    bool verified = named == 1 && X509_verify_cert(context.get()) == 1;
    ERR_clear_error();
    if (!verified)
        return false;
    // Pins are checked only after the chain verifies; a host with no pins passes on the chain
    // alone.
    if (auto pins = HTTPTrust::pinnedPublicKeysForHost(host))
        return HTTPTrust::publicKeyMatchesPins(leaf.get(), *pins);
    return true;
}

} // namespace kvn

// The module's entry point, found by WebEngineModule with dlsym.
extern "C" __attribute__((visibility("default"))) kvn::WebEngineInterface* kvn_web_engine_start(std::string& whyNot)
{
    return kvn::WebEngine::start(whyNot);
}
