#include "platform/wifi/MobileWiFi.h"

#include "platform/foundation/Environment.h"
#include "platform/wifi/MacAddress.h"
#include "platform/wifi/WiFiBackend.h"

namespace platform {

WiFiManagerClientRef WiFiManagerClientCreate(const void*, int)
{
    auto backend = env().wifi;
    if (!backend)
        return nullptr;
    return std::make_shared<WiFiManagerClient>(WiFiManagerClient{std::move(backend)});
}

std::optional<std::vector<WiFiDeviceClientRef>> WiFiManagerClientCopyDevices(const WiFiManagerClientRef& client)
{
    if (!client)
        return std::nullopt;
    std::vector<WiFiDeviceClientRef> devices;
    for (const auto& name : client->backend->interfaces())
        devices.push_back(std::make_shared<WiFiDeviceClient>(WiFiDeviceClient{client->backend, name}));
    return devices;
}

WiFiNetworkRef WiFiDeviceClientCopyCurrentNetwork(const WiFiDeviceClientRef& device)
{
    if (!device)
        return nullptr;
    auto ap = device->backend->currentAccessPoint();
    if (!ap)
        return nullptr;
    auto record = std::make_shared<WiFiNetworkRecord>();
    auto mac = MacAddress::parse(ap->bssid);
    record->properties = {{"SSID_STR", ap->ssid}, {"RSSI", ap->rssi}, {"CHANNEL", ap->channel}};
    if (mac)
        record->properties["BSSID"] = MacAddress::formatUnpadded(*mac);
    return record;
}

std::optional<nlohmann::json> WiFiNetworkGetProperty(const WiFiNetworkRef& network, const std::string& key)
{
    if (!network)
        return std::nullopt;
    auto it = network->properties.find(key);
    if (it == network->properties.end())
        return std::nullopt;
    return *it;
}

void WiFiManagerClientSetProperty(const WiFiManagerClientRef& client, const std::string& key,
                                  const nlohmann::json& value)
{
    if (client && key == "AllowEnable" && value.is_boolean())
        client->backend->setPowerAllowed(value.get<bool>());
}

} // namespace platform
