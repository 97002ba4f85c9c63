#include "MediaStack/Rtp/RembEstimator.h"

#include <algorithm>
#include <cmath>

#include "MediaStack/Rtp/AbsSendTime.h"

namespace mediastack::rtp {

namespace {

constexpr auto kBucket = std::chrono::milliseconds(10);
constexpr auto kRateWindow = std::chrono::milliseconds(500);
constexpr auto kGroupSpan = std::chrono::milliseconds(5);
constexpr size_t kTrendSamples = 20;
constexpr double kSmoothing = 0.9;
constexpr double kTrendGain = 4.0;
// The trend is scaled by the number of groups seen, up to this many.
constexpr size_t kTrendScale = 60;
// The threshold the scaled trend is weighed against: its bounds, how fast it follows a trend
// under it and over it (per ms), and how far above it a trend is a spike it does not follow.
constexpr double kMinThresholdMs = 6;
constexpr double kMaxThresholdMs = 600;
constexpr double kThresholdFalls = 0.039;
constexpr double kThresholdRises = 0.0087;
constexpr double kThresholdSpikeMs = 15;
// A trend over the threshold for this long (of send time) and two groups is overuse.
constexpr double kOverusingMs = 10;
constexpr double kDecrease = 0.85;
// A delay standing this far above the floor, with this much loss, is a full queue.
constexpr double kStandingQueueMs = 40;
constexpr double kQueueLoss = 0.02;
// Near a known capacity, a delay standing this far above the floor is a queue the path keeps:
// the estimate does not grow on it.
constexpr double kKeptQueueMs = 30;
constexpr auto kLossInterval = std::chrono::milliseconds(500);
constexpr size_t kDelayFloors = 30; // seconds
constexpr size_t kSources = 4;
constexpr auto kRembInterval = std::chrono::seconds(1);
constexpr auto kUrgentRembGap = std::chrono::milliseconds(200);
// Near a known capacity the estimate grows to this share of it and holds there; after holding
// this long without overuse it creeps on by this share of itself a second, to find a path
// that grew.
constexpr double kSteadyShare = 0.85;
constexpr auto kProbeAfter = std::chrono::seconds(10);
constexpr double kProbeGrowth = 0.01;
// How long after a cut the sender may still be following it.
constexpr auto kSenderFollows = std::chrono::seconds(3);
constexpr auto kMinCutGap = std::chrono::milliseconds(10);
constexpr auto kMaxCutGap = std::chrono::milliseconds(200);

double millis(MediaDuration d) { return std::chrono::duration<double, std::milli>(d).count(); }

}

RembEstimator::RembEstimator()
    : RembEstimator(Config {})
{
}

RembEstimator::RembEstimator(Config config)
    : m_config(config)
    , m_estimate(std::clamp(config.startBitrate, config.minBitrate, config.maxBitrate))
{
}

uint64_t RembEstimator::incomingBitrate(MediaTime now) const
{
    size_t bytes = 0;
    for (const auto& [at, count] : m_buckets)
        if (now - at < kRateWindow)
            bytes += count;
    return static_cast<uint64_t>(bytes) * 8 * 1000 / std::chrono::duration_cast<std::chrono::milliseconds>(kRateWindow).count();
}

void RembEstimator::sequenceReceived(MediaTime arrival, uint32_t ssrc, uint16_t sequenceNumber)
{
    auto source = std::find_if(m_sources.begin(), m_sources.end(), [&](const Source& s) { return s.ssrc == ssrc; });
    if (source == m_sources.end()) {
        if (m_sources.size() >= kSources)
            m_sources.pop_front();
        m_sources.push_back(Source { ssrc, sequenceNumber, sequenceNumber, sequenceNumber - 1, 0 });
        source = std::prev(m_sources.end());
    } else {
        const auto step = static_cast<int16_t>(static_cast<uint16_t>(sequenceNumber - source->last));
        if (step > 0) {
            source->highest += step;
            source->last = sequenceNumber;
        }
    }
    source->received++;
    if (!m_lossIntervalStart)
        m_lossIntervalStart = arrival;
    if (arrival - *m_lossIntervalStart < kLossInterval)
        return;
    int64_t expected = 0;
    uint64_t received = 0;
    for (auto& s : m_sources) {
        expected += s.highest - s.highestAtIntervalStart;
        received += s.received;
        s.highestAtIntervalStart = s.highest;
        s.received = 0;
    }
    // Resent and reordered packets may make more arrive than were expected.
    m_recentLoss = expected > 0 ? std::max(0.0, 1.0 - static_cast<double>(received) / static_cast<double>(expected)) : 0.0;
    m_lossIntervalStart = arrival;
}

double RembEstimator::standingDelayMs(double arrivalMs)
{
    const auto second = static_cast<int64_t>(arrivalMs / 1000);
    if (m_delayFloors.empty() || m_delayFloors.back().first != second)
        m_delayFloors.emplace_back(second, m_smoothedDelayMs);
    m_delayFloors.back().second = std::min(m_delayFloors.back().second, m_smoothedDelayMs);
    while (m_delayFloors.size() > kDelayFloors || second - m_delayFloors.front().first >= static_cast<int64_t>(kDelayFloors))
        m_delayFloors.pop_front();
    double floor = m_smoothedDelayMs;
    for (const auto& [at, lowest] : m_delayFloors)
        floor = std::min(floor, lowest);
    return m_smoothedDelayMs - floor;
}

void RembEstimator::packetReceived(MediaTime arrival, std::optional<uint32_t> absSendTime, size_t bytes, uint32_t ssrc,
                                   std::optional<uint16_t> sequenceNumber)
{
    if (!m_firstArrival)
        m_firstArrival = arrival;
    if (sequenceNumber)
        sequenceReceived(arrival, ssrc, *sequenceNumber);
    if (m_buckets.empty() || arrival - m_buckets.back().first >= kBucket)
        m_buckets.emplace_back(arrival, 0);
    m_buckets.back().second += bytes;
    while (!m_buckets.empty() && (arrival - m_buckets.front().first >= kRateWindow || m_buckets.size() > 50))
        m_buckets.pop_front();

    if (absSendTime) {
        const uint32_t sent = *absSendTime & 0xFFFFFF;
        if (!m_group) {
            m_group = Group { sent, sent, arrival };
        } else if (AbsSendTime::between(m_group->firstSendTime, sent) < MediaDuration::zero()) {
            // Reordered or resent: it says nothing about the queue now.
        } else if (AbsSendTime::between(m_group->firstSendTime, sent) <= kGroupSpan) {
            m_group->lastSendTime = sent;
            m_group->lastArrival = std::max(m_group->lastArrival, arrival);
        } else {
            if (m_previousGroup)
                groupCompleted(*m_previousGroup, *m_group);
            m_previousGroup = m_group;
            m_group = Group { sent, sent, arrival };
        }
    }
    updateEstimate(arrival);
}

void RembEstimator::groupCompleted(const Group& previous, const Group& current)
{
    const double sendGap = millis(AbsSendTime::between(previous.lastSendTime, current.lastSendTime));
    const double arrivalGap = millis(current.lastArrival - previous.lastArrival);
    // A send gap of seconds is a pause or a clock jump, not a measure of the queue.
    if (sendGap < 0 || sendGap > 2000)
        return;
    m_accumulatedDelayMs += arrivalGap - sendGap;
    m_smoothedDelayMs = kSmoothing * m_smoothedDelayMs + (1 - kSmoothing) * m_accumulatedDelayMs;
    const double arrivalMs = millis(current.lastArrival - *m_firstArrival);
    m_samples.emplace_back(arrivalMs, m_smoothedDelayMs);
    if (m_samples.size() > kTrendSamples)
        m_samples.pop_front();
    m_deltas = std::min(m_deltas + 1, kTrendScale);
    m_standingDelayMs = standingDelayMs(arrivalMs);
    if (m_standingDelayMs >= kStandingQueueMs && m_recentLoss >= kQueueLoss) {
        // A full queue: cut now, and once per half second of loss seen.
        m_usage = Usage::Over;
        m_queueOverflows = true;
        m_recentLoss = 0;
        return;
    }
    if (m_samples.size() < kTrendSamples)
        return;

    // Least-squares slope of the smoothed delay over arrival time.
    double meanX = 0, meanY = 0;
    for (const auto& [x, y] : m_samples) {
        meanX += x;
        meanY += y;
    }
    meanX /= static_cast<double>(m_samples.size());
    meanY /= static_cast<double>(m_samples.size());
    double numerator = 0, denominator = 0;
    for (const auto& [x, y] : m_samples) {
        numerator += (x - meanX) * (y - meanY);
        denominator += (x - meanX) * (x - meanX);
    }
    detect(denominator > 0 ? numerator / denominator : 0, sendGap, arrivalMs);
}

void RembEstimator::detect(double slope, double sendGapMs, double arrivalMs)
{
    const double trend = slope * static_cast<double>(m_deltas) * kTrendGain;
    if (trend > m_threshold) {
        // Over for a while and more than one group, and not already falling back.
        m_overusingMs = m_overusingMs < 0 ? sendGapMs / 2 : m_overusingMs + sendGapMs;
        if (++m_overuseCount > 1 && m_overusingMs > kOverusingMs && slope >= m_previousSlope) {
            m_overusingMs = 0;
            m_overuseCount = 0;
            m_usage = Usage::Over;
        }
    } else {
        m_overusingMs = -1;
        m_overuseCount = 0;
        m_usage = trend < -m_threshold ? Usage::Under : Usage::Normal;
    }
    m_previousSlope = slope;

    const double size = std::abs(trend);
    const double sinceLast = m_lastThresholdUpdateMs ? std::min(arrivalMs - *m_lastThresholdUpdateMs, 100.0) : 0.0;
    m_lastThresholdUpdateMs = arrivalMs;
    if (size > m_threshold + kThresholdSpikeMs)
        return;
    const double pace = size < m_threshold ? kThresholdFalls : kThresholdRises;
    m_threshold = std::clamp(m_threshold + pace * (size - m_threshold) * std::max(sinceLast, 0.0), kMinThresholdMs, kMaxThresholdMs);
}

void RembEstimator::Capacity::overuseAt(double kbits)
{
    constexpr double kWeight = 0.05;
    average = average ? (1 - kWeight) * *average + kWeight * kbits : kbits;
    const double error = *average - kbits;
    variance = std::clamp((1 - kWeight) * variance + kWeight * error * error / std::max(*average, 1.0), 0.4, 2.5);
}

double RembEstimator::steadyRate() const { return m_capacity.average ? kSteadyShare * *m_capacity.average * 1000 : 0; }

double RembEstimator::nearCapacityGrowth() const
{
    // One packet of a picture (at 30 a second, packets of up to 1200 bytes) per response
    // time: a round trip and 100 ms.
    const double responseSeconds = (m_roundTrip ? millis(*m_roundTrip) : 200.0) / 1000 + 0.1;
    const double pictureBits = static_cast<double>(m_estimate) / 30;
    const double packetBits = pictureBits / std::ceil(pictureBits / (1200 * 8));
    return std::max(4000.0, packetBits / responseSeconds);
}

void RembEstimator::updateEstimate(MediaTime now)
{
    const auto elapsed = m_lastUpdate ? now - *m_lastUpdate : MediaDuration::zero();
    m_lastUpdate = now;
    const uint64_t incoming = incomingBitrate(now);
    const double incomingKbits = static_cast<double>(incoming) / 1000;
    switch (m_usage) {
    case Usage::Over:
        // Cut once per round trip at most (bounded to 200 ms): the sender needs that long to
        // follow. In between, hold.
        m_rate = !m_lastCut || now - *m_lastCut >= std::clamp<MediaDuration>(m_roundTrip.value_or(kMaxCutGap), kMinCutGap, kMaxCutGap)
            ? Rate::Decrease
            : Rate::Hold;
        break;
    case Usage::Under:
        m_rate = Rate::Hold; // the queue drains
        break;
    case Usage::Normal:
        if (m_rate == Rate::Hold)
            m_rate = Rate::Increase;
        break;
    }
    switch (m_rate) {
    case Rate::Hold:
        break;
    case Rate::Decrease:
        if (incoming > 0) {
            // A creep past the steady rate that met overuse goes back to that rate, the
            // capacity holding. Overuse within a while after a cut, the queue not overflowing,
            // is the sender still following that cut (its encoder may fall well below the new
            // rate for a second): what arrives then is no measure of the path, and the
            // estimate goes no lower than the steady rate. Other overuse is cut as above.
            const bool probing = m_capacity.average && static_cast<double>(m_estimate) > steadyRate();
            const bool followingCut = m_capacity.average && m_lastCut && now - *m_lastCut < kSenderFollows && !m_queueOverflows;
            if (probing || followingCut) {
                m_estimate = std::min(m_estimate, static_cast<uint64_t>(std::max(steadyRate(), probing ? 0 : kDecrease * static_cast<double>(incoming))));
            } else {
                if (m_capacity.below(incomingKbits))
                    m_capacity = {};
                m_capacity.overuseAt(incomingKbits);
                m_estimate = std::min(m_estimate, static_cast<uint64_t>(kDecrease * static_cast<double>(incoming)));
            }
        }
        m_queueOverflows = false;
        m_lastCut = now;
        m_steadySince.reset();
        m_rate = Rate::Hold;
        break;
    case Rate::Increase: {
        if (m_capacity.above(incomingKbits)) {
            m_capacity = {}; // the path carries more than it did
            m_steadySince.reset();
        }
        if (m_capacity.average && m_standingDelayMs >= kKeptQueueMs)
            break;
        const double seconds = std::min(std::chrono::duration<double>(elapsed).count(), 1.0);
        const double estimate = static_cast<double>(m_estimate);
        double grown = estimate * std::pow(1.08, seconds);
        if (m_capacity.average) {
            // Up to the steady rate, then hold; a sender's encoder follows a new rate only over
            // a second or more, so growing on past the capacity would overshoot it by that
            // much before the queue showed. Past the hold, a slow creep.
            const double steady = std::floor(steadyRate());
            if (estimate < steady) {
                grown = std::min(estimate + nearCapacityGrowth() * seconds, steady);
            } else {
                if (!m_steadySince)
                    m_steadySince = now;
                grown = now - *m_steadySince >= kProbeAfter ? estimate * (1 + kProbeGrowth * seconds) : estimate;
            }
        }
        const double ceiling = 1.5 * static_cast<double>(incoming) + 10000;
        if (grown <= ceiling || estimate < ceiling)
            m_estimate = static_cast<uint64_t>(std::min(grown, std::max(ceiling, estimate)));
        break;
    }
    }
    m_estimate = std::clamp(m_estimate, m_config.minBitrate, m_config.maxBitrate);
}

std::optional<uint64_t> RembEstimator::rembDue(MediaTime now)
{
    if (!m_firstArrival)
        return std::nullopt;
    const bool periodic = !m_lastSent || now - *m_lastSent >= kRembInterval;
    const bool dropped = m_lastSentEstimate > 0 && m_estimate * 100 < m_lastSentEstimate * 97 && now - *m_lastSent >= kUrgentRembGap;
    if (!periodic && !dropped)
        return std::nullopt;
    m_lastSent = now;
    m_lastSentEstimate = m_estimate;
    return m_estimate;
}

}
