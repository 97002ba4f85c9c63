#pragma once
// One direction of a bad network between the two ends of a MediaCall, on the media thread's
// clock: it takes every datagram the sending pipe end sends and delivers it (or not) to the
// other end later, after a seeded random loss, a rate cap with a drop-tail queue, a fixed
// delay and a timed outage (counted from the first datagram). The same seed and the same
// traffic lose the same datagrams.
// Media thread: the pipe end's filter runs there; attach() and the destructor (which takes
// the filter away again) from the test's thread.
#include <algorithm>
#include <cstdint>
#include <memory>
#include <optional>
#include <random>
#include <span>
#include <utility>
#include <vector>

#include "MediaCall.h"

namespace media::test {

struct Impairment {
    double loss = 0; // probability per datagram
    double delay = 0.020; // seconds, one way
    double rate = 0; // bit/s; 0: not capped
    double queue = 0.25; // seconds of data the capped link holds before it drops
};

class ImpairedLink {
public:
    ImpairedLink(Impairment impairment, std::optional<std::pair<double, double>> outage, uint32_t seed)
        : m_impairment(impairment), m_outage(outage), m_random(seed)
    {
    }

    ~ImpairedLink()
    {
        if (m_thread)
            m_thread->invoke([this] {
                if (auto from = m_from.lock())
                    from->lose = nullptr;
            });
    }
    ImpairedLink(const ImpairedLink&) = delete;
    ImpairedLink& operator=(const ImpairedLink&) = delete;

    // What `from` sends goes through this link to `to`, until the link goes.
    void attach(MediaCall& call, const std::shared_ptr<PipeEnd>& from, const std::shared_ptr<PipeEnd>& to)
    {
        std::weak_ptr<PipeEnd> peer = to;
        auto thread = call.thread;
        m_thread = thread;
        m_from = from;
        call.onThread([this, thread, peer, from] {
            from->lose = [this, thread, peer](std::span<const uint8_t> datagram) {
                const double now = thread->now();
                if (!m_start)
                    m_start = now;
                const double t = now - *m_start;
                if (m_outage && t >= m_outage->first && t < m_outage->second)
                    return true;
                if (std::uniform_real_distribution<double>(0, 1)(m_random) < m_impairment.loss) {
                    ++lost;
                    return true;
                }
                double departure = now;
                if (m_impairment.rate > 0) {
                    departure = std::max(now, m_linkFree) + 8.0 * static_cast<double>(datagram.size() + 28) / m_impairment.rate;
                    if (departure - now > m_impairment.queue) {
                        ++queueDrops;
                        return true; // the bottleneck's queue is full: dropped at its tail
                    }
                    m_linkFree = departure;
                }
                thread->scheduleAfter(departure - now + m_impairment.delay, [peer, bytes = std::vector<uint8_t>(datagram.begin(), datagram.end())] {
                    if (auto end = peer.lock())
                        end->receive(bytes);
                });
                return true;
            };
        });
    }

    // Counts, read on the media thread or after a sync.
    int lost = 0;
    int queueDrops = 0;

private:
    std::shared_ptr<MediaThread> m_thread;
    std::weak_ptr<PipeEnd> m_from;
    Impairment m_impairment;
    std::optional<std::pair<double, double>> m_outage;
    std::mt19937 m_random;
    double m_linkFree = 0;
    std::optional<double> m_start;
};

} // namespace media::test
