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
#include <random>
#include <string>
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
    uint64_t outageDrops = 0;
    uint64_t delivered = 0;
    uint64_t deliveredBytes = 0;
    double maxQueueMs = 0;
};

struct Direction {
    std::string name;
    Impairment impairment;
    int from = -1;
    int to = -1;
    std::mt19937_64 random;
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
                  "{\"packets\": %llu, \"bytes\": %llu, \"lost\": %llu, \"queueDrops\": %llu, \"outageDrops\": %llu, "
                  "\"delivered\": %llu, \"deliveredBytes\": %llu, \"maxQueueMs\": %.1f}",
                  static_cast<unsigned long long>(d.counts.packets), static_cast<unsigned long long>(d.counts.bytes),
                  static_cast<unsigned long long>(d.counts.lost), static_cast<unsigned long long>(d.counts.queueDrops),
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
    up.from = there, up.to = here, up.random.seed(seed * 2 + 1);
    down.from = here, down.to = there, down.random.seed(seed * 2 + 2);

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
                // Drawn for every packet, so the pattern of losses depends on the seed and the
                // packets' order alone.
                const double draw = std::uniform_real_distribution<double>(0, 100)(d.random);
                if (draw < d.impairment.lossPercent) {
                    d.counts.lost++;
                    continue;
                }
                auto leaves = now;
                if (d.impairment.rateKbits > 0) {
                    const auto start = std::max(now, d.lineFree);
                    const double waitMs = std::chrono::duration<double, std::milli>(start - now).count();
                    if (waitMs > d.impairment.queueMs) {
                        d.counts.queueDrops++;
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
