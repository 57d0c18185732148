#pragma once
// How far the joined network reaches, kept on the main thread for the screens.
//
// Who knows: the radio's own system when it checks (NetworkManager with its
// connectivity check on, the simulated radio's scenario); otherwise the application
// asks the check address itself (ConnectivityProbe), off the main thread. When: a join
// succeeded, the current network changed, the application became active, and every 30
// seconds while the network sits behind a portal; never while the application is in
// the background. Every change of the state is posted on the default centre, on the
// main thread, as didChangeNotification.
#include "platform/foundation/Connectivity.h"
#include "platform/foundation/MainLoop.h"
#include "platform/wifi/ConnectivityProbe.h"
#include "platform/wifi/WiFiBackend.h"

#include <memory>
#include <optional>
#include <string>

namespace platform {

class ConnectivityMonitor : public std::enable_shared_from_this<ConnectivityMonitor> {
public:
    static constexpr double kPortalRecheck = 30.0;
    // The web host's check path, answered with 204 and no body.
    static constexpr const char* kCheckPath = "/app/generate_204";
    // Never destroyed: observers may still compare with it while exit runs.
    static inline const std::string& didChangeNotification = *new std::string("LDConnectivityDidChange");

    // The environment's monitor, made on first use; it listens to the environment's radio.
    static std::shared_ptr<ConnectivityMonitor> sharedInstance();
    // The address checked, and opened in the browser for a portal's login page:
    // --connectivity-url, else the web host's check path.
    static std::string checkAddress();

    ConnectivityMonitor();
    ~ConnectivityMonitor();

    Connectivity state() const { return m_state; }
    // Checks now, unless in the background. Main thread, as everything below.
    void check();
    void applicationDidBecomeActive();
    void applicationDidEnterBackground();
    // The application's own check is under way.
    bool probing() const { return m_probing.has_value(); }
    // How long the application's own check waits for an answer.
    void setProbeTimeout(double seconds) { m_probeTimeout = seconds; }

private:
    void listen();
    void radioEvent(WiFiEvent event);
    bool joined() const;
    void setState(Connectivity state);
    void probe();
    void probed(unsigned round, Connectivity result);
    void armPortalRecheck();
    void portalRecheck();

    std::shared_ptr<MainLoop> m_loop;
    std::weak_ptr<WiFiBackend> m_backend; // the environment's, which owns it
    WiFiBackend::ListenerId m_listener = 0;
    Connectivity m_state = Connectivity::Unknown;
    bool m_background = false;
    unsigned m_round = 0; // counts network changes: an answer about an earlier network is dropped
    std::optional<unsigned> m_probing; // the round of the probe in flight
    std::optional<MainLoop::TimerId> m_recheck;
    double m_probeTimeout = ConnectivityProbe::kTimeout;
};

} // namespace platform
