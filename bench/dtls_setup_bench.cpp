// DTLS set-up of our side against a far side that starts as a browser's stack does, in
// process on real time: two DTLS transports of ours over the in-memory pipe, each direction of
// which delays (10 ms one way) and loses datagrams. The far side is the DTLS client and
// retransmits on a browser's timer (50 ms, doubled each time); our side is the server with its
// own timer (1 s).
//
//   dtls_setup_bench [runs]      (default 20)
//
// "hello before answer": the far side's path comes up first and its ClientHello reaches us
// before our side has the answer; our DTLS is made 30 ms later (the answer) over a path that
// refuses to send until it comes up, 5 ms after that (our ICE checks once it has the answer).
// Timed from the answer to both sides connected. The loss rows: both paths up from the start,
// timed from the far side's first ClientHello to both sides connected. Each row also gives
// how many datagrams our side's first flight reached the far side in (median) and how many
// datagrams our side sent in all (mean: retransmissions show in it).
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "../tests/platform/MediaStack/support/DatagramPipe.h"
#include "Foundation/RunLoopClock.h"
#include "MediaStack/Dtls/DtlsTransport.h"
#include "MediaStack/Net/MediaThread.h"

namespace {

using media::DtlsConfig;
using media::DtlsRole;
using media::DtlsTransport;
using media::TransportState;
using media::test::DatagramPipe;
using media::test::PipeEnd;

constexpr double kOneWayDelay = 0.010;

struct Scenario {
    std::string name;
    double loss = 0; // per datagram, each way
    bool helloBeforeAnswer = false;
};

struct Outcome {
    double milliseconds = 0;
    bool connected = false;
    int firstFlightDatagrams = 0; // ours, before the far side's second flight reached us
    int datagramsSent = 0; // ours, in all
};

// One direction of the path: takes each datagram the sending end sends and hands it to the
// other end a delay later, unless it is lost.
void makeLossy(const std::shared_ptr<media::MediaThread>& thread, const std::shared_ptr<PipeEnd>& from, const std::shared_ptr<PipeEnd>& to,
               double loss, uint32_t seed, std::function<void()> onSent = {})
{
    auto random = std::make_shared<std::mt19937>(seed);
    std::weak_ptr<PipeEnd> peer = to;
    from->lose = [thread, peer, loss, random, onSent](std::span<const uint8_t> datagram) {
        if (onSent)
            onSent();
        if (std::uniform_real_distribution<double>(0, 1)(*random) < loss)
            return true;
        thread->scheduleAfter(kOneWayDelay, [peer, bytes = std::vector<uint8_t>(datagram.begin(), datagram.end())] {
            if (auto end = peer.lock())
                end->receive(bytes);
        });
        return true;
    };
}

Outcome runOnce(const Scenario& scenario, uint32_t seed)
{
    auto thread = media::MediaThread::create(std::make_shared<MonotonicClock>());
    std::unique_ptr<DatagramPipe> pipe;
    auto farCertificate = media::Certificate::generate();
    auto ourCertificate = media::Certificate::generate();
    std::shared_ptr<DtlsTransport> far;
    std::shared_ptr<DtlsTransport> ours;
    std::atomic<bool> farUp{false};
    std::atomic<bool> oursUp{false};
    std::atomic<bool> failed{false};
    double start = 0;
    double farEnd = 0;
    double ourEnd = 0;
    Outcome outcome;
    bool firstFlightDone = false;

    auto makeOurs = [&] {
        DtlsConfig config;
        config.role = DtlsRole::Server;
        config.certificate = ourCertificate;
        ours = DtlsTransport::create(thread, pipe->b, config);
        ours->setRemoteFingerprint("sha-256", farCertificate->fingerprint());
        ours->onStateChange([&](TransportState state) {
            if (state == TransportState::Connected) {
                ourEnd = thread->now();
                oursUp = true;
            }
            failed = failed || state == TransportState::Failed;
        });
    };

    thread->invoke([&] {
        pipe = std::make_unique<DatagramPipe>(thread);
        pipe->b->refusesUntilConnected = true;
        // Our first flight is what we send until the far side's next flight arrives.
        makeLossy(thread, pipe->a, pipe->b, scenario.loss, seed * 2 + 1, [&] {
            if (outcome.datagramsSent > 0)
                firstFlightDone = true;
        });
        makeLossy(thread, pipe->b, pipe->a, scenario.loss, seed * 2 + 2, [&] {
            ++outcome.datagramsSent;
            if (!firstFlightDone)
                ++outcome.firstFlightDatagrams;
        });
        DtlsConfig config;
        config.role = DtlsRole::Client;
        config.certificate = farCertificate;
        config.initialRetransmitTimeout = 0.05;
        far = DtlsTransport::create(thread, pipe->a, config);
        far->setRemoteFingerprint("sha-256", ourCertificate->fingerprint());
        far->onStateChange([&](TransportState state) {
            if (state == TransportState::Connected) {
                farEnd = thread->now();
                farUp = true;
            }
            failed = failed || state == TransportState::Failed;
        });
        start = thread->now();
        if (!scenario.helloBeforeAnswer) {
            makeOurs();
            pipe->b->setState(TransportState::Connected);
        }
        pipe->a->setState(TransportState::Connected);
    });
    if (scenario.helloBeforeAnswer) {
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        thread->invoke([&] {
            start = thread->now();
            makeOurs();
        });
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        thread->invoke([&] { pipe->b->setState(TransportState::Connected); });
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!(farUp && oursUp) && !failed && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    thread->invoke([&] {
        outcome.connected = farUp && oursUp;
        outcome.milliseconds = (std::max(farEnd, ourEnd) - start) * 1000;
        far.reset();
        ours.reset();
        pipe.reset();
    });
    return outcome;
}

double mean(const std::vector<double>& values)
{
    double sum = 0;
    for (double value : values)
        sum += value;
    return sum / static_cast<double>(values.size());
}

double percentile(std::vector<double> values, double share)
{
    std::sort(values.begin(), values.end());
    return values[std::min(values.size() - 1, static_cast<size_t>(share * static_cast<double>(values.size())))];
}

} // namespace

int main(int argc, char** argv)
{
    const int runs = argc > 1 ? std::atoi(argv[1]) : 20;
    if (runs <= 0) {
        std::fprintf(stderr, "usage: dtls_setup_bench [runs]\n");
        return 2;
    }
    const Scenario scenarios[] = {
        {"hello before answer", 0, true},
        {"no loss", 0, false},
        {"5 % loss", 0.05, false},
        {"15 % loss", 0.15, false},
    };
    std::printf("DTLS set-up, %d runs each, ms: median, 90th percentile, max; our datagrams: first flight (median), in all (mean)\n", runs);
    std::printf("%-22s %9s %9s %9s %7s %7s %7s\n", "", "median", "p90", "max", "flight", "sent", "failed");
    for (const auto& scenario : scenarios) {
        std::vector<double> times;
        std::vector<double> flights;
        std::vector<double> sent;
        int failures = 0;
        for (int run = 0; run < runs; ++run) {
            auto outcome = runOnce(scenario, static_cast<uint32_t>(run + 1));
            if (!outcome.connected) {
                ++failures;
                continue;
            }
            times.push_back(outcome.milliseconds);
            flights.push_back(outcome.firstFlightDatagrams);
            sent.push_back(outcome.datagramsSent);
        }
        if (times.empty()) {
            std::printf("%-22s %9s %9s %9s %7s %7s %7d\n", scenario.name.c_str(), "-", "-", "-", "-", "-", failures);
            continue;
        }
        std::printf("%-22s %9.1f %9.1f %9.1f %7.0f %7.1f %7d\n", scenario.name.c_str(), percentile(times, 0.5), percentile(times, 0.9),
                    percentile(times, 1.0), percentile(flights, 0.5), mean(sent), failures);
    }
    return 0;
}
