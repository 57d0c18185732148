#pragma once
// A second, lower-level radio path through the Apple80211 functions: binds to "en0",
// scans, and keeps every network seen so far by BSSID. The functions are loaded only on
// systems whose major version is 7 or lower; without them (a later system, no library,
// a function missing, or an interface that would not open) the manager does nothing and
// reports no networks, and says why in `unavailableReason`. Scan entries without a BSSID
// are skipped. Nothing in the application's own flow uses it: scanning and joining go
// through LDScanWifiManager.
#include "platform/wifi/Apple80211.h"
#include "radio/LDAppleWifiNetwork.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

class LDAppleWifiManager {
public:
    using NetworkMap = std::map<std::string, std::shared_ptr<LDAppleWifiNetwork>>;

    // The environment's manager, started on first use.
    static std::shared_ptr<LDAppleWifiManager> sharedInstance();
    LDAppleWifiManager();
    ~LDAppleWifiManager();
    LDAppleWifiManager(const LDAppleWifiManager&) = delete;
    LDAppleWifiManager& operator=(const LDAppleWifiManager&) = delete;

    void scanNetworks();
    std::vector<std::shared_ptr<LDAppleWifiNetwork>> networks() const;
    std::int32_t numberOfNetworks() const;
    std::shared_ptr<LDAppleWifiNetwork> networkByBSSID(const std::string& bssid) const;
    // The associate function's status unchanged; -1 when there is no such function.
    std::int32_t associateToNetworkInfo(const nlohmann::json& info);

    NetworkMap networksdict() const;
    void setNetworksdict(NetworkMap networks);
    void setNetworks(std::vector<std::shared_ptr<LDAppleWifiNetwork>> networks);
    std::string description() const { return "Networks State: \n"; }
    // Whether the Apple80211 functions were found and the interface opened.
    bool isAvailable() const { return m_library != nullptr; }
    // Why not, when the system's version allowed the functions; empty otherwise.
    const std::string& unavailableReason() const { return m_unavailableReason; }

private:
    void init();

    mutable std::mutex m_mutex;
    NetworkMap m_networksdict;
    std::unique_ptr<platform::Apple80211Library> m_library;
    void* m_interface = nullptr;
    std::string m_unavailableReason;
    std::vector<std::shared_ptr<LDAppleWifiNetwork>> m_networks; // set only; networks() reads the map
};
