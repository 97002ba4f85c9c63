#pragma once
// What the web views ask of the web engine, which lives in a module of its own (WebKit/Engine,
// built as libKvnWebEngine.so) that WebEngineModule loads on the first web view: the app starts
// without the engine, the toolkit and what they bring, and only the screens that show a page
// pay for them. No toolkit header comes through here; the module's code reaches the app's own
// (the main queue, the trust store, the view it serves) through the app's exported symbols,
// so there is one of each in the process.
// Main thread only.
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "CoreGraphics/CGImage.h"
#include "Foundation/NSError.h"
#include "Network/NSURLRequest.h"
#include "WebKit/WKNavigation.h"
#include "WebKit/WKWebViewConfiguration.h"

class WKWebView;

namespace kvn {

// The engine side of one WKWebView, owned by it.
class WebEngineViewInterface {
public:
    virtual ~WebEngineViewInterface() = default;

    virtual std::shared_ptr<WKNavigation> loadRequest(const NSURLRequest& request) = 0;
    virtual std::shared_ptr<WKNavigation> loadFile(const std::string& URL, const std::string& readAccessURL) = 0;
    virtual std::shared_ptr<WKNavigation> loadHTML(const std::string& html, const std::optional<std::string>& baseURL) = 0;
    virtual std::shared_ptr<WKNavigation> reload() = 0;
    virtual void stopLoading() = 0;

    virtual std::optional<std::string> URL() const = 0;
    virtual std::optional<long> mainDocumentStatusCode() const = 0;
    virtual std::optional<std::string> title() const = 0;
    virtual bool isLoading() const = 0;
    virtual double estimatedProgress() const = 0;

    virtual void resize(int width, int height) = 0;
    virtual void setBackgroundColor(double red, double green, double blue, double alpha) = 0;
    virtual void evaluateJavaScript(const std::string& script,
                                    std::function<void(const std::optional<std::string>&, const std::shared_ptr<NSError>&)> completion) = 0;
    virtual void takeSnapshot(std::function<void(const CGImageRef&)> completion) = 0;
};

// The process's engine, set up once by the module; it lives as long as the process.
class WebEngineInterface {
public:
    virtual std::unique_ptr<WebEngineViewInterface> makeView(const std::weak_ptr<WKWebView>& owner,
                                                             const WKWebViewConfiguration& configuration) = 0;

protected:
    ~WebEngineInterface() = default;
};

// The one entry point the module exports (C linkage, so that dlsym finds it by this name): the
// engine set up on the calling thread, or nullptr with the reason in `whyNot` (no display).
using WebEngineStartFunction = WebEngineInterface* (*)(std::string& whyNot);
inline constexpr const char* kWebEngineStartSymbol = "kvn_web_engine_start";

} // namespace kvn
