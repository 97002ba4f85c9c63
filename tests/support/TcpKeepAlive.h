#pragma once
// The TCP keep-alive settings of this process's open connections to a port, read from the
// sockets themselves (Linux: /proc/self/fd), for the tests of what the HTTP client's
// connections do when their peer falls silent. Any thread; a socket closed while it is read is
// simply left out.
#include <cstdlib>
#include <filesystem>
#include <ostream>
#include <string>
#include <system_error>
#include <vector>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

namespace kvn::test {

struct TcpKeepAlive {
    bool on = false;
    int idleSeconds = 0;
    int intervalSeconds = 0;
    int probes = 0;
    bool operator==(const TcpKeepAlive&) const = default;
};

inline void PrintTo(const TcpKeepAlive& keepAlive, std::ostream* out)
{
    *out << (keepAlive.on ? "on" : "off") << ", idle " << keepAlive.idleSeconds << " s, every " << keepAlive.intervalSeconds << " s, "
         << keepAlive.probes << " probes";
}

// One entry per TCP connection of this process whose far end is `port`.
inline std::vector<TcpKeepAlive> keepAliveOfConnectionsToPort(int port)
{
    std::vector<TcpKeepAlive> found;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd", error)) {
        const int fd = std::atoi(entry.path().filename().c_str());
        int type = 0;
        socklen_t length = sizeof type;
        if (getsockopt(fd, SOL_SOCKET, SO_TYPE, &type, &length) != 0 || type != SOCK_STREAM)
            continue;
        sockaddr_storage peer{};
        socklen_t peerLength = sizeof peer;
        if (getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &peerLength) != 0)
            continue;
        int peerPort = -1;
        if (peer.ss_family == AF_INET)
            peerPort = ntohs(reinterpret_cast<const sockaddr_in*>(&peer)->sin_port);
        else if (peer.ss_family == AF_INET6)
            peerPort = ntohs(reinterpret_cast<const sockaddr_in6*>(&peer)->sin6_port);
        if (peerPort != port)
            continue;
        const auto option = [fd](int level, int name) {
            int value = 0;
            socklen_t size = sizeof value;
            getsockopt(fd, level, name, &value, &size);
            return value;
        };
        found.push_back({option(SOL_SOCKET, SO_KEEPALIVE) != 0, option(IPPROTO_TCP, TCP_KEEPIDLE), option(IPPROTO_TCP, TCP_KEEPINTVL),
                         option(IPPROTO_TCP, TCP_KEEPCNT)});
    }
    return found;
}

} // namespace kvn::test
