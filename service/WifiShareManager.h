#pragma once
// Sends what users give back to the service: a hotspot they share ("Wifi.share") and how
// a join with the service's password went ("Wifi.report"); and asks the service whether
// it already has the password of one network (with "Wifi.password"). Each request runs
// on a thread of its own, as the other requests do; a missing or expired sign key is
// fetched again first. Answers the caller waits for reach it on the main thread; a
// report's answer is never looked at.
#include "service/LDFreeWiFiNetParse.h"

#include <nlohmann/json.hpp>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <string>

class LDWifiNetwork;

class WifiShareManager : public std::enable_shared_from_this<WifiShareManager> {
public:
    enum class Lookup { NotShared, Shared, NoAnswer };
    // The results a report may carry.
    static constexpr const char* kJoined = "joined";
    static constexpr const char* kWrongPassword = "wrong_password";
    static constexpr const char* kFailed = "failed";

    // The environment's manager, made on first use.
    static std::shared_ptr<WifiShareManager> sharedInstance();

    // A share is in flight.
    std::atomic<bool> isSharing{false};

    // Shares `hotspot`; `done` learns on the main thread whether the service took it, and
    // a taken hotspot is kept in the device's store too. False, with nothing sent, while
    // another share is in flight.
    bool share(const LDFreeWiFiNetParse::Share& hotspot, std::function<void(bool shared)> done);
    void report(const std::string& mac, const std::string& result);
    // Whether the service has a usable password for `network` (its BSSID and SSID).
    void lookUp(const std::shared_ptr<LDWifiNetwork>& network, std::function<void(Lookup)> done);
    // No request of this manager is running.
    bool idle() const { return m_running.load() == 0; }

private:
    // Runs `work` on a new thread, counted in m_running.
    void start(std::function<void()> work);
    // Sends the request `make` builds, fetching a sign key first and again after each
    // expiry answer (a few times at most): the service's answer object, or nothing when
    // no answer came.
    static std::optional<nlohmann::json> exchange(const std::function<std::optional<platform::HttpRequest>()>& make);
    static Lookup readLookup(const std::optional<nlohmann::json>& answer, const std::string& mac);

    std::atomic<int> m_running{0};
};
