#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <optional>

#include "MediaStack/Rtp/AbsSendTime.h"
#include "MediaStack/Rtp/RembEstimator.h"

using namespace mediastack::rtp;
using std::chrono::microseconds;
using std::chrono::milliseconds;

namespace {

const MediaTime kStart = MediaTime() + std::chrono::hours(1);
// Starting below what is sent, so that growing towards what arrives shows.
const RembEstimator::Config kFromLow { .startBitrate = 150000 };

// A sender at `sendRate` bit/s of 1000-byte packets through a bottleneck of `linkRate` with
// an unbounded queue (or a drop-tail one that holds `queue` of waiting), for `seconds`. The
// estimate at the end, and the REMBs on the way.
struct Outcome {
    uint64_t estimate;
    int rembs;
};
Outcome run(RembEstimator& estimator, uint64_t sendRate, uint64_t linkRate, double seconds,
           std::optional<MediaDuration> queue = std::nullopt)
{
    constexpr size_t kBytes = 1000;
    const auto sendGap = microseconds(kBytes * 8 * 1000000 / sendRate);
    const auto serviceTime = microseconds(kBytes * 8 * 1000000 / linkRate);
    MediaTime sent = kStart;
    MediaTime linkFree = kStart;
    int rembs = 0;
    uint16_t sequenceNumber = 0xFFF0; // across the wrap
    while (sent - kStart < std::chrono::duration_cast<MediaDuration>(std::chrono::duration<double>(seconds))) {
        ++sequenceNumber;
        if (queue && linkFree - sent > *queue) {
            sent += sendGap; // the queue is full: dropped at its tail
            continue;
        }
        const MediaTime arrival = std::max(sent, linkFree) + serviceTime;
        linkFree = arrival;
        estimator.packetReceived(arrival, AbsSendTime::at(sent), kBytes, 7, sequenceNumber);
        rembs += estimator.rembDue(arrival) ? 1 : 0;
        sent += sendGap;
    }
    return { estimator.estimate(), rembs };
}

// A sender that follows our REMB, as a browser's or aiortc's does, through a bottleneck of
// `linkRate` with a drop-tail queue of 250 ms, 30 ms each way. Its sound takes 50 packets of
// 200 bytes a second; its video what the last REMB that reached it gives (the estimate less
// the sound, as our session sends it), in one burst a picture at 15 pictures a second, each
// picture's size off the target by up to a fifth either way. It starts at 500 kbit/s.
// What the queue dropped and the REMBs sent, from `settle` seconds on.
constexpr uint64_t kFollowerSoundRate = 50 * 200 * 8;
struct Followed {
    int queueDrops = 0;
    uint64_t lowestRemb = UINT64_MAX;
    uint64_t highestRemb = 0;
};
Followed follow(RembEstimator& estimator, uint64_t linkRate, double seconds, double settle, double encoderLagSeconds = 0,
                double undershoot = 1)
{
    constexpr auto kOneWay = milliseconds(30);
    constexpr auto kQueue = milliseconds(250);
    constexpr size_t kPacketBytes = 1200;
    const auto end = kStart + std::chrono::duration_cast<MediaDuration>(std::chrono::duration<double>(seconds));
    const auto settled = kStart + std::chrono::duration_cast<MediaDuration>(std::chrono::duration<double>(settle));
    struct InFlight {
        MediaTime arrival;
        MediaTime sent;
        size_t bytes;
        uint32_t ssrc;
        uint16_t sequenceNumber;
    };
    std::deque<InFlight> link; // a single queue: arrivals in the order sent
    std::deque<std::pair<MediaTime, uint64_t>> rembs; // reaching the sender at, bit/s
    uint64_t videoRate = 500000;
    double encoderRate = 500000; // what the encoder makes: it moves to videoRate over its lag
    MediaTime undershootUntil = kStart; // for a second after a lower rate it makes less still
    MediaTime linkFree = kStart;
    uint16_t videoNumber = 0, soundNumber = 0;
    uint32_t noise = 12345;
    Followed out;
    const auto send = [&](MediaTime now, size_t bytes, uint32_t ssrc, uint16_t& number) {
        const auto start = std::max(now, linkFree);
        if (start - now > kQueue) {
            out.queueDrops += now >= settled ? 1 : 0;
            ++number;
            return;
        }
        linkFree = start + microseconds(bytes * 8 * 1000000 / linkRate);
        link.push_back({ linkFree + kOneWay, now, bytes, ssrc, number++ });
    };
    for (MediaTime now = kStart; now < end; now += milliseconds(1)) {
        const auto sinceStart = std::chrono::duration_cast<milliseconds>(now - kStart).count();
        while (!rembs.empty() && rembs.front().first <= now) {
            if (rembs.front().second * 100 < videoRate * 97)
                undershootUntil = now + std::chrono::seconds(1);
            videoRate = rembs.front().second;
            rembs.pop_front();
        }
        if (sinceStart % 20 == 0)
            send(now, 200, 2, soundNumber);
        if (sinceStart % 66 == 0) {
            noise = noise * 1103515245 + 12345;
            const double off = 0.8 + 0.4 * static_cast<double>((noise >> 16) % 1000) / 1000.0;
            const double toTarget = static_cast<double>(videoRate) - encoderRate;
            encoderRate += encoderLagSeconds > 0 ? toTarget * std::min(1.0, 0.066 / encoderLagSeconds) : toTarget;
            size_t bytes = static_cast<size_t>(encoderRate * (now < undershootUntil ? undershoot : 1) / 15 / 8 * off);
            for (; bytes > 0; bytes -= std::min(bytes, kPacketBytes))
                send(now, std::min(bytes, kPacketBytes), 1, videoNumber);
        }
        while (!link.empty() && link.front().arrival <= now) {
            const auto& p = link.front();
            estimator.packetReceived(p.arrival, AbsSendTime::at(p.sent), p.bytes, p.ssrc, p.sequenceNumber);
            link.pop_front();
        }
        if (sinceStart % 20 == 0) {
            if (const auto estimate = estimator.rembDue(now)) {
                const uint64_t video = std::max<uint64_t>(*estimate > kFollowerSoundRate ? *estimate - kFollowerSoundRate : 0, 30000);
                rembs.emplace_back(now + kOneWay, video);
                if (now >= settled) {
                    out.lowestRemb = std::min(out.lowestRemb, video);
                    out.highestRemb = std::max(out.highestRemb, video);
                }
            }
        }
    }
    return out;
}

}

