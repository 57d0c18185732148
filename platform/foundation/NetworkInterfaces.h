#pragma once
// The host's network interfaces as the kernel lists them under /sys/class/net.
// The root folder is a parameter so tests can point it at a made-up tree.
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace platform {

inline const std::filesystem::path kSysClassNet = "/sys/class/net";

// Names of the wireless interfaces (those with a "wireless" or "phy80211" entry), sorted.
std::vector<std::string> wirelessInterfaces(const std::filesystem::path& root = kSysClassNet);

// The interface's hardware address text as the kernel writes it ("aa:bb:cc:dd:ee:ff").
std::optional<std::string> interfaceHardwareAddress(const std::string& name,
                                                    const std::filesystem::path& root = kSysClassNet);

// The name of the interface that holds the local address `address` (IPv4 or IPv6 text).
std::optional<std::string> interfaceForLocalAddress(const std::string& address);

} // namespace platform
