// One call of the library's call handler against the sim's video server (the agent), for a
// fixed wall time, as bench/netns_call.sh runs it across a bad network between two network
// namespaces. The handler is driven as the session driver drives it (camera, agent joined,
// conference); it re-links by itself after a lost link (error 2021). Every 50 ms the link's
// counters are read on the media thread: a freeze is 500 ms or more without a newly decoded
// picture of the agent (the longest is also given counting from 5 s into the call alone, past
// the estimators' first guesses). At the end the sim's records of the call's links (what aiortc
// decoded) are fetched and one JSON object is printed on standard output.
//
//   netns_call_bench --url https://ADDRESS:PORT --ca FILE --stun ADDRESS [--seconds 30]
//
// The library's log goes to standard error.
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "Foundation/NSRunLoop.h"
#include "HandlerCallBench.h"
#include "MainLoopWait.h"
#include "MediaStack/Conference/MediaConference.h"
#include "MediaStack/Conference/PeerLink.h"
#include "MediaStack/Net/MediaThread.h"
#include "Private/Tasks/VideoIdent/Identification/KVNOrvelHandler.h"
#include "support/BlockingFetch.h"

namespace {

using Clock = std::chrono::steady_clock;

double secondsSince(Clock::time_point from) { return std::chrono::duration<double>(Clock::now() - from).count(); }

// What the conference's events tell, from the media thread.
struct Links {
    std::mutex lock;
    std::shared_ptr<PeerLink> current;
    int ups = 0;
    std::vector<std::string> downs;
};

// The handler with a conference whose events this bench hears first.
class WatchedHandler : public KVNOrvelHandler {
public:
    std::shared_ptr<Links> links = std::make_shared<Links>();

protected:
    std::shared_ptr<MediaConference> makeConference(const std::string& stunHost, int stunPort,
                                                    std::vector<std::shared_ptr<ConferenceStream>> streams) override
    {
        auto conference = KVNOrvelHandler::makeConference(stunHost, stunPort, std::move(streams));
        conference->addOnLinkInit([links = links](const LinkInitArgs& args) {
            std::lock_guard hold(links->lock);
            links->current = args.link;
        });
        conference->addOnLinkUp([links = links](const LinkUpArgs&) {
            std::lock_guard hold(links->lock);
            links->ups++;
        });
        conference->addOnLinkDown([links = links](const LinkDownArgs& args) {
            std::lock_guard hold(links->lock);
            links->downs.push_back(args.exception.message);
        });
        return conference;
    }
};

// Counters summed over the links of the call (a re-link starts a new session at zero).
struct Totals {
    media::MediaSession::Statistics done; // of the links before the current one
    media::MediaSession::Statistics current;
    std::shared_ptr<PeerLink> link;

    uint64_t sum(uint64_t media::MediaSession::Statistics::*field) const { return done.*field + current.*field; }
    void take(const std::shared_ptr<PeerLink>& now, const media::MediaSession::Statistics& stats)
    {
        if (now != link && link) {
            for (auto field : {&media::MediaSession::Statistics::videoFramesEncoded, &media::MediaSession::Statistics::videoFramesDecoded,
                               &media::MediaSession::Statistics::audioFramesDecoded, &media::MediaSession::Statistics::nacksSent,
                               &media::MediaSession::Statistics::retransmissionsSent, &media::MediaSession::Statistics::plisSent,
                               &media::MediaSession::Statistics::plisReceived, &media::MediaSession::Statistics::videoFramesSkipped,
                               &media::MediaSession::Statistics::videoPacketsReceived, &media::MediaSession::Statistics::rembsSent,
                               &media::MediaSession::Statistics::rembsReceived})
                done.*field += current.*field;
        }
        link = now;
        current = stats;
    }
};

int fail(const std::string& why)
{
    std::fprintf(stderr, "netns_call_bench: %s\n", why.c_str());
    return 1;
}

} // namespace

