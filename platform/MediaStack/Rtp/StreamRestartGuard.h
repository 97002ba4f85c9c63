#pragma once
// Tells a far side restarting its stream (new random sequence numbers and timestamps) from a
// stray, replayed or forged packet far from where a receive buffer stands. A jump of the
// sequence numbers beyond the buffer's restart distance, either way, starts over only when
// the packet carries newer media than the last handed out (a restart with a fresh timestamp)
// or the packet after it follows on from it; otherwise it is dropped as late, so the same
// packets are never handed out twice and older media never plays again. The last packet handed
// out stays the mark across restarts until the new stream hands one out: a packet at or just
// behind it (within the restart distance) is late whatever the buffer holds meanwhile, so that
// a chain of restarts never plays a packet just behind what already played.
// Not thread-safe: one per receive buffer.
#include <cstdint>
#include <optional>
#include <utility>

namespace mediastack::rtp {

class StreamRestartGuard {
public:
    enum class Verdict { Continue, Restart, Drop };

    // `distance` is the packet's number minus the one the buffer expects (unwrapped);
    // `sequenceNumber` is its number as it came.
    Verdict judge(int64_t number, int64_t distance, uint16_t sequenceNumber, uint32_t timestamp, int64_t restartDistance)
    {
        if (m_lastHandedOut) {
            // At or just behind what was handed out: late, whatever the buffer holds since (a
            // restart held but not handed out yet expects nothing of its own).
            const int behind = static_cast<int16_t>(static_cast<uint16_t>(m_lastHandedOut->first - sequenceNumber));
            if (behind >= 0 && behind <= restartDistance) {
                return Verdict::Drop;
            }
        }
        if (distance <= restartDistance && distance >= -restartDistance) {
            m_candidate.reset();
            return Verdict::Continue;
        }
        const bool newer = !m_lastHandedOut || static_cast<int32_t>(timestamp - m_lastHandedOut->second) > 0;
        const bool followsOn = m_candidate && number == *m_candidate + 1;
        if (newer || followsOn) {
            // The last media handed out stays the mark: media held but not yet handed out
            // when the restart came must not let an older packet through after it.
            m_candidate.reset();
            return Verdict::Restart;
        }
        m_candidate = number;
        return Verdict::Drop;
    }
    void handedOut(uint16_t sequenceNumber, uint32_t timestamp) { m_lastHandedOut = std::make_pair(sequenceNumber, timestamp); }
    // For a new source: nothing of the old one counts any more.
    void reset()
    {
        m_lastHandedOut.reset();
        m_candidate.reset();
    }

private:
    // Sequence number and timestamp of the last packet handed out.
    std::optional<std::pair<uint16_t, uint32_t>> m_lastHandedOut;
    std::optional<int64_t> m_candidate;
};

}
