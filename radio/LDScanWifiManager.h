#pragma once
// The one live path to the WiFi radio: starts scans, turns each completed scan into a
// fresh list of networks, tracks the current network, joins with a 15-second time-out
// and relays power and link changes as "LDfwWiFiPowerStateDidChange",
// "LDfwWiFiLinkDidChange" and "LDfwNetworksManagerDidDisassociate".
//
// The WiFi component reports on its own thread; every report to a target is made on
// the main thread while the reporting thread waits. The network lists are swapped under
// a lock, so readers on the main thread never see a half-built scan.
#include "platform/foundation/GuardedWeak.h"
#include "platform/wifi/MobileWiFi.h"
#include "radio/LDScanWifiManagerAssociateProtocol.h"
#include "radio/LDScanWifiManagerProtocol.h"
#include "radio/LDWifiNetwork.h"

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace platform {
class MainLoop;
class NSNotificationCenter;
class SystemWiFiComponent;
class WiFiComponentBundle;
class DarwinNotifyCenter;
struct NSNotification;
} // namespace platform

class LDScanWifiManager : public std::enable_shared_from_this<LDScanWifiManager> {
public:
    using NetworkList = std::vector<std::shared_ptr<LDWifiNetwork>>;
    using NetworkMap = std::map<std::string, std::shared_ptr<LDWifiNetwork>>;

    // Never destroyed: request threads may still read them while exit runs.
    static inline const std::string& powerStateDidChangeNotification = *new std::string("LDfwWiFiPowerStateDidChange");
    static inline const std::string& linkDidChangeNotification = *new std::string("LDfwWiFiLinkDidChange");
    static inline const std::string& didDisassociateNotification =
        *new std::string("LDfwNetworksManagerDidDisassociate");
    static constexpr double associateTimeOut = 15.0;
    // Why the last join reported NO: the radio refused its password, it failed otherwise
    // (the time-out included), or it was never tried (step 2 of a join refused it).
    enum class JoinFailure { Failed, WrongPassword, Refused };

    // The environment's manager, made and started on first use.
    static std::shared_ptr<LDScanWifiManager> sharedInstance();
    // A manager of its own, started (sharedInstance makes its one this way).
    static std::shared_ptr<LDScanWifiManager> make();
    ~LDScanWifiManager();

    void scan();
    void stopScanning();
    void releaseManagerResources(bool release);
    bool isWiFiEnabled() const;
    void setWiFiEnabled(bool enabled);
    NetworkList networks() const;
    void setNetworks(NetworkList networks);
    // A copy of the BSSID map; its networks are the ones in `networks`.
    NetworkMap networksDictionary() const;
    bool isScanning() const { return m_scanning.load(); }
    std::optional<std::string> getCurrentNetworkName() const;
    std::optional<std::string> getCurrentNetworkBSSID() const;
    void associateWithNetwork(const std::shared_ptr<LDWifiNetwork>& network);
    // Read while a NO is being reported.
    JoinFailure lastJoinFailure() const { return m_lastJoinFailure.load(); }
    // The network the device is joined to, described as a scan would (its saved password
    // included); nothing when off every network.
    std::shared_ptr<LDWifiNetwork> currentNetwork() const;
    void disassociate();
    void forgetNetwork(const std::shared_ptr<platform::WiFiNetwork>& network);

    std::weak_ptr<LDScanWifiManagerProtocol> actionTarget() const;
    void setActionTarget(std::weak_ptr<LDScanWifiManagerProtocol> target);
    std::weak_ptr<LDScanWifiManagerAssociateProtocol> assocaiteTarget() const;
    void setAssocaiteTarget(std::weak_ptr<LDScanWifiManagerAssociateProtocol> target);

    // Platform entry points, public so the platform's callbacks can reach them.
    void _receivedNotificationNamed(const std::string& name);
    void onWirelessScanComplete(const platform::NSNotification& note);
    void onWirelessScanFailed(const platform::NSNotification& note);
    void onWirelessNetworkChanged(const platform::NSNotification& note);
    void onWirelessJoinSuccess(const platform::NSNotification& note);
    void onWirelessJoinFailed(const platform::NSNotification& note);
    void onAssociateToNetworkTimeOut();

    LDScanWifiManager();

private:
    void init();
    void _reloadCurrentNetwork();
    void refreshCurrentWorkProterty();
    void sendJoinSucceedDelegateAction();
    void sendJoinFailedDelegateAction();
    void reportScan(bool succeeded);
    void reportJoinOnMain(bool joined);
    std::shared_ptr<LDWifiNetwork> takeJoiningNetwork();
    void cancelOwnTimers();

    std::shared_ptr<platform::MainLoop> m_loop;
    std::shared_ptr<platform::NSNotificationCenter> m_center;
    std::shared_ptr<platform::DarwinNotifyCenter> m_darwin;
    platform::WiFiManagerClientRef m_managerClient;
    platform::WiFiDeviceClientRef m_deviceClient;
    mutable std::mutex m_currentMutex;
    platform::WiFiNetworkRef m_currentNetwork;
    std::atomic<bool> m_scanning{false};
    std::atomic<bool> m_associating{false};
    std::atomic<JoinFailure> m_lastJoinFailure{JoinFailure::Failed};
    // A scan asked of the component whose outcome is still due; stopScanning drops it.
    std::atomic<bool> m_scanPending{false};
    std::shared_ptr<platform::WiFiComponentBundle> m_bundle;
    std::shared_ptr<platform::SystemWiFiComponent> m_component;

    mutable std::mutex m_networksMutex;
    NetworkList m_networks;
    NetworkMap m_networksDictionary;

    mutable std::mutex m_targetMutex;
    platform::GuardedWeak<LDScanWifiManagerProtocol> m_actionTarget;
    platform::GuardedWeak<LDScanWifiManagerAssociateProtocol> m_assocaiteTarget;
    std::shared_ptr<LDWifiNetwork> m_joiningNetwork; // guarded by m_targetMutex
};
