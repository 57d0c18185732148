/*
 * Reads Linux interface facts: names of wireless interfaces and hardware addresses from a
 * sysfs-style folder, and the interface owning a local address from getifaddrs. The folder is a
 * parameter, so another tree can stand in for the real one.
 */
#include "platform/foundation/NetworkInterfaces.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <netinet/in.h>

#include <algorithm>
#include <cstring>
#include <fstream>

namespace platform {

// An interface counts as wireless when it has a "wireless" or "phy80211" entry. An error on one
// entry counts as absent. A folder error stops the listing, so an unreadable root gives an empty
// list. Sorting makes the order independent of the folder's own.
std::vector<std::string> wirelessInterfaces(const std::filesystem::path& root)
{
    std::vector<std::string> names;
    std::error_code ec;
    for (auto it = std::filesystem::directory_iterator(root, ec); !ec && it != std::filesystem::directory_iterator();
         it.increment(ec)) {
        std::error_code e1, e2;
        if (std::filesystem::exists(it->path() / "wireless", e1) ||
            std::filesystem::exists(it->path() / "phy80211", e2))
            names.push_back(it->path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

std::optional<std::string> interfaceHardwareAddress(const std::string& name, const std::filesystem::path& root)
{
    // Refuses names that could reach outside `root`, such as "..", "." or "../x".
    if (name.empty() || name.find('/') != std::string::npos || name == "." || name == "..")
        return std::nullopt;
    std::ifstream in(root / name / "address");
    std::string text;
    // Only the first line is read, and an empty first line gives nothing.
    if (!in || !std::getline(in, text) || text.empty())
        return std::nullopt;
    return text;
}

std::optional<std::string> interfaceForLocalAddress(const std::string& address)
{
    in_addr v4{};
    in6_addr v6{};
    // The text is parsed as IPv4 first, then as IPv6. Text that is neither gives nothing before
    // the interface list is read.
    bool isV4 = ::inet_pton(AF_INET, address.c_str(), &v4) == 1;
    bool isV6 = !isV4 && ::inet_pton(AF_INET6, address.c_str(), &v6) == 1;
    if (!isV4 && !isV6)
        return std::nullopt;
    ifaddrs* list = nullptr;
    if (::getifaddrs(&list) != 0)
        return std::nullopt;
    std::optional<std::string> found;
    // Stops at the first interface whose address matches byte for byte. Entries without an address
    // are skipped.
    for (ifaddrs* a = list; a && !found; a = a->ifa_next) {
        if (!a->ifa_addr || !a->ifa_name)
            continue;
        if (isV4 && a->ifa_addr->sa_family == AF_INET) {
            auto* sin = reinterpret_cast<const sockaddr_in*>(a->ifa_addr);
            if (sin->sin_addr.s_addr == v4.s_addr)
                found = a->ifa_name;
        } else if (isV6 && a->ifa_addr->sa_family == AF_INET6) {
            auto* sin6 = reinterpret_cast<const sockaddr_in6*>(a->ifa_addr);
            if (std::memcmp(&sin6->sin6_addr, &v6, sizeof v6) == 0)
                found = a->ifa_name;
        }
    }
    ::freeifaddrs(list);
    return found;
}

} // namespace platform
