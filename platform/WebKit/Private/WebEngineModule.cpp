#include "WebKit/Private/WebEngineModule.h"

#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "CoreGraphics/CGImage.h"
#include "Foundation/Dispatch.h"
#include "Foundation/MainThreadChecker.h"
#include "Foundation/NSRunLoop.h"
#include "Network/HTTPErrorKeys.h"
#include "Network/HTTPTrust.h"
#include "Network/NSURLRequest.h"

namespace kvn {

namespace {

constexpr const char* kModuleName = "libKvnWebEngine.so";

struct Loaded {
    WebEngineInterface* engine = nullptr;
    std::string whyNot;
};

const Loaded& loaded()
{
    static const Loaded once = [] {
        Loaded made;
        const auto paths = WebEngineModule::candidatePaths();
        for (const auto& path : paths) {
            std::error_code error;
            if (paths.size() > 1 && !std::filesystem::exists(path, error))
                continue;
            made.engine = WebEngineModule::load(path, made.whyNot);
            break;
        }
        if (!made.engine && made.whyNot.empty()) {
            made.whyNot = std::string("the web engine module ") + kModuleName + " is neither beside the app nor where the build put it";
            for (const auto& path : paths)
                made.whyNot += " (" + path + ")";
        }
        if (!made.engine)
            std::fprintf(stderr, "WKWebView: web views cannot work in this process: %s\n", made.whyNot.c_str());
        return made;
    }();
    return once;
}

// An object's address handed to an empty asm statement: the compiler must produce the address,
// so the object's definition is linked in whatever the optimiser does. A plain read whose value
// is thrown away is dead code, gone in optimised builds together with the reason to link the
// object.
template <typename T>
void keepObject(const T& object)
{
    asm volatile("" : : "r"(&object) : "memory");
}

// What of the app's own the engine's module calls: the module takes it from the executable,
// which holds only what something in it uses. Naming it here, in a function that is linked
// wherever web views are and never called, puts it in every executable that can load the
// module. A module that calls something new fails to load in an executable without it, with
// the symbol named (tests/platform/WebKit/ModuleMissing loads it from one with little else).
// Called by no one; `used` keeps it. Functions are kept by calling them (a call to another
// translation unit is never removed); objects go through keepObject.
[[gnu::used]] void keepWhatTheEngineModuleCalls()
{
    (void)dispatch_time(DISPATCH_TIME_NOW, 0);
    dispatch_after(DISPATCH_TIME_NOW, dispatch_get_main_queue(), [] {});
    dispatch_async(dispatch_get_main_queue(), [] {});
    keepObject(NSLocalizedDescriptionKey);
    keepObject(NSURLErrorFailingURLStringErrorKey);
    NSURLRequest request("");
    request.setValue_forHTTPHeaderField(std::nullopt, "");
    (void)request.allHTTPHeaderFields();
    assertMainThread("");
    CGImage image(0, 0, 0, false, {});
    (void)NSError::errorWithDomain_code_userInfo("", 0);
    (void)HTTPTrust::publicKeyMatchesPins(nullptr, "");
    (void)HTTPTrust::pinnedPublicKeysForHost("");
    HTTPTrust::addTrustedCertificateAuthoritiesToStore(nullptr);
    NSRunLoop::mainRunLoop()->setEventSource(nullptr);
    // WKWebView's own come with it: this file is linked because WKWebView's is.
}

} // namespace

WebEngineInterface* WebEngineModule::shared()
{
    KVN_ASSERT_MAIN_THREAD();
    return loaded().engine;
}

const std::string& WebEngineModule::whyNot() { return loaded().whyNot; }

WebEngineInterface* WebEngineModule::load(const std::string& path, std::string& whyNot)
{
    // Bound at once, so that a module that does not fit this app fails here with the symbol it
    // misses, not later in a call; local, so that nothing of it is seen by what loads after.
    void* module = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!module) {
        const char* error = dlerror();
        whyNot = "the web engine module could not be loaded: " + std::string(error ? error : path);
        return nullptr;
    }
    auto start = reinterpret_cast<WebEngineStartFunction>(dlsym(module, kWebEngineStartSymbol));
    if (!start) {
        whyNot = path + " is not the web engine module (it has no " + kWebEngineStartSymbol + ")";
        dlclose(module);
        return nullptr;
    }
    // Kept loaded even when the engine cannot start: the toolkit it set up may have left
    // handlers behind.
    return start(whyNot);
}

std::optional<std::string> WebEngineModule::builtPath()
{
#ifdef KVN_WEB_ENGINE_MODULE_PATH
    return KVN_WEB_ENGINE_MODULE_PATH;
#else
    return std::nullopt;
#endif
}

std::vector<std::string> WebEngineModule::candidatePaths()
{
    if (const char* chosen = std::getenv("KVN_WEB_ENGINE_MODULE"); chosen && *chosen)
        return {chosen};
    std::vector<std::string> paths;
    std::error_code error;
    const auto executable = std::filesystem::read_symlink("/proc/self/exe", error);
    if (!error)
        paths.push_back((executable.parent_path() / kModuleName).string());
    if (auto built = builtPath())
        paths.push_back(*built);
    return paths;
}

} // namespace kvn

#if defined(__SANITIZE_ADDRESS__)
// The address sanitizer of this toolchain (GCC 12's, on glibc 2.36) follows the thread-local
// blocks of libraries loaded with dlopen wrongly, and its leak check then crashes at exit
// ("Tracer caught signal 11") once the engine's libraries are in (the first web view loads
// them). Not following __tls_get_addr costs the leak check only pointers kept in such blocks.
// Every program that can show a web view links this file.
extern "C" const char* __asan_default_options() { return "intercept_tls_get_addr=0"; }
#endif
