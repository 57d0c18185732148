#pragma once
// The device's real position from GeoClue on the system bus. The first subscriber
// starts a GeoClue client (the application's desktop id, exact accuracy), the last one
// stops it. Each new Location becomes a fix with its accuracy on the main loop; a
// subscriber that joins a running source gets the latest fix at once. Permission is
// GeoClue's to give: the state is authorised when GeoClue starts, denied (and the
// subscribers fail with kCLErrorDenied) when it refuses or takes the permission back.
// No GeoClue, a broken bus or a service that goes away fails the subscribers with
// kCLErrorLocationUnknown; the next start tries again. All D-Bus work runs on the
// source's own GLib thread.
#include "platform/positioning/GLibThread.h"
#include "platform/positioning/GeoClueClient.h"
#include "platform/positioning/PositionSource.h"

#include <atomic>
#include <memory>
#include <string>

namespace platform {

class GeoCluePositionSource final : public PositionSource {
public:
    using Settings = GeoClueClient::Settings;

    explicit GeoCluePositionSource(Settings settings = {},
                                   CLAuthorizationStatus status = kCLAuthorizationStatusNotDetermined);
    ~GeoCluePositionSource() override;

    // Whether GeoClue runs on the system bus or can be started there; asks the bus
    // directly and gives up after `timeoutMs` (for choosing a source at start-up).
    static bool isOnSystemBus(int timeoutMs = 1000, const std::string& busAddress = {});

    // A GeoClue client of ours is started and delivering.
    bool running() const { return m_running; }
    // Why the last run failed or was denied, as said on standard error.
    std::string lastProblem() const;

protected:
    void subscriberAdded(Token token) override;
    void lastSubscriberRemoved() override;

private:
    void begin();
    void report(const std::string& why);

    Settings m_settings;
    std::atomic<bool> m_running = false;
    mutable std::mutex m_problemMutex;
    std::string m_problem;
    // Only touched on the GLib thread:
    std::unique_ptr<GeoClueClient> m_client;
    int m_stopsInFlight = 0;
    bool m_closing = false;
    GLibThread m_thread; // last: it stops first, while everything it touches is still there
};

} // namespace platform
