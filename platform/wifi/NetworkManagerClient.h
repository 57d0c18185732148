#pragma once
// The libnm side of the NetworkManager radio: a thread running its own GLib main
// context, an NMClient on it, and the radio's operations carried out there. It reports
// what it sees through plain callbacks, called on its thread; nothing here blocks the
// caller of a public operation, which only queues work for the thread.
#include "platform/wifi/WiFiBackend.h"

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace platform {

class NetworkManagerClient {
public:
    struct Seen {
        bool running = false; // NetworkManager owns its name on the bus
        std::vector<std::string> interfaces; // its WiFi devices
        bool powered = false; // wireless enabled in software and hardware
        std::optional<AccessPoint> current; // the access point of an activated device
        // NetworkManager's own connectivity check: whether it runs, and what it found.
        bool checksConnectivity = false;
        Connectivity connectivity = Connectivity::Unknown;
        bool operator==(const Seen&) const = default;
    };
    struct Reports {
        std::function<void(const Seen&)> seen;
        // The access points of a finished scan; nothing when the scan failed.
        std::function<void(std::optional<std::vector<AccessPoint>>)> scanned;
        // A join's outcome; `wrongPassword`: it failed as a refused password does.
        std::function<void(bool joined, bool wrongPassword)> joined;
        std::function<void(bool associating)> associating;
        // Passwords NetworkManager let this user read, by SSID text.
        std::function<void(std::map<std::string, std::string>)> saved;
        std::function<void()> ready;
        // Runs `task` (on any thread) after `seconds` of the application's clock.
        std::function<void(double seconds, std::function<void()> task)> later;
        // Called, on the destroying thread, while it waits for the client's thread to end.
        std::function<void()> waiting;
    };

    NetworkManagerClient(Reports reports, double scanTimeOut, double joinTimeOut);
    ~NetworkManagerClient();
    NetworkManagerClient(const NetworkManagerClient&) = delete;
    NetworkManagerClient& operator=(const NetworkManagerClient&) = delete;

    void scan();
    void join(const std::string& bssid, const std::string& ssid, const std::optional<std::string>& password);
    void disconnect();
    void setWirelessEnabled(bool enabled);
    void forget(const std::string& ssid);
    // Has NetworkManager check connectivity now; what it finds arrives as `seen`.
    void checkConnectivity();
    bool idle() const;

    // Whether the name has an owner on the system bus, asked with a bounded wait.
    static bool nameOnSystemBus(const char* name, std::string& why);

    struct State; // the thread's own
private:
    void post(std::function<void(State&)> work);
    std::unique_ptr<State> m_state;
};

} // namespace platform
