#pragma once
// What the benchmarks of the library's call handler against the sim share: the delegate that
// notes what the handler reports, and the library set up for the sim at one address.
// Main thread only.
#include <unistd.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Foundation/NSUserDefaults.h"
#include "Network/HTTPTrust.h"
#include "Private/Helper/KVNRequestManager.h"
#include "Private/Helper/KVNServer.h"
#include "Private/Tasks/VideoIdent/Identification/KVNOrvelHandlerDelegate.h"
#include "Private/Tasks/VideoIdent/Identification/KVNWebRTCHandlerDelegate.h"
#include "models/KVNIdentification.h"
#include "public/KavoniSettings.h"

namespace kvn::bench {

struct HandlerDelegate : KVNWebRTCHandlerDelegate, KVNOrvelHandlerDelegate {
    using Clock = std::chrono::steady_clock;
    bool local = false;
    std::optional<Clock::time_point> linkedUp; // the first link up
    int linkUps = 0;
    std::vector<long> errors;

    void webRTCHandler_didCreateLocalVideoControl(const std::shared_ptr<KVNWebRTCHandler>&, const std::shared_ptr<UIView>&) override
    {
        local = true;
    }
    void webRTCHandler_didCreateRemoteVideoControl(const std::shared_ptr<KVNWebRTCHandler>&, const std::shared_ptr<UIView>&) override {}
    void webRTCHandler_didFailWithError(const std::shared_ptr<KVNWebRTCHandler>&, const std::shared_ptr<NSError>& error) override
    {
        errors.push_back(error ? error->code() : 0);
    }
    void webRTCHandlerWillTryToReconnect(const std::shared_ptr<KVNWebRTCHandler>&) override {}
    void webRTCHandler_didCreateScreenshot_withSuccess(const std::shared_ptr<KVNWebRTCHandler>&, const std::shared_ptr<UIImage>&,
                                                       bool) override
    {
    }
    void orvelHandlerDidLinkUp_withRemoteVideoControl(const std::shared_ptr<KVNOrvelHandler>&, const std::shared_ptr<UIView>&) override
    {
        if (!linkedUp)
            linkedUp = Clock::now();
        linkUps++;
    }
};

// The library's defaults in a file of their own (removed by the caller: the path is returned),
// the sim's authority trusted, and environment 8 pointed at the sim; false when the authority
// cannot be read.
inline bool setUpLibraryForSim(const std::string& url, const std::string& ca, const std::string& stunHost, bool trickle,
                               std::string& defaultsPath)
{
    char defaults[] = "/tmp/kvn-call-bench-XXXXXX";
    const int fd = ::mkstemp(defaults);
    if (fd >= 0)
        ::close(fd);
    defaultsPath = defaults;
    NSUserDefaults::setStorePath(defaultsPath);
    if (!HTTPTrust::addTrustedCertificateAuthorityFile(ca))
        return false;
    auto ident = KVNIdentification::sharedIdentification();
    auto settings = KavoniSettings::settingsWithCompanyID_transactionToken("vellumbank", "DEV0001");
    settings->setEnvironment(8);
    settings->setApiHost(url);
    settings->setVideoHost(url);
    settings->setStunHost(stunHost);
    ident->setSettings(settings);
    ident->server()->setShortName("vellumbank");
    ident->setUseTrickleIce(trickle);
    KVNRequestManager::sharedManager()->setIdent(ident);
    return true;
}

} // namespace kvn::bench
