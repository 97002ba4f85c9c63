// A bad network between two network namespaces, in user space (for kernels without netem):
// one TUN device in each namespace, and every IP packet read from one written to the other
// after loss, a rate cap with a drop-tail queue, a fixed delay and a timed total outage, set
// per direction. "up" is from the other namespace (the app's) to the one this runs in (the
// agent's), "down" the way back.
//
//   netns_forwarder --tun NAME --other-netns NAME [--seed N]
//                   [--up-loss PERCENT] [--up-delay MS] [--up-rate KBITS] [--up-queue MS]
//                   [--down-loss PERCENT] [--down-delay MS] [--down-rate KBITS] [--down-queue MS]
//                   [--outage-at S --outage-for S] [--stats FILE]
//
// Run in the agent's namespace (ip netns exec); the TUN device of that name must exist in both
// namespaces (ip tuntap add ... mode tun). The loss draws come from a generator seeded with
// --seed, one per direction, so a run is repeatable up to the timing of the traffic itself.
// The outage is counted from the first UDP datagram either way (the call's first ICE check),
// so it falls at the same point of every call. The rate cap serializes packets at the rate
// and drops a packet that would wait longer than the queue's length in time. SIGTERM or
// SIGINT stop it; the counts per direction are then written as JSON to --stats (or stdout).
#include <fcntl.h>
#include <linux/if.h>
#include <linux/if_tun.h>
#include <poll.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <fstream>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
using Seconds = std::chrono::duration<double>;

volatile std::sig_atomic_t g_stop = 0;

struct Impairment {
    double lossPercent = 0;
    double delayMs = 0;
    double rateKbits = 0; // 0: no cap
    double queueMs = 250;
};

struct Counts {
    uint64_t packets = 0;
    uint64_t bytes = 0;
    uint64_t lost = 0;
    uint64_t queueDrops = 0;
    uint64_t queueDropsAfter5s = 0; // of the call (counted as the outage is)
    uint64_t outageDrops = 0;
    uint64_t delivered = 0;
    uint64_t deliveredBytes = 0;
    double maxQueueMs = 0;
};

// Who a packet is, for its loss draw (see the top).
class PacketIdentity {
public:
    uint64_t of(const std::vector<uint8_t>& packet)
    {
        const size_t header = packet.size() >= 20 ? (packet[0] & 0x0F) * 4u : 0;
        if (header < 20 || packet.size() < header + 8 || (packet[0] >> 4) != 4 || packet[9] != 17)
            return counted(kOther);
        const uint8_t* udp = packet.data() + header + 8;
        const size_t length = packet.size() - header - 8;
        if (length == 0)
            return counted(kOther);
        if (udp[0] < 4)
            return counted(kStun);
        if (udp[0] >= 20 && udp[0] < 64)
            return counted(kDtls);
        if (length < 12 || (udp[0] >> 6) != 2)
            return counted(kOther);
        if (udp[1] >= 192 && udp[1] <= 223)
            return counted(kRtcp);
        const uint8_t payloadType = udp[1] & 0x7F;
        const uint32_t ssrc = uint32_t{udp[8]} << 24 | uint32_t{udp[9]} << 16 | uint32_t{udp[10]} << 8 | udp[11];
        const uint16_t number = static_cast<uint16_t>(udp[2] << 8 | udp[3]);
        const auto first = m_firstNumbers.try_emplace(ssrc, number).first->second;
        const uint16_t sinceFirst = static_cast<uint16_t>(number - first);
        const uint32_t copy = m_copies[uint64_t{ssrc} << 16 | number]++;
        return uint64_t{payloadType} << 56 | uint64_t{copy & 0xFFFF} << 32 | sinceFirst;
    }

private:
    enum Kind : uint64_t { kOther = 1, kStun, kDtls, kRtcp };
    uint64_t counted(Kind kind) { return kind << 60 | m_counts[kind]++; }

    std::unordered_map<uint32_t, uint16_t> m_firstNumbers; // per source
    std::unordered_map<uint64_t, uint32_t> m_copies; // per source and number
    std::array<uint64_t, 5> m_counts{};
};

// Spreads a key over all 64 bits (splitmix64's finaliser).
uint64_t mixed(uint64_t key)
{
    key += 0x9E3779B97F4A7C15ull;
    key = (key ^ (key >> 30)) * 0xBF58476D1CE4E5B9ull;
    key = (key ^ (key >> 27)) * 0x94D049BB133111EBull;
    return key ^ (key >> 31);
}

