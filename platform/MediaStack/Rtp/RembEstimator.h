#pragma once
// The receiver's estimate of the bandwidth the path from the far side carries, told to the
// sender in REMB feedback. Delay-based, as browsers' receive-side estimators are: packets are
// grouped by their abs-send-time (a group is what left within 5 ms), and for each group the
// growth of the path's delay (arrival gap minus send gap) is accumulated, smoothed, and its
// trend over the last groups fitted as a line. A rising trend is a queue filling up
// (overuse): the estimate drops to 85 % of what arrives. Otherwise it grows by 8 % a second,
// never beyond one and a half times what arrives. The estimate is sent once a second, and at
// once (at most every 200 ms) when it dropped by more than 3 %.
// A full drop-tail queue shows no rising trend: its delay stands still at the top while the
// tail drops what does not fit. So a delay standing well above the lowest one of the last
// 30 s together with loss in the same half second (from the sources' sequence numbers) is
// overuse too. Neither alone is: a route change raises the delay without loss, a lossy radio
// loses without a queue.
// Holds a bounded amount: 50 buckets of incoming bytes, 20 delay samples, 30 delay floors and
// 4 sources.
// Not thread-safe: the session's media thread owns it; time is passed in.
#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>

#include "MediaStack/Rtp/MediaTime.h"

namespace mediastack::rtp {

class RembEstimator {
public:
    struct Config {
        uint64_t minBitrate = 30000;
        uint64_t maxBitrate = 2500000;
        // Until the path shows a queue; a sender that sends less is not held back by it.
        uint64_t startBitrate = 1000000;
    };
    enum class Usage { Normal, Over, Under };

    RembEstimator();
    explicit RembEstimator(Config config);

    // A packet of the far side arrived, `bytes` long, with the send time it carried if any,
    // and its source and sequence number when it is RTP (the loss the path shows).
    void packetReceived(MediaTime arrival, std::optional<uint32_t> absSendTime, size_t bytes, uint32_t ssrc = 0,
                        std::optional<uint16_t> sequenceNumber = std::nullopt);
    // The estimate to send now in a REMB, when one is due.
    std::optional<uint64_t> rembDue(MediaTime now);

    uint64_t estimate() const { return m_estimate; }
    // What arrived over the last half second, in bit/s.
    uint64_t incomingBitrate(MediaTime now) const;
    Usage usage() const { return m_usage; }
    // The share of the sources' packets lost in the last whole half second, 0 to 1.
    double recentLoss() const { return m_recentLoss; }

private:
    struct Group {
        uint32_t firstSendTime = 0;
        uint32_t lastSendTime = 0;
        MediaTime lastArrival;
    };
    struct Source {
        uint32_t ssrc = 0;
        uint16_t last = 0;
        int64_t highest = 0; // unwrapped
        int64_t highestAtIntervalStart = 0;
        uint64_t received = 0;
    };
    void groupCompleted(const Group& previous, const Group& current);
    void updateEstimate(MediaTime now);
    void sequenceReceived(MediaTime arrival, uint32_t ssrc, uint16_t sequenceNumber);
    // How far the smoothed delay stands above the lowest of the last 30 s, in ms.
    double standingDelayMs(double arrivalMs);

    Config m_config;
    // Bytes per 10 ms bucket over the last 500 ms.
    std::deque<std::pair<MediaTime, size_t>> m_buckets;
    std::optional<Group> m_previousGroup;
    std::optional<Group> m_group;
    double m_accumulatedDelayMs = 0;
    double m_smoothedDelayMs = 0;
    std::deque<std::pair<double, double>> m_samples; // arrival ms, smoothed delay ms
    std::optional<MediaTime> m_firstArrival;
    int m_overuseCount = 0;
    Usage m_usage = Usage::Normal;
    std::deque<std::pair<int64_t, double>> m_delayFloors; // second of arrival, lowest delay in it
    std::deque<Source> m_sources;
    std::optional<MediaTime> m_lossIntervalStart;
    double m_recentLoss = 0;

    uint64_t m_estimate;
    std::optional<MediaTime> m_lastUpdate;
    std::optional<MediaTime> m_lastSent;
    uint64_t m_lastSentEstimate = 0;
};

}
