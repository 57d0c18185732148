/*
 * Works out how a host would be reached by asking the kernel which local address it would use to
 * send there, then finding the interface that owns that address and checking whether the interface
 * is wireless. The route lookup comes from connecting a UDP socket, which sends nothing. Change
 * waits use one netlink routing socket per thread, subscribed to link, address and route events.
 * When that socket cannot be opened, the wait falls back to the base class.
 */
#include "platform/foundation/LinuxReachabilityProbe.h"

#include "platform/foundation/NetworkInterfaces.h"

#include <arpa/inet.h>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>

namespace platform {
namespace {

// One descriptor that closes itself.
struct Fd {
    // -1 means "no descriptor", so the destructor closes only a descriptor that was actually
    // opened.
    int fd = -1;
    explicit Fd(int f)
        : fd(f)
    {
    }
    ~Fd()
    {
        if (fd >= 0)
            ::close(fd);
    }
    // Copying is deleted so that two objects can never close the same descriptor.
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
};

// Connecting a datagram socket only fixes its destination, but it makes the kernel pick a route
// and a source address, which getsockname then reads back. Any failure, including having no route
// to the target, gives nothing.
std::optional<std::string> localAddressTowards(const addrinfo& target)
{
    Fd s(::socket(target.ai_family, SOCK_DGRAM | SOCK_CLOEXEC, 0));
    if (s.fd < 0)
        return std::nullopt;
    if (::connect(s.fd, target.ai_addr, target.ai_addrlen) != 0)
        return std::nullopt;
    sockaddr_storage local{};
    socklen_t len = sizeof local;
    if (::getsockname(s.fd, reinterpret_cast<sockaddr*>(&local), &len) != 0)
        return std::nullopt;
    char text[INET6_ADDRSTRLEN] = {};
    // getsockname sets the family, and the matching address field is chosen from it, because
    // inet_ntop needs the raw address of that same family.
    const void* addr = local.ss_family == AF_INET
        ? static_cast<const void*>(&reinterpret_cast<const sockaddr_in*>(&local)->sin_addr)
        : static_cast<const void*>(&reinterpret_cast<const sockaddr_in6*>(&local)->sin6_addr);
    if (!::inet_ntop(local.ss_family, addr, text, sizeof text))
        return std::nullopt;
    return std::string(text);
}

// The socket is non-blocking so that the drain loop in waitForNetworkChange ends once the queue is
// empty. Failure gives -1, and the socket is closed again if bind fails.
int openRouteMonitor()
{
    int fd = ::socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC | SOCK_NONBLOCK, NETLINK_ROUTE);
    if (fd < 0)
        return -1;
    sockaddr_nl addr{};
    addr.nl_family = AF_NETLINK;
    addr.nl_groups = RTMGRP_LINK | RTMGRP_IPV4_IFADDR | RTMGRP_IPV6_IFADDR | RTMGRP_IPV4_ROUTE | RTMGRP_IPV6_ROUTE;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

} // namespace

LinuxReachabilityProbe::LinuxReachabilityProbe(std::filesystem::path sysClassNet)
    : m_sysClassNet(std::move(sysClassNet))
{
}

std::optional<std::uint32_t> LinuxReachabilityProbe::flagsForHost(const std::string& host)
{
    if (host.empty())
        return std::nullopt;
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_DGRAM;
    addrinfo* found = nullptr;
    // The port only completes the address; nothing is ever sent to it.
    if (::getaddrinfo(host.c_str(), "80", &hints, &found) != 0 || !found)
        return 0u;
    std::optional<std::string> local;
    // Resolved addresses are tried in order until one has a route. For example, on a host with
    // only IPv4 routes, an IPv6 result fails to connect and the next IPv4 result supplies the
    // address.
    for (addrinfo* a = found; a && !local; a = a->ai_next)
        local = localAddressTowards(*a);
    ::freeaddrinfo(found);
    if (!local)
        return 0u;
    auto wireless = wirelessInterfaces(m_sysClassNet);
    auto name = interfaceForLocalAddress(*local);
    // An address whose interface cannot be found counts as not WiFi, so it is reported with the
    // WWAN bit.
    bool viaWiFi = name && std::find(wireless.begin(), wireless.end(), *name) != wireless.end();
    return viaWiFi ? kReachable : kReachable | kIsWWAN;
}

bool LinuxReachabilityProbe::waitForNetworkChange(double seconds)
{
    // One socket per waiting thread: every monitor must see every change.
    thread_local Fd monitor(openRouteMonitor());
    if (monitor.fd < 0)
        return ReachabilityProbe::waitForNetworkChange(seconds);
    pollfd p{monitor.fd, POLLIN, 0};
    // Rounds up to whole milliseconds, so 0.0011 s becomes 2 ms. A negative value becomes 0, which
    // makes poll return at once.
    int ms = static_cast<int>(std::max(0.0, std::ceil(seconds * 1000.0)));
    if (::poll(&p, 1, ms) <= 0)
        return false;
    char buffer[8192];
    // Drains every queued message without parsing it, so a burst of changes is reported once and
    // the next wait does not return at once for the same burst.
    while (::recv(monitor.fd, buffer, sizeof buffer, 0) > 0) { }
    return true;
}

} // namespace platform