// A uniform draw in [0, 100) from a key.
double drawFor(uint64_t key) { return static_cast<double>(mixed(key) >> 11) * 0x1.0p-53 * 100; }

struct Direction {
    std::string name;
    Impairment impairment;
    int from = -1;
    int to = -1;
    uint64_t seed = 0;
    PacketIdentity identity;
    Clock::time_point lineFree; // when the capped line has sent everything queued
    std::deque<std::pair<Clock::time_point, std::vector<uint8_t>>> inFlight; // due time, packet
    Counts counts;
};

int openTun(const std::string& name)
{
    const int fd = ::open("/dev/net/tun", O_RDWR | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return -1;
    ifreq request {};
    request.ifr_flags = IFF_TUN | IFF_NO_PI;
    std::strncpy(request.ifr_name, name.c_str(), IFNAMSIZ - 1);
    if (::ioctl(fd, TUNSETIFF, &request) < 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

bool isUdp(const std::vector<uint8_t>& packet) { return packet.size() >= 20 && (packet[0] >> 4) == 4 && packet[9] == 17; }

std::string json(const Direction& d)
{
    char text[512];
    std::snprintf(text, sizeof text,
                  "{\"packets\": %llu, \"bytes\": %llu, \"lost\": %llu, \"queueDrops\": %llu, \"queueDropsAfter5s\": %llu, \"outageDrops\": %llu, "
                  "\"delivered\": %llu, \"deliveredBytes\": %llu, \"maxQueueMs\": %.1f}",
                  static_cast<unsigned long long>(d.counts.packets), static_cast<unsigned long long>(d.counts.bytes),
                  static_cast<unsigned long long>(d.counts.lost), static_cast<unsigned long long>(d.counts.queueDrops),
                  static_cast<unsigned long long>(d.counts.queueDropsAfter5s),
                  static_cast<unsigned long long>(d.counts.outageDrops), static_cast<unsigned long long>(d.counts.delivered),
                  static_cast<unsigned long long>(d.counts.deliveredBytes), d.counts.maxQueueMs);
    return text;
}

int usage()
{
    std::fprintf(stderr, "usage: netns_forwarder --tun NAME --other-netns NAME [--seed N] [--{up,down}-{loss,delay,rate,queue} V] "
                         "[--outage-at S --outage-for S] [--stats FILE]\n");
    return 2;
}

} // namespace

int main(int argc, char** argv)
{
    std::string tun, otherNetns, statsPath;
    uint64_t seed = 1;
    double outageAt = -1, outageFor = 0;
    Direction up, down;
    up.name = "up";
    down.name = "down";
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (i + 1 >= argc)
            return usage();
        const std::string value = argv[++i];
        const double number = std::atof(value.c_str());
        Direction* direction = arg.rfind("--up-", 0) == 0 ? &up : arg.rfind("--down-", 0) == 0 ? &down : nullptr;
        const std::string field = direction ? arg.substr(arg.find('-', 2) + 1) : "";
        if (arg == "--tun")
            tun = value;
        else if (arg == "--other-netns")
            otherNetns = value;
        else if (arg == "--stats")
            statsPath = value;
        else if (arg == "--seed")
            seed = std::strtoull(value.c_str(), nullptr, 10);
        else if (arg == "--outage-at")
            outageAt = number;
        else if (arg == "--outage-for")
            outageFor = number;
        else if (direction && field == "loss" && number >= 0 && number <= 100)
            direction->impairment.lossPercent = number;
        else if (direction && field == "delay" && number >= 0)
            direction->impairment.delayMs = number;
        else if (direction && field == "rate" && number >= 0)
            direction->impairment.rateKbits = number;
        else if (direction && field == "queue" && number > 0)
            direction->impairment.queueMs = number;
        else
            return usage();
    }
    if (tun.empty() || otherNetns.empty())
        return usage();

    const int here = openTun(tun);
    if (here < 0) {
        std::fprintf(stderr, "netns_forwarder: cannot open %s here: %s\n", tun.c_str(), std::strerror(errno));
        return 1;
    }
    const std::string nsPath = otherNetns.find('/') == std::string::npos ? "/run/netns/" + otherNetns : otherNetns;
    const int ns = ::open(nsPath.c_str(), O_RDONLY | O_CLOEXEC);
    if (ns < 0 || ::setns(ns, CLONE_NEWNET) < 0) {
        std::fprintf(stderr, "netns_forwarder: cannot enter %s: %s\n", nsPath.c_str(), std::strerror(errno));
        return 1;
    }
    ::close(ns);
    const int there = openTun(tun);
    if (there < 0) {
        std::fprintf(stderr, "netns_forwarder: cannot open %s in %s: %s\n", tun.c_str(), otherNetns.c_str(), std::strerror(errno));
        return 1;
    }
    up.from = there, up.to = here, up.seed = mixed(seed * 2 + 1);
    down.from = here, down.to = there, down.seed = mixed(seed * 2 + 2);

    struct sigaction action {};
    action.sa_handler = [](int) { g_stop = 1; };
    ::sigaction(SIGTERM, &action, nullptr);
    ::sigaction(SIGINT, &action, nullptr);
    std::fprintf(stderr, "netns_forwarder: forwarding %s between here and %s\n", tun.c_str(), otherNetns.c_str());

    std::optional<Clock::time_point> firstUdp;
    std::array<Direction*, 2> directions {&up, &down};
    std::vector<uint8_t> buffer(65536);
    while (!g_stop) {
        auto now = Clock::now();
        // Deliver what is due, and find the next due time.
        int timeoutMs = 100;
        for (auto* d : directions) {
            while (!d->inFlight.empty() && d->inFlight.front().first <= now) {
                const auto& packet = d->inFlight.front().second;
                if (::write(d->to, packet.data(), packet.size()) == static_cast<ssize_t>(packet.size())) {
                    d->counts.delivered++;
                    d->counts.deliveredBytes += packet.size();
                }
                d->inFlight.pop_front();
            }
            if (!d->inFlight.empty()) {
                const auto wait = std::chrono::duration_cast<std::chrono::microseconds>(d->inFlight.front().first - now).count();
                timeoutMs = std::min(timeoutMs, static_cast<int>((wait + 999) / 1000));
            }
        }
        std::array<pollfd, 2> fds {pollfd {up.from, POLLIN, 0}, pollfd {down.from, POLLIN, 0}};
        if (::poll(fds.data(), fds.size(), timeoutMs) < 0 && errno != EINTR)
            break;
        now = Clock::now();
        for (size_t index = 0; index < directions.size(); ++index) {
            if (!(fds[index].revents & POLLIN))
                continue;
            auto& d = *directions[index];
            for (;;) {
                const ssize_t got = ::read(d.from, buffer.data(), buffer.size());
                if (got <= 0)
                    break;
                std::vector<uint8_t> packet(buffer.begin(), buffer.begin() + got);
                d.counts.packets++;
                d.counts.bytes += packet.size();
                if (!firstUdp && isUdp(packet))
                    firstUdp = now;
                const double sinceCall = firstUdp ? Seconds(now - *firstUdp).count() : -1;
                if (outageAt >= 0 && sinceCall >= outageAt && sinceCall < outageAt + outageFor) {
                    d.counts.outageDrops++;
                    continue;
                }
                // Drawn for every packet, from who it is (see the top).
                if (drawFor(d.seed ^ d.identity.of(packet)) < d.impairment.lossPercent) {
                    d.counts.lost++;
                    continue;
                }
                auto leaves = now;
                if (d.impairment.rateKbits > 0) {
                    const auto start = std::max(now, d.lineFree);
                    const double waitMs = std::chrono::duration<double, std::milli>(start - now).count();
                    if (waitMs > d.impairment.queueMs) {
                        d.counts.queueDrops++;
                        d.counts.queueDropsAfter5s += sinceCall >= 5 ? 1 : 0;
                        continue;
                    }
                    d.counts.maxQueueMs = std::max(d.counts.maxQueueMs, waitMs);
                    leaves = start + std::chrono::duration_cast<Clock::duration>(Seconds(packet.size() * 8.0 / (d.impairment.rateKbits * 1000)));
                    d.lineFree = leaves;
                }
                const auto due = leaves + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double, std::milli>(d.impairment.delayMs));
                d.inFlight.emplace_back(due, std::move(packet));
            }
        }
    }
    const std::string out = "{\"up\": " + json(up) + ", \"down\": " + json(down) + "}\n";
    if (statsPath.empty())
        std::fputs(out.c_str(), stdout);
    else
        std::ofstream(statsPath) << out;
    return 0;
}
