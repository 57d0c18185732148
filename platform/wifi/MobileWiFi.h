#pragma once
// The MobileWiFi client calls, over the environment's WiFi backend. Handles are
// shared pointers; "no handle" is an empty pointer.
#include <nlohmann/json.hpp>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace platform {

class WiFiBackend;

struct WiFiManagerClient {
    std::shared_ptr<WiFiBackend> backend;
};
struct WiFiDeviceClient {
    std::shared_ptr<WiFiBackend> backend;
    std::string interfaceName;
};
// A snapshot of the network a device is associated with.
struct WiFiNetworkRecord {
    nlohmann::json properties; // "SSID_STR", "BSSID" (as the platform writes it), "RSSI", "CHANNEL"
};

using WiFiManagerClientRef = std::shared_ptr<WiFiManagerClient>;
using WiFiDeviceClientRef = std::shared_ptr<WiFiDeviceClient>;
using WiFiNetworkRef = std::shared_ptr<const WiFiNetworkRecord>;

// No client when the environment has no WiFi backend.
WiFiManagerClientRef WiFiManagerClientCreate(const void* allocator, int flags);
// One device client per WiFi interface; nothing without a client.
std::optional<std::vector<WiFiDeviceClientRef>> WiFiManagerClientCopyDevices(const WiFiManagerClientRef& client);
// Nothing when the device is not associated.
WiFiNetworkRef WiFiDeviceClientCopyCurrentNetwork(const WiFiDeviceClientRef& device);
std::optional<nlohmann::json> WiFiNetworkGetProperty(const WiFiNetworkRef& network, const std::string& key);
// "AllowEnable" with a boolean switches the radio's power.
void WiFiManagerClientSetProperty(const WiFiManagerClientRef& client, const std::string& key,
                                  const nlohmann::json& value);

} // namespace platform
