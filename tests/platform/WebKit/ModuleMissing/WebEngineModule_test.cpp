// The web engine's module as the web views load it on first use, when it cannot be: a clear
// reason, web views that stay inert and report it through their delegate, no crash. A process
// of its own, with KVN_WEB_ENGINE_MODULE naming a file that is not there before any web view
// exists (the engine is loaded once a process), and no display. Also: the real module loads
// into an executable that holds little besides web views, so it finds there all it takes from
// the app.
#include <dlfcn.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Foundation/NSRunLoop.h"
#include "WebKit/Private/WebEngineModule.h"
#include "WebKit/WKWebView.h"

namespace {

constexpr const char* kMissing = "/nonexistent/kvn/libKvnWebEngine.so";

struct Failures : WKNavigationDelegate {
    std::vector<std::shared_ptr<NSError>> errors;
    int finished = 0;

    void webView_didFinishNavigation(const std::shared_ptr<WKWebView>&, const std::shared_ptr<WKNavigation>&) override { ++finished; }
    void webView_didFailProvisionalNavigation_withError(const std::shared_ptr<WKWebView>&, const std::shared_ptr<WKNavigation>&,
                                                        const std::shared_ptr<NSError>& error) override
    {
        errors.push_back(error);
    }
};

class WebEngineModuleTest : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        setenv("KVN_WEB_ENGINE_MODULE", kMissing, 1);
        unsetenv("DISPLAY");
    }
};

} // namespace

TEST_F(WebEngineModuleTest, AModuleThatCannotBeLoadedSaysWhy)
{
    struct Case {
        std::string path;
        std::string said;
        const char* why;
    };
    const Case cases[] = {
        {kMissing, "the web engine module could not be loaded: " + std::string(kMissing), "no such file"},
        {"libz.so.1", "libz.so.1 is not the web engine module", "a library, but without the engine's entry point"},
    };
    for (const auto& c : cases) {
        std::string whyNot;
        EXPECT_EQ(kvn::WebEngineModule::load(c.path, whyNot), nullptr) << c.why;
        EXPECT_EQ(whyNot.rfind(c.said, 0), 0u) << c.why << ": " << whyNot;
    }
    EXPECT_EQ(kvn::WebEngineModule::candidatePaths(), std::vector<std::string>{kMissing}) << "the named module only";
}

TEST_F(WebEngineModuleTest, TheBuiltModuleFindsInTheAppAllItTakesFromIt)
{
    const auto built = kvn::WebEngineModule::builtPath();
    ASSERT_TRUE(built);
    std::string whyNot;
    EXPECT_EQ(kvn::WebEngineModule::load(*built, whyNot), nullptr) << "no display here";
    EXPECT_EQ(whyNot, "no display (DISPLAY is not set; run under Xvfb)") << "loaded, then stopped by the display only";

    // The module shows its entry point only: the engine's libraries, loaded behind it, find
    // their own copies of the standard library's templates, not the module's.
    void* module = dlopen(built->c_str(), RTLD_NOW | RTLD_NOLOAD);
    ASSERT_NE(module, nullptr);
    Dl_info entry{};
    ASSERT_NE(dladdr(dlsym(module, kvn::kWebEngineStartSymbol), &entry), 0);
    void* release = dlsym(module, "_ZNSt16_Sp_counted_baseILN9__gnu_cxx12_Lock_policyE2EE24_M_release_last_use_coldEv");
    Dl_info found{};
    EXPECT_FALSE(release && dladdr(release, &found) != 0 && found.dli_fbase == entry.dli_fbase)
        << "a shared pointer's release is the module's own";
    dlclose(module);
}

// The app lends the module its own functions, and nothing of the standard library's templates it
// holds copies of: the engine's libraries, which carry their own, would be bound to the app's
// instead, and under the sanitizers those check the types of objects made by libraries built
// without type information, failing at random (a shared pointer released by the script engine
// while a test tore down).
TEST_F(WebEngineModuleTest, TheAppLendsTheModuleItsOwnSymbolsOnly)
{
    Dl_info app{};
    ASSERT_NE(dladdr(reinterpret_cast<void*>(&kvn::WebEngineModule::builtPath), &app), 0);
    auto lentByTheApp = [&](const char* symbol) {
        void* address = dlsym(RTLD_DEFAULT, symbol);
        Dl_info found{};
        return address && dladdr(address, &found) != 0 && found.dli_fbase == app.dli_fbase;
    };
    EXPECT_TRUE(lentByTheApp("_ZN9NSRunLoop11mainRunLoopEv")) << "NSRunLoop::mainRunLoop(), which the module calls";
    EXPECT_FALSE(lentByTheApp("_ZNSt16_Sp_counted_baseILN9__gnu_cxx12_Lock_policyE2EE24_M_release_last_use_coldEv"))
        << "a shared pointer's release, which the script engine has a copy of";
}

TEST_F(WebEngineModuleTest, WebViewsStayInertAndEachLoadFailsWithTheReason)
{
    EXPECT_FALSE(WKWebView::engineAvailable());
    auto webView = std::make_shared<WKWebView>();
    webView->initWithFrame(CGRectMake(0, 0, 320, 240));
    auto delegate = std::make_shared<Failures>();
    webView->setNavigationDelegate(delegate);

    EXPECT_TRUE(webView->loadRequest(NSURLRequest("https://localhost/web/secret.html")));
    EXPECT_TRUE(webView->loadHTMLString_baseURL("<p>hello</p>", std::nullopt));
    NSRunLoop::mainRunLoop()->spin_until([&] { return delegate->errors.size() >= 2; }, 5.0);
    ASSERT_EQ(delegate->errors.size(), 2u);
    EXPECT_EQ(delegate->finished, 0);
    for (const auto& error : delegate->errors) {
        EXPECT_EQ(error->domain(), WKErrorDomain);
        EXPECT_EQ(error->code(), WKErrorWebViewUnavailable);
        EXPECT_NE(error->localizedDescription().find(kMissing), std::string::npos) << error->localizedDescription();
    }
    EXPECT_FALSE(webView->isLoading());
    EXPECT_EQ(webView->URL(), std::nullopt);
    bool answered = false;
    webView->evaluateJavaScript_completionHandler("1", [&](const std::optional<std::string>& result, const std::shared_ptr<NSError>& error) {
        answered = true;
        EXPECT_FALSE(result);
        EXPECT_TRUE(error);
    });
    EXPECT_TRUE(answered);
}
