#pragma once
// A WiFi radio in memory, driven by a scenario and by calls from tests. Scans and
// joins answer from the radio's own thread after the scenario's delays; the delays
// are timers on the main loop, so tests move them on with the manual clock.
#include "platform/wifi/RadioThread.h"
#include "platform/wifi/WiFiBackend.h"
#include "platform/wifi/WiFiScenario.h"

#include <filesystem>
#include <memory>

namespace platform {

class SimulatedWiFiBackend final : public WiFiBackend, public std::enable_shared_from_this<SimulatedWiFiBackend> {
public:
    struct JoinAttempt {
        std::string bssid;
        std::string ssid;
        std::optional<std::string> password;
    };

    static std::shared_ptr<SimulatedWiFiBackend> make(WiFiScenario scenario = {});
    // Nothing, with a reason in `error`, when the file is not a usable scenario.
    static std::shared_ptr<SimulatedWiFiBackend> fromFile(const std::filesystem::path& file,
                                                          std::string* error = nullptr);
    explicit SimulatedWiFiBackend(WiFiScenario scenario);

    std::vector<std::string> interfaces() const override;
    bool powered() const override;
    void setPowerAllowed(bool allowed) override { setPowered(allowed); }
    std::optional<AccessPoint> currentAccessPoint() const override;
    std::vector<AccessPoint> scanResults() const override;
    void startScan() override;
    void join(const std::string& bssid, const std::string& ssid, const std::optional<std::string>& password) override;
    void disconnect() override;
    bool isAssociating() const override;
    // A join that failed for a password other than the access point's: WrongPassword.
    JoinFailure lastJoinFailure() const override;
    std::optional<std::string> savedPassword(const std::string& ssid) const override;
    void forget(const std::string& ssid) override;
    // The joined access point's, none when off every network.
    std::optional<Connectivity> connectivity() const override;
    void checkConnectivity() override;

    // Test calls. Each change the platform would announce is announced from the radio thread.
    void setPowered(bool powered);
    void setInterfaces(std::vector<std::string> names);
    void setAccessPoints(std::vector<SimulatedAccessPoint> aps);
    void addAccessPoint(SimulatedAccessPoint ap);
    // Moves the device onto the access point `bssid` (nothing: off every network).
    void associate(const std::optional<std::string>& bssid);
    void setScanOutcome(ScanOutcome outcome);
    void setJoinOutcome(JoinOutcome outcome);
    void setDelays(double scanSeconds, double joinSeconds);
    void setSavedPassword(const std::string& ssid, const std::string& password);
    // How far the access point `bssid` reaches from now on. Not announced: like a login on
    // a portal's page, it is seen by the next check.
    void setConnectivity(const std::string& bssid, std::optional<Connectivity> connectivity);
    // Announces a change of power or link as the platform would, without changing anything.
    void announce(WiFiEvent event);

    int scanCount() const;
    std::vector<JoinAttempt> joinAttempts() const;
    // Waits until the radio thread has handled everything already handed to it. Not
    // from the main thread while a receiver may wait for the main loop: use idle() there.
    void drain() { m_thread.drain(); }
    bool idle() const { return m_thread.idle(); }

private:
    void later(double seconds, std::function<void()> task);
    void finishScan();
    void finishJoin(const JoinAttempt& attempt);
    void moveTo(const std::optional<std::string>& bssid);
    std::optional<SimulatedAccessPoint> findLocked(const std::string& bssid) const;

    mutable std::mutex m_mutex;
    WiFiScenario m_scenario;
    std::vector<AccessPoint> m_lastScan;
    bool m_associating = false;
    JoinFailure m_lastJoinFailure = JoinFailure::None;
    int m_scans = 0;
    std::vector<JoinAttempt> m_joins;
    RadioThread m_thread; // last: stops before the rest is torn down
};

} // namespace platform