TEST(RembEstimator, FollowsWhatThePathCarries)
{
    struct Case {
        uint64_t sendRate;
        uint64_t linkRate;
        uint64_t atLeast;
        uint64_t atMost;
        const char* why;
    };
    const Case cases[] = {
        { 600000, 250000, 150000, 260000, "a queue builds at a 250 kbit/s bottleneck: the estimate drops below it" },
        { 200000, 10000000, 200000, 330000, "an idle path: the estimate stays near what arrives, not far above it" },
        { 1000000, 10000000, 600000, 1550000, "an idle path at a higher rate: it grows 8 % a second to follow" },
    };
    for (const auto& c : cases) {
        RembEstimator estimator(kFromLow);
        const auto outcome = run(estimator, c.sendRate, c.linkRate, 20.0);
        EXPECT_GE(outcome.estimate, c.atLeast) << c.why;
        EXPECT_LE(outcome.estimate, c.atMost) << c.why;
        EXPECT_GE(outcome.rembs, 20) << c.why << ": once a second at least";
        EXPECT_LE(outcome.rembs, 20 * 5 + 1) << c.why << ": at most every 200 ms";
    }
}

TEST(RembEstimator, SendTimesAcrossTheWrapAndWithoutThemStillGiveARate)
{
    EXPECT_EQ(AbsSendTime::between(0xFFFFF0, 0x000010), std::chrono::duration_cast<MediaDuration>(microseconds(0x20 * 1000000 / (1 << 18))));
    EXPECT_LT(AbsSendTime::between(0x000010, 0xFFFFF0), MediaDuration::zero());

    // Without send times no delay is seen: the estimate follows what arrives, capped above it.
    RembEstimator estimator(kFromLow);
    MediaTime now = kStart;
    for (int i = 0; i < 2000; ++i, now += milliseconds(10))
        estimator.packetReceived(now, std::nullopt, 250); // 200 kbit/s
    EXPECT_LE(estimator.estimate(), 1.5 * 200000 + 10000);
    EXPECT_GE(estimator.estimate(), 200000u);
}

TEST(RembEstimator, AFullDropTailQueueIsOveruseThoughItsDelayNoLongerGrows)
{
    // A sender that does not follow the estimate fills a 250 ms queue within a second; from
    // then on the delay stands still at its top while the tail drops what does not fit. The
    // estimate (from the usual start, far above the path) must come down below the bottleneck.
    struct Case {
        uint64_t sendRate;
        uint64_t start;
        const char* why;
    };
    const Case cases[] = {
        { 600000, 1000000, "twice the bottleneck from the start" },
        { 300000, 1000000, "a little over the bottleneck: the queue fills slowly" },
        { 600000, 150000, "from below: it must not grow past the bottleneck either" },
    };
    for (const auto& c : cases) {
        RembEstimator estimator(RembEstimator::Config { .startBitrate = c.start });
        const auto outcome = run(estimator, c.sendRate, 250000, 20.0, milliseconds(250));
        EXPECT_LE(outcome.estimate, 250000u) << c.why;
        EXPECT_GE(outcome.estimate, 150000u) << c.why << ": not cut far below what the path carries";
    }
}

