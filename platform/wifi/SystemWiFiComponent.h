#pragma once
// The system WiFi component: scans, lists and joins networks over the environment's
// WiFi backend and reports outcomes by posting "WirelessScanComplete",
// "WirelessScanFailed", "WirelessNetworkChanged", "WirelessJoinSuccess" and
// "WirelessJoinFailed" on the default notification centre, from the backend's thread.
// Reached through WiFiComponentBundle, as the platform hands it out.
#include "platform/wifi/WiFiBackend.h"
#include "platform/wifi/WiFiNetwork.h"

#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace platform {

class NSNotificationCenter;
class WiFiBackend;

class SystemWiFiComponent : public std::enable_shared_from_this<SystemWiFiComponent> {
public:
    static constexpr const char* scanComplete = "WirelessScanComplete";
    static constexpr const char* scanFailed = "WirelessScanFailed";
    static constexpr const char* networkChanged = "WirelessNetworkChanged";
    static constexpr const char* joinSuccess = "WirelessJoinSuccess";
    static constexpr const char* joinFailed = "WirelessJoinFailed";

    // The current environment's component; nothing when it has no WiFi backend.
    static std::shared_ptr<SystemWiFiComponent> sharedInstance();
    static std::shared_ptr<SystemWiFiComponent> make(std::shared_ptr<WiFiBackend> backend,
                                                     std::shared_ptr<NSNotificationCenter> center);
    SystemWiFiComponent(std::shared_ptr<WiFiBackend> backend, std::shared_ptr<NSNotificationCenter> center);
    virtual ~SystemWiFiComponent();

    void cleanupNetworks();
    void loadConfiguration();
    bool enabled() const;
    void setShouldScan(bool shouldScan);
    bool shouldScan() const;
    // No network: a general scan. Nothing happens unless scanning is allowed and the radio is on.
    void scanForNetwork(const std::shared_ptr<WiFiNetwork>& network);
    std::vector<std::shared_ptr<WiFiNetwork>> availableNetworks() const;
    std::shared_ptr<WiFiNetwork> _currentNetwork() const;
    void joinNetwork(const std::shared_ptr<WiFiNetwork>& network);
    void disconnectFromCurrentNetwork();
    void forgetNetwork(const std::shared_ptr<WiFiNetwork>& network);
    // Optional operations: nothing / false when the component does not offer them.
    virtual std::optional<bool> isAssociating() const;
    // Why the last failed join failed, as the radio tells.
    JoinFailure lastJoinFailure() const;
    virtual bool releaseResources(bool release);

private:
    void start();
    void rebuildRecords();

    std::shared_ptr<WiFiBackend> m_backend;
    std::shared_ptr<NSNotificationCenter> m_center;
    std::uint64_t m_listener = 0;
    mutable std::mutex m_mutex;
    std::vector<std::shared_ptr<WiFiNetwork>> m_records;
    bool m_shouldScan = false;
};

} // namespace platform
