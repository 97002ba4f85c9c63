/*
 * Tracks the gaps in one source's unwrapped sequence numbers as a map from number to its retry
 * count and last request time. packetReceived adds gaps and erases numbers that arrive late; due
 * walks the map in order, hands out the numbers whose retry gap has passed and drops those that
 * have had every retry; giveUpBefore and the age limit trim its front. Overflowing the map clears
 * it and raises a key frame request, which takeKeyFrameRequest reads once.
 */
#include "MediaStack/Rtp/NackGenerator.h"

#include <algorithm>
#include <utility>

namespace mediastack::rtp {

NackGenerator::NackGenerator()
    : NackGenerator(Config {})
{
}

NackGenerator::NackGenerator(Config config)
    : m_config(config)
{
}

void NackGenerator::packetReceived(uint16_t sequenceNumber)
{
    const int64_t number = m_unwrapper.unwrap(sequenceNumber);
    if (!m_newest) {
        m_newest = number;
        return;
    }
    if (number <= *m_newest) {
        m_missing.erase(number); // late or retransmitted
        return;
    }
    // For example, newest 10 and number 14 give a gap of 3, so 11, 12 and 13 become missing.
    const int64_t gap = number - *m_newest - 1;
    if (gap > 0) {
        // The list is cleared whole, whether one gap is too wide or it would push the list past
        // maxMissing.
        if (gap > static_cast<int64_t>(m_config.maxMissing) || m_missing.size() + gap > m_config.maxMissing) {
            m_missing.clear();
            m_keyFrameRequested = true;
        } else {
            for (int64_t n = *m_newest + 1; n < number; ++n) {
                m_missing.emplace(n, Missing {});
            }
        }
    }
    m_newest = number;
    forgetOlderThan(number - m_config.maxAge);
}

void NackGenerator::forgetOlderThan(int64_t oldest)
{
    m_missing.erase(m_missing.begin(), m_missing.lower_bound(oldest));
}

std::vector<uint16_t> NackGenerator::due(MediaTime now, std::optional<MediaDuration> roundTripTime)
{
    const MediaDuration roundTrip = roundTripTime.value_or(m_config.defaultRoundTrip);
    // For example, a round trip of 80 ms gives 90 ms, while 16 ms gives 18 ms, which the 20 ms
    // minimum raises to 20.
    const MediaDuration gap = std::max(roundTrip + roundTrip / 8, m_config.minRetryGap);
    std::vector<uint16_t> out;
    for (auto it = m_missing.begin(); it != m_missing.end();) {
        auto& entry = it->second;
        if (entry.lastAsked && now - *entry.lastAsked < gap) {
            ++it;
            continue;
        }
        // An entry goes only when it is due once more after its last retry, so the last request
        // still waits a full gap.
        if (entry.retries >= m_config.maxRetries) {
            it = m_missing.erase(it);
            continue;
        }
        entry.retries++;
        entry.lastAsked = now;
        out.push_back(static_cast<uint16_t>(it->first));
        ++it;
    }
    return out;
}

void NackGenerator::giveUpBefore(uint16_t sequenceNumber)
{
    if (!m_newest) {
        return;
    }
    // The 16-bit difference read as signed places the number within 32767 of newest; for example,
    // newest 65540 (wire 4) and 65530 give -10, so numbers below 65530 are forgotten.
    const auto delta = static_cast<int16_t>(static_cast<uint16_t>(sequenceNumber - static_cast<uint16_t>(*m_newest)));
    forgetOlderThan(*m_newest + delta);
}

bool NackGenerator::takeKeyFrameRequest()
{
    return std::exchange(m_keyFrameRequested, false);
}

}
