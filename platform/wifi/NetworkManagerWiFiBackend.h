#pragma once
// The WiFi radio of a Linux desktop, through NetworkManager on the system bus (libnm).
//
// libnm lives on a GLib main context run by the backend's own thread. Every operation
// here either hands work to that thread or reads what the thread last saw, so no caller
// ever waits on D-Bus. Events are emitted from that thread, as the simulated radio
// emits from its own. NetworkManager may be absent, leave or come back at any time:
// while it is away the radio has no interfaces and is off, and a pending scan or join
// fails. Time-outs run on the environment's main loop, so tests move them on with the
// manual clock.
#include "platform/wifi/NetworkManagerClient.h"
#include "platform/wifi/WiFiBackend.h"

#include <atomic>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace platform {

class MainLoop;

class NetworkManagerWiFiBackend final : public WiFiBackend,
                                        public std::enable_shared_from_this<NetworkManagerWiFiBackend> {
public:
    static constexpr double scanTimeOut = 15.0;
    // Longer than the scan manager's own 15 s: it answers when a link change has
    // cancelled that one, and NetworkManager's own activation gives up later still.
    static constexpr double joinTimeOut = 40.0;

    // Starts the backend's thread on the system bus that DBUS_SYSTEM_BUS_ADDRESS names
    // (or the standard one). Time-outs run on `loop` (default: the current environment's).
    static std::shared_ptr<NetworkManagerWiFiBackend> make(std::shared_ptr<MainLoop> loop = nullptr);
    // Whether NetworkManager has its name on the system bus, asked with a bounded wait;
    // `why` says what was found.
    static bool onSystemBus(std::string& why);

    explicit NetworkManagerWiFiBackend(std::shared_ptr<MainLoop> loop);
    ~NetworkManagerWiFiBackend() override;

    std::vector<std::string> interfaces() const override;
    bool powered() const override;
    void setPowerAllowed(bool allowed) override;
    std::optional<AccessPoint> currentAccessPoint() const override;
    std::vector<AccessPoint> scanResults() const override;
    void startScan() override;
    void join(const std::string& bssid, const std::string& ssid, const std::optional<std::string>& password) override;
    void disconnect() override;
    bool isAssociating() const override;
    // WrongPassword when the device failed wanting secrets or the supplicant broke off.
    JoinFailure lastJoinFailure() const override;
    std::optional<std::string> savedPassword(const std::string& ssid) const override;
    void forget(const std::string& ssid) override;
    // NetworkManager's own finding while its connectivity check is on; otherwise nothing.
    std::optional<Connectivity> connectivity() const override;
    void checkConnectivity() override;

    // The first look at the bus is over: NetworkManager's state has been read, or it
    // was found absent.
    bool ready() const;
    // Waits, at most `seconds`, for that first look: a launch that wants the radio's
    // devices known before the application asks for them.
    bool waitUntilReady(double seconds) const;
    // Whether NetworkManager is on the bus, as last seen.
    bool running() const;
    // The backend's thread has no work queued.
    bool idle() const;

private:
    void start();
    void seen(const NetworkManagerClient::Seen& now);
    void scanned(std::optional<std::vector<AccessPoint>> aps);

    std::shared_ptr<MainLoop> m_loop;
    mutable std::mutex m_mutex;
    mutable std::condition_variable m_readyChanged;
    NetworkManagerClient::Seen m_seen;
    bool m_ready = false;
    bool m_associating = false;
    JoinFailure m_lastJoinFailure = JoinFailure::None;
    std::vector<AccessPoint> m_lastScan;
    std::map<std::string, std::string> m_saved;
    std::atomic<bool> m_closing{false};
    std::unique_ptr<NetworkManagerClient> m_client; // last: its thread stops before the rest goes
};

} // namespace platform