int main(int argc, char** argv)
{
    std::string url, ca, stun;
    double callSeconds = 30;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const bool hasValue = i + 1 < argc;
        if (arg == "--url" && hasValue)
            url = argv[++i];
        else if (arg == "--ca" && hasValue)
            ca = argv[++i];
        else if (arg == "--stun" && hasValue)
            stun = argv[++i];
        else if (arg == "--seconds" && hasValue)
            callSeconds = std::atof(argv[++i]);
        else
            url.clear(), i = argc;
    }
    if (url.empty() || ca.empty() || stun.empty() || callSeconds <= 0) {
        std::fprintf(stderr, "usage: netns_call_bench --url URL --ca FILE --stun ADDRESS [--seconds 30]\n");
        return 2;
    }

    NSRunLoop::setMainThread();
    std::string defaults;
    if (!kvn::bench::setUpLibraryForSim(url, ca, stun, true, defaults))
        return fail("cannot read the authority " + ca);

    const std::string session = "bench-netns-" + std::to_string(::getpid());
    auto delegate = std::make_shared<kvn::bench::HandlerDelegate>();
    auto handler = std::make_shared<WatchedHandler>();
    handler->initWithDelegate(delegate);
    handler->startWithSessionID_sessionToken(session, "bench-netns-user");
    auto until = [](const std::function<bool()>& done, double seconds) { return kvn::bench::runMainLoopUntil(done, seconds, 0.005); };
    if (!until([&] { return delegate->local || !delegate->errors.empty(); }, 30) || !delegate->local)
        return fail("the camera did not start");
    handler->startConference();
    const auto started = Clock::now();
    if (!until([&] { return delegate->linkUps > 0 || !delegate->errors.empty(); }, 60) || delegate->linkUps == 0)
        return fail("the link did not come up");
    const double setupSeconds = secondsSince(started);

    // The call itself: the counters every 50 ms, on the media thread.
    const auto callStart = Clock::now();
    auto thread = handler->conference()->mediaThread();
    Totals totals;
    uint64_t lastDecoded = 0;
    constexpr double kSettled = 5;
    double lastPictureAt = 0, longestGap = 0, longestGapSettled = 0, maxRoundTrip = 0, roundTripSum = 0;
    int freezes = 0, roundTrips = 0;
    bool inFreeze = false;
    nlohmann::json timeline = nlohmann::json::array();
    double nextTimeline = 1;
    while (secondsSince(callStart) < callSeconds) {
        until([] { return false; }, 0.05);
        std::shared_ptr<PeerLink> link;
        {
            std::lock_guard hold(handler->links->lock);
            link = handler->links->current;
        }
        if (!link)
            continue;
        media::MediaSession::Statistics stats;
        thread->invoke([&] { stats = link->statistics(); });
        totals.take(link, stats);
        const double at = secondsSince(callStart);
        const uint64_t decoded = totals.sum(&media::MediaSession::Statistics::videoFramesDecoded);
        if (decoded != lastDecoded) {
            lastDecoded = decoded;
            lastPictureAt = at;
            inFreeze = false;
        } else if (at - lastPictureAt >= 0.5 && !inFreeze) {
            inFreeze = true;
            freezes++;
        }
        longestGap = std::max(longestGap, at - lastPictureAt);
        if (at > kSettled)
            longestGapSettled = std::max(longestGapSettled, at - std::max(lastPictureAt, kSettled));
        if (stats.roundTripMs > 0) {
            maxRoundTrip = std::max(maxRoundTrip, stats.roundTripMs);
            roundTripSum += stats.roundTripMs;
            roundTrips++;
        }
        if (at >= nextTimeline) {
            nextTimeline += 1;
            timeline.push_back({{"at", std::round(at * 10) / 10}, {"decoded", decoded},
                                {"encoded", totals.sum(&media::MediaSession::Statistics::videoFramesEncoded)},
                                {"receiveEstimate", stats.receiveEstimate}, {"sendAllowance", stats.sendAllowance},
                                {"roundTripMs", stats.roundTripMs}});
        }
    }
    const double wall = secondsSince(callStart);

    nlohmann::json out;
    out["setupSeconds"] = setupSeconds;
    out["callSeconds"] = wall;
    using S = media::MediaSession::Statistics;
    out["app"] = {{"videoFramesEncoded", totals.sum(&S::videoFramesEncoded)},
                  {"videoFramesSkipped", totals.sum(&S::videoFramesSkipped)},
                  {"videoFramesDecoded", totals.sum(&S::videoFramesDecoded)},
                  {"audioFramesDecoded", totals.sum(&S::audioFramesDecoded)},
                  {"videoPacketsReceived", totals.sum(&S::videoPacketsReceived)},
                  {"nacksSent", totals.sum(&S::nacksSent)},
                  {"retransmissionsSent", totals.sum(&S::retransmissionsSent)},
                  {"plisSent", totals.sum(&S::plisSent)},
                  {"plisReceived", totals.sum(&S::plisReceived)},
                  {"rembsSent", totals.sum(&S::rembsSent)},
                  {"rembsReceived", totals.sum(&S::rembsReceived)},
                  {"receiveEstimate", totals.current.receiveEstimate},
                  {"sendAllowance", totals.current.sendAllowance},
                  {"freezes", freezes},
                  {"longestFreezeSeconds", longestGap},
                  {"longestFreezeAfter5Seconds", longestGapSettled},
                  {"roundTripMs", roundTrips ? roundTripSum / roundTrips : 0},
                  {"maxRoundTripMs", maxRoundTrip}};
    {
        std::lock_guard hold(handler->links->lock);
        out["links"] = {{"up", handler->links->ups}, {"downs", handler->links->downs}};
    }
    out["errors"] = delegate->errors;
    out["timeline"] = timeline;
    // Every link of the call on the sim's side (a re-link is a new one), without the SDP.
    const auto record = blockingFetch({"GET", url + "/__sim/video", "", "application/json", {}, ca});
    out["agent"] = nlohmann::json::array();
    const auto state = nlohmann::json::parse(record.body, nullptr, false);
    if (record.status != 200 || !state.is_object())
        std::fprintf(stderr, "netns_call_bench: the sim's record was answered %ld\n", static_cast<long>(record.status));
    else
        for (auto agent : state.value("links", nlohmann::json::array()))
            if (agent.value("session", "") == session) {
                agent.erase("offer");
                agent.erase("answer");
                out["agent"].push_back(agent);
            }
    handler->reset();
    until([] { return false; }, 0.5);
    KVNRequestManager::sharedManager()->cancelTasks();
    ::unlink(defaults.c_str());
    std::printf("%s\n", out.dump().c_str());
    return 0;
}
