/*
 * Provides a device identifier, made once from a random UUID and kept in the user defaults. Also
 * provides the MAC address of the first wireless interface listed under a per-environment root
 * directory. From system version 7.0 on, the address is read through the platform's interface
 * helper, falling back to an all-zero address. On older versions it comes from the kernel's
 * interface list, and is nothing when missing.
 */
#include "radio/LDWifiSystemInfo.h"

#include "platform/foundation/Environment.h"
#include "platform/foundation/NSUserDefaults.h"
#include "platform/foundation/NetworkInterfaces.h"
#include "platform/foundation/PerEnvironment.h"
#include "platform/foundation/Random.h"
#include "platform/foundation/SystemVersion.h"

#include <ifaddrs.h>
#include <linux/if_packet.h>
#include <net/if.h>
#include <sys/socket.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <mutex>

namespace {

// Never destroyed: request threads may still read them while exit runs.
const std::string& kDeviceIDKey = *new std::string("ffWifiAPPServiceName");

// Where the interface list is read, once per environment.
struct InterfaceRoot {
    std::mutex mutex;
    std::filesystem::path path = platform::kSysClassNet;
};
// One slot per environment, so tests that repoint the root do not affect other environments.
InterfaceRoot& interfaceRootSlot() { return *platform::PerEnvironment<InterfaceRoot>::get(); }

std::filesystem::path interfaceRoot()
{
    auto& slot = interfaceRootSlot();
    std::lock_guard lock(slot.mutex);
    // Returns a copy, so the lock is released before the directory tree is read.
    return slot.path;
}

std::string upper(std::string s)
{
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return s;
}

// The link-level address of `name` from the kernel's interface list.
std::optional<std::string> linkAddressOf(const std::string& name)
{
    ifaddrs* list = nullptr;
    if (::getifaddrs(&list) != 0)
        return std::nullopt;
    std::optional<std::string> found;
    for (ifaddrs* a = list; a && !found; a = a->ifa_next) {
        // Only link-level entries of the named interface carry a hardware address. The name comes
        // from the root's tree, but the address comes from the kernel.
        if (!a->ifa_addr || a->ifa_addr->sa_family != AF_PACKET || !a->ifa_name || name != a->ifa_name)
            continue;
        auto* ll = reinterpret_cast<const sockaddr_ll*>(a->ifa_addr);
        if (ll->sll_halen < 6)
            continue;
        // Holds 17 characters (six colon-separated lower-case hex pairs) plus the terminator;
        // callers upper-case it.
        char text[18];
        std::snprintf(text, sizeof text, "%02x:%02x:%02x:%02x:%02x:%02x", ll->sll_addr[0], ll->sll_addr[1],
                      ll->sll_addr[2], ll->sll_addr[3], ll->sll_addr[4], ll->sll_addr[5]);
        found = text;
    }
    ::freeifaddrs(list);
    return found;
}

} // namespace

void LDWifiSystemInfo::setInterfaceRoot(std::filesystem::path root)
{
    auto& slot = interfaceRootSlot();
    std::lock_guard lock(slot.mutex);
    slot.path = std::move(root);
}

std::string LDWifiSystemInfo::deviceBindID()
{
    // One lock around read-create-store, so two first callers agree on one identifier.
    static std::mutex creating;
    std::lock_guard lock(creating);
    auto& defaults = platform::NSUserDefaults::standardUserDefaults();
    // An empty stored value counts as absent and is replaced with a new identifier.
    if (auto stored = defaults.stringForKey(kDeviceIDKey); stored && !stored->empty())
        return *stored;
    std::string id = platform::uuidString();
    // Removing the four hyphens of the 36-character UUID text leaves 32 hex digits.
    id.erase(std::remove(id.begin(), id.end(), '-'), id.end());
    defaults.setObject(id, kDeviceIDKey);
    defaults.synchronize();
    return id;
}

std::optional<std::string> LDWifiSystemInfo::localMacAddress()
{
    if (platform::versionAtLeast(platform::env().profile.systemVersion, "7.0"))
        return getMacAddressForIOS7().value_or("00:00:00:00:00:00");
    auto wireless = platform::wirelessInterfaces(interfaceRoot());
    if (wireless.empty())
        return std::nullopt;
    auto mac = linkAddressOf(wireless.front());
    if (!mac)
        return std::nullopt;
    return upper(*mac);
}

std::optional<std::string> LDWifiSystemInfo::getMacAddressForIOS7()
{
    auto root = interfaceRoot();
    auto wireless = platform::wirelessInterfaces(root);
    if (wireless.empty())
        return std::nullopt;
    auto mac = platform::interfaceHardwareAddress(wireless.front(), root);
    if (!mac)
        return std::nullopt;
    return upper(*mac);
}
