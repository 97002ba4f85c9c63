#pragma once
// The receiver's estimate of the bandwidth the path from the far side carries, told to the
// sender in REMB feedback. Delay-based, as browsers' receive-side estimators are: packets are
// grouped by their abs-send-time (a group is what left within 5 ms), and for each group the
// growth of the path's delay (arrival gap minus send gap) is accumulated, smoothed, and its
// trend over the last groups fitted as a line. The trend is weighed against a threshold that
// adapts to it (it falls quickly while the trend stays under it and rises slowly above it), so
// a link's ordinary jitter is not taken for a queue while a queue that grows slowly still is.
// A trend over the threshold that lasts and does not fall is a queue filling up (overuse).
// The rate follows as browsers' do. Overuse cuts the estimate to 85 % of what arrives and
// notes that rate as the path's capacity (an average of the rates overuse came at, with its
// spread). Then the estimate holds until the queue has drained (the delay no longer falls)
// and grows again: by 8 % a second while no capacity is known, but near a known one by about
// one packet per round trip and 100 ms up to 85 % of the capacity, and not while a delay
// stands 30 ms above the floor. There it holds: a sender's encoder follows a new rate only
// over a second or more, so an estimate that grew on past the bottleneck would drive the
// sender a second's growth past it before the queue showed, be cut, and grow again, a rate
// swinging by half. After 10 s held without overuse it creeps on by 1 % a second, to find a
// path that grew; overuse met by that creep sends it back to the steady rate. Overuse within
// 3 s of a cut, the queue not overflowing, is the sender still following the cut (an encoder
// may fall well below a new rate for a second): what arrives then is no measure of the path,
// the capacity is kept and the estimate goes no lower than the steady rate. Other overuse is
// cut as above. What arrives above the capacity shows the path grew: it is forgotten. The
// estimate never grows past one and a half times what arrives. It is sent once a second, and
// at once (at most every 200 ms) when it dropped by more than 3 %.
// A full drop-tail queue shows no rising trend: its delay stands still at the top while the
// tail drops what does not fit. So a delay standing well above the lowest one of the last
// 30 s together with loss in the same half second (from the sources' sequence numbers) is
// overuse too. Neither alone is: a route change raises the delay without loss, a lossy radio
// loses without a queue.
// Holds a bounded amount: 50 buckets of incoming bytes, 20 delay samples, 30 delay floors and
// 4 sources.
// Not thread-safe: the session's media thread owns it; time is passed in.
#include <cmath>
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
    // The round trip the session measured, for how fast the estimate may grow near the capacity.
    void setRoundTripTime(MediaDuration roundTrip) { m_roundTrip = roundTrip; }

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
    enum class Rate { Hold, Increase, Decrease };
    // The rates overuse came at: their running average and spread, in kbit/s.
    struct Capacity {
        std::optional<double> average;
        double variance = 0.4; // normalised by the average
        double spread() const { return average ? std::sqrt(variance * *average) : 0; }
        bool above(double kbits) const { return average && kbits > *average + 3 * spread(); }
        bool below(double kbits) const { return average && kbits < *average - 3 * spread(); }
        void overuseAt(double kbits);
    };

    void groupCompleted(const Group& previous, const Group& current);
    void detect(double trend, double sendGapMs, double arrivalMs);
    void updateEstimate(MediaTime now);
    // Bit/s a second the estimate grows by near the capacity.
    double nearCapacityGrowth() const;
    // The rate the estimate holds at near a known capacity, in bit/s.
    double steadyRate() const;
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
    size_t m_deltas = 0;
    double m_threshold = 12.5;
    std::optional<double> m_lastThresholdUpdateMs;
    double m_previousSlope = 0;
    double m_overusingMs = -1;
    int m_overuseCount = 0;
    Usage m_usage = Usage::Normal;
    Rate m_rate = Rate::Increase;
    Capacity m_capacity;
    std::optional<MediaDuration> m_roundTrip;
    std::deque<std::pair<int64_t, double>> m_delayFloors; // second of arrival, lowest delay in it
    double m_standingDelayMs = 0;
    std::deque<Source> m_sources;
    std::optional<MediaTime> m_lossIntervalStart;
    double m_recentLoss = 0;

    uint64_t m_estimate;
    std::optional<MediaTime> m_lastUpdate;
    std::optional<MediaTime> m_lastCut;
    // Since when the estimate holds at the steady rate.
    std::optional<MediaTime> m_steadySince;
    // Whether the queue overflowed since the last cut.
    bool m_queueOverflows = false;
    std::optional<MediaTime> m_lastSent;
    uint64_t m_lastSentEstimate = 0;
};

}
