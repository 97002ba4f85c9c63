#pragma once
// Finds and loads the web engine's module (libKvnWebEngine.so) on the first web view and starts
// its engine; the process never loads it otherwise. The module is looked for where
// KVN_WEB_ENGINE_MODULE names it when that is set (and only there), else beside the executable
// (an installed app carries it there), else where the build put it. A module that is missing or
// does not load, or an engine that cannot run here (no display), leaves web views inert: their
// loads fail with WKErrorWebViewUnavailable, and the reason is logged once. Main thread only.
#include <optional>
#include <string>
#include <vector>

#include "WebKit/Private/WebEngineInterface.h"

namespace kvn {

class WebEngineModule {
public:
    // The engine, loaded and started on the first call; nullptr when it cannot work in this
    // process, with the reason in whyNot().
    static WebEngineInterface* shared();
    static const std::string& whyNot();

    // Loads the module at `path` and starts its engine; nullptr with the reason otherwise.
    static WebEngineInterface* load(const std::string& path, std::string& whyNot);
    // Where the module is looked for, in order.
    static std::vector<std::string> candidatePaths();
    // Where the build put it.
    static std::optional<std::string> builtPath();
};

} // namespace kvn
