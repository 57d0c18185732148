#pragma once
// What a WiFi radio offers the platform's WiFi facilities: interfaces, power, the
// access points of the last scan, the current association, joining and the networks
// the system remembers. Events arrive on the backend's own thread. The simulated
// radio implements it, and so does the NetworkManager one of a Linux desktop.
#include "platform/foundation/Connectivity.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace platform {

enum class WiFiSecurity { Open, WEP, WPA, WPA2, Enterprise };

struct AccessPoint {
    std::string ssid; // empty for a hidden network
    std::string bssid; // six two-digit parts joined by colons
    double rssi = -70.0; // dBm
    double strength = 0.5; // 0..1
    WiFiSecurity security = WiFiSecurity::Open;
    bool hidden = false;
    bool adHoc = false;
    int channel = 6;
    bool operator==(const AccessPoint&) const = default;
};

// Why the last join failed: the radio refused the password (it asked for secrets again,
// or the handshake broke off on a protected network), or anything else.
enum class JoinFailure { None, WrongPassword, Other };

enum class WiFiEvent {
    ScanComplete,
    ScanFailed,
    NetworkChanged,
    JoinSucceeded,
    JoinFailed,
    PowerChanged,
    LinkChanged,
    ConnectivityChanged
};

class WiFiBackend {
public:
    using Listener = std::function<void(WiFiEvent)>;
    using ListenerId = std::uint64_t;

    virtual ~WiFiBackend() = default;

    // WiFi interface names; none means the device has no WiFi hardware.
    virtual std::vector<std::string> interfaces() const = 0;
    virtual bool powered() const = 0;
    virtual void setPowerAllowed(bool allowed) = 0;
    virtual std::optional<AccessPoint> currentAccessPoint() const = 0;
    // The access points found by the last completed scan.
    virtual std::vector<AccessPoint> scanResults() const = 0;
    // Answers later with ScanComplete or ScanFailed.
    virtual void startScan() = 0;
    // Answers later with JoinSucceeded or JoinFailed (and NetworkChanged on success).
    virtual void join(const std::string& bssid, const std::string& ssid,
                      const std::optional<std::string>& password) = 0;
    virtual void disconnect() = 0;
    virtual bool isAssociating() const = 0;
    // Why the last join that answered JoinFailed failed; read when that event arrives.
    virtual JoinFailure lastJoinFailure() const { return JoinFailure::Other; }
    // Passwords of networks joined before, by SSID.
    virtual std::optional<std::string> savedPassword(const std::string& ssid) const = 0;
    virtual void forget(const std::string& ssid) = 0;
    // How far the joined network reaches, as the radio's own system knows it; nothing
    // when the system does not check (the application then checks for itself).
    virtual std::optional<Connectivity> connectivity() const { return std::nullopt; }
    // Has the system check again; ConnectivityChanged follows once it knows.
    virtual void checkConnectivity() { }

    ListenerId addListener(Listener listener);
    void removeListener(ListenerId id);

protected:
    // Delivers `event` to every listener on the calling thread.
    void emit(WiFiEvent event);

private:
    mutable std::mutex m_listenerMutex;
    std::map<ListenerId, std::shared_ptr<Listener>> m_listeners;
    ListenerId m_nextListener = 1;
};

} // namespace platform
