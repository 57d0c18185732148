#pragma once
// Reachability on Linux: a host is reachable when its name resolves and the kernel has
// a route to it (a UDP socket connected to it, which sends nothing). The route counts
// as WiFi when it leaves through a wireless interface; any other route is reported
// with the IsWWAN bit, the platform's "reachable, but not through WiFi".
#include "platform/foundation/Services.h"

#include <filesystem>

namespace platform {

class LinuxReachabilityProbe final : public ReachabilityProbe {
public:
    static constexpr std::uint32_t kReachable = 2;
    static constexpr std::uint32_t kIsWWAN = 262144;

    explicit LinuxReachabilityProbe(std::filesystem::path sysClassNet = "/sys/class/net");
    std::optional<std::uint32_t> flagsForHost(const std::string& host) override;
    // Waits on a routing netlink socket for link, address and route changes.
    bool waitForNetworkChange(double seconds) override;

private:
    std::filesystem::path m_sysClassNet;
};

} // namespace platform
