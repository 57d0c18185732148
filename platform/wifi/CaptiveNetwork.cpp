#include "platform/wifi/CaptiveNetwork.h"

#include "platform/foundation/Environment.h"
#include "platform/wifi/MacAddress.h"
#include "platform/wifi/WiFiBackend.h"

#include <algorithm>

namespace platform {

std::optional<std::vector<std::string>> CNCopySupportedInterfaces()
{
    auto backend = env().wifi;
    if (!backend)
        return std::nullopt;
    return backend->interfaces();
}

std::optional<nlohmann::json> CNCopyCurrentNetworkInfo(const std::string& interfaceName)
{
    auto backend = env().wifi;
    if (!backend)
        return std::nullopt;
    auto names = backend->interfaces();
    if (std::find(names.begin(), names.end(), interfaceName) == names.end())
        return std::nullopt;
    auto ap = backend->currentAccessPoint();
    if (!ap)
        return std::nullopt;
    nlohmann::json info = {{"SSID", ap->ssid}, {"SSIDDATA", ap->ssid}};
    if (auto mac = MacAddress::parse(ap->bssid))
        info["BSSID"] = MacAddress::formatUnpadded(*mac);
    return info;
}

} // namespace platform