TEST(RembEstimator, AStandingDelayWithoutLossOrLossWithoutAStandingDelayIsNoOveruse)
{
    // Steady traffic (200 kbit/s) well under the path's rate: a delay that jumps once and stays
    // (a route change) loses nothing; a lossy radio loses every seventh packet at a steady
    // delay. No queue is filling in either: the estimate keeps at least what arrives.
    struct Case {
        int jumpAt; // packet from which the delay is 100 ms longer; none: -1
        int loseEvery; // 0: nothing lost
        const char* why;
    };
    const Case cases[] = {
        { 500, 0, "a route change" },
        { -1, 7, "a lossy radio" },
    };
    for (const auto& c : cases) {
        RembEstimator estimator;
        MediaTime sent = kStart;
        uint64_t arrived = 0;
        for (int i = 0; i < 2000; ++i, sent += milliseconds(10)) {
            if (c.loseEvery && i % c.loseEvery == 0)
                continue;
            const auto delay = milliseconds(c.jumpAt >= 0 && i >= c.jumpAt ? 120 : 20);
            estimator.packetReceived(sent + delay, AbsSendTime::at(sent), 250, 9, static_cast<uint16_t>(i));
            estimator.rembDue(sent + delay);
            arrived += 250 * 8;
        }
        EXPECT_GE(estimator.estimate(), arrived / 20) << c.why;
        if (c.loseEvery)
            EXPECT_NEAR(estimator.recentLoss(), 1.0 / c.loseEvery, 0.03) << c.why;
        else
            EXPECT_EQ(estimator.recentLoss(), 0.0) << c.why;
    }
}

TEST(RembEstimator, ASenderThatFollowsTheEstimateSettlesUnderTheBottleneck)
{
    // Estimates that overshoot the bottleneck fill its queue until the tail drops, and every
    // drop is a picture lost; cut, grow back and overshoot again is a sawtooth of freezes.
    // Once the first overuse showed where the bottleneck is, the estimate must creep up to it
    // and be cut while the queue is still short: nothing dropped after the first seconds, and
    // the video's rate steady.
    struct Case {
        uint64_t linkRate;
        const char* why;
    };
    const Case cases[] = {
        { 250000, "the capped downlink of the bench" },
        { 600000, "a wider one" },
    };
    for (const auto& c : cases) {
        RembEstimator estimator;
        const auto outcome = follow(estimator, c.linkRate, 120.0, 10.0);
        EXPECT_EQ(outcome.queueDrops, 0) << c.why;
        EXPECT_LE(outcome.highestRemb, c.linkRate) << c.why;
        EXPECT_GE(outcome.lowestRemb, (c.linkRate - kFollowerSoundRate) / 2) << c.why << ": not starved either";
    }
}

TEST(RembEstimator, UnderABottleneckTheEstimateHoldsSteady)
{
    // A sender's encoder takes a second or more to follow a new rate (the bench's agent does),
    // and may fall well below a lower rate for a while. An estimate that keeps growing past
    // the rate overuse came at drives the sender into the queue a second later, is cut, and
    // grows again: the video's rate swung from 60 % of its highest to it. And overuse while
    // the encoder falls back, taken as news of the path, cut the estimate to what arrived
    // then, forgot the capacity and grew 8 % a second past it. Once the bottleneck is known
    // the estimate stays under it.
    struct Case {
        double encoderLagSeconds;
        double undershoot; // what it makes for a second after a lower rate, of that rate
        int lowestPercentOfHighest;
        int lowestPercentOfPath;
    };
    const Case cases[] = {
        { 1.0, 1, 80, 75 },
        { 2.0, 1, 80, 75 },
        { 1.0, 0.7, 70, 66 },
    };
    constexpr uint64_t kLink = 250000;
    constexpr uint64_t kVideoPath = kLink - kFollowerSoundRate;
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "encoder lag " << c.encoderLagSeconds << " s, undershoot " << c.undershoot);
        RembEstimator estimator;
        const auto outcome = follow(estimator, kLink, 120.0, 20.0, c.encoderLagSeconds, c.undershoot);
        EXPECT_EQ(outcome.queueDrops, 0);
        EXPECT_LE(outcome.highestRemb, kVideoPath * 105 / 100) << "never far past the bottleneck";
        EXPECT_GE(outcome.lowestRemb, outcome.highestRemb * c.lowestPercentOfHighest / 100);
        EXPECT_GE(outcome.lowestRemb, kVideoPath * c.lowestPercentOfPath / 100) << "close to what the path carries";
    }
}
