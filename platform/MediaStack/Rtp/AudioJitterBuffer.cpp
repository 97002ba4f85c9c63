/*
 * Holds RTP audio packets by unwrapped sequence number and hands them out in order once the time
 * mapped from their RTP timestamp, plus a target delay, has come. insert() runs each packet past
 * the restart guard, the next expected number and duplicates, keeps the timestamp-to-arrival
 * anchor current, and drops the oldest packets past capacity. pop() passes over padding, works out
 * when the next slot is due, and reports how many packets were lost and how much padding went by.
 * Every due time derives from the one anchor pair.
 */
#include "MediaStack/Rtp/AudioJitterBuffer.h"

#include <algorithm>

namespace mediastack::rtp {

namespace {

// A packet this much later than its timestamp says means the far side's clock jumped:
// anchor the mapping on it instead.
constexpr auto kMaxLateness = std::chrono::seconds(1);

}

AudioJitterBuffer::AudioJitterBuffer()
    : AudioJitterBuffer(Config {})
{
}

AudioJitterBuffer::AudioJitterBuffer(Config config)
    : m_config(config)
{
    // A clock rate of zero or below becomes 1, so playoutTime never divides by zero; capacity is
    // at least 1.
    m_config.clockRate = std::max(m_config.clockRate, 1);
    m_config.capacity = std::max<size_t>(m_config.capacity, 1);
}

// Unlike clearHeld(), which a restart uses, this also forgets the restart guard.
void AudioJitterBuffer::reset()
{
    clearHeld();
    m_restartGuard.reset();
}

void AudioJitterBuffer::clearHeld()
{
    m_unwrapper.reset();
    m_packets.clear();
    m_nextExpected.reset();
    m_lastPlayed.reset();
    m_anchor.reset();
    m_paddingPassed = 0;
}

MediaTime AudioJitterBuffer::playoutTime(uint32_t timestamp) const
{
    // Signed 32-bit difference, so timestamps wrap: anchor 4294967000 and timestamp 296 give 592
    // ticks, which at 48000 Hz is 12333 µs. Needs m_anchor set, which holds whenever a packet with
    // payload is held.
    const auto ticks = static_cast<int32_t>(timestamp - m_anchor->first);
    const auto offset = std::chrono::microseconds(int64_t { ticks } * 1000000 / m_config.clockRate);
    return m_anchor->second + std::chrono::duration_cast<MediaDuration>(offset) + m_config.targetDelay;
}

bool AudioJitterBuffer::insert(const std::shared_ptr<const RTPPacket>& packet, MediaTime arrival, DropCounter& drops)
{
    if (!packet) {
        return false;
    }
    int64_t number = m_unwrapper.unwrap(packet->sequenceNumber);
    // Distance is measured from the next expected number, else from the lowest held number, else
    // taken as 0.
    const std::optional<int64_t> reference = m_nextExpected ? m_nextExpected
        : m_packets.empty()                                 ? std::nullopt
                                                            : std::optional<int64_t>(m_packets.begin()->first);
    const int64_t distance = reference ? number - *reference : 0;
    switch (m_restartGuard.judge(number, distance, packet->sequenceNumber, packet->timestamp, m_config.restartDistance)) {
    case StreamRestartGuard::Verdict::Continue:
        break;
    case StreamRestartGuard::Verdict::Drop:
        drops.add(DropReason::TooLate);
        return false;
    case StreamRestartGuard::Verdict::Restart:
        clearHeld();
        // clearHeld() reset the unwrapper, so the number is unwrapped again from a fresh start.
        number = m_unwrapper.unwrap(packet->sequenceNumber);
        break;
    }
    if (m_nextExpected && number < *m_nextExpected) {
        drops.add(DropReason::TooLate);
        return false;
    }
    if (m_packets.count(number)) {
        drops.add(DropReason::Duplicate);
        return false;
    }

    if (packet->payload.empty()) {
        // Padding carries no media time: the mapping stays as the sound set it.
    } else if (!m_anchor) {
        m_anchor = std::make_pair(packet->timestamp, arrival);
    } else {
        const MediaTime expected = playoutTime(packet->timestamp) - m_config.targetDelay;
        // The anchor moves to this packet when it arrives earlier than the mapping predicts, or
        // more than 1 s after it. Example: anchor at timestamp 0 arriving at 10.000 s, 48 kHz,
        // timestamp 4800 expected at 10.100 s: arriving at 10.090 s or at 11.2 s re-anchors.
        if (arrival < expected || arrival - expected > kMaxLateness) {
            m_anchor = std::make_pair(packet->timestamp, arrival);
        }
    }

    m_packets.emplace(number, packet);
    while (m_packets.size() > m_config.capacity) {
        drops.add(DropReason::BufferFull);
        // Moving the next expected number past the dropped packet makes a late copy of it count as
        // too late.
        m_nextExpected = m_packets.begin()->first + 1;
        m_packets.erase(m_packets.begin());
    }
    return true;
}

std::optional<AudioJitterBuffer::Slot> AudioJitterBuffer::pop(MediaTime now)
{
    const auto isPadding = [](const auto& held) { return held.second->payload.empty(); };
    // Padding in order is passed over at once: nothing before it is missing.
    while (!m_packets.empty() && isPadding(*m_packets.begin()) && (!m_nextExpected || m_packets.begin()->first == *m_nextExpected)) {
        m_nextExpected = m_packets.begin()->first + 1;
        m_paddingPassed++;
        m_packets.erase(m_packets.begin());
    }
    // Padding behind a gap goes with the next packet of sound, when the gap's slot is due.
    const auto held = std::find_if_not(m_packets.begin(), m_packets.end(), isPadding);
    if (held == m_packets.end()) {
        return std::nullopt;
    }
    const auto padding = std::distance(m_packets.begin(), held);
    const auto& [number, packet] = *held;
    const MediaTime due = playoutTime(packet->timestamp);
    // The gap before this packet, less the padding held in it. Example: next expected 10, padding
    // 11 held, sound 12: lost = 12 - 10 - 1 = 1.
    const int64_t lost = m_nextExpected ? number - *m_nextExpected - padding : 0;
    MediaTime slotDue = due;
    if (lost > 0 && m_lastPlayed && number > m_lastPlayed->first) {
        // When the first missing packet would have played: between the last one played and
        // this one, in proportion to the sequence numbers.
        slotDue = m_lastPlayed->second + (due - m_lastPlayed->second) / (number - m_lastPlayed->first);
    }
    if (now < slotDue) {
        return std::nullopt;
    }
    // Padding passed over earlier and padding handed out with this packet are reported together,
    // then the count starts again.
    Slot slot { packet, static_cast<uint32_t>(std::clamp<int64_t>(lost, 0, UINT32_MAX)), m_paddingPassed + static_cast<uint32_t>(padding) };
    m_paddingPassed = 0;
    m_nextExpected = number + 1;
    m_lastPlayed = std::make_pair(number, due);
    m_restartGuard.handedOut(packet->sequenceNumber, packet->timestamp);
    // Removes the padding in front of the packet along with the packet itself.
    m_packets.erase(m_packets.begin(), std::next(held));
    return slot;
}

}
