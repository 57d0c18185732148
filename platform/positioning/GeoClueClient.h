#pragma once
// One positioning run against GeoClue on the system bus: connect, ask the manager for
// a client, name the application and the accuracy wanted, start, and read each new
// Location object. Everything is asynchronous on the GLib main context that is the
// thread's default when the object is made; the object must be used and destroyed on
// that thread, and every event is reported there. Each D-Bus call has a time-out, so a
// silent service ends in a failure, never a wait without end.
#include "platform/positioning/CLLocation.h"

#include <functional>
#include <optional>
#include <string>

typedef struct _GCancellable GCancellable;
typedef struct _GSource GSource;
typedef struct _GDBusConnection GDBusConnection;
typedef struct _GClueClient GClueClient;

namespace platform {

class GeoClueClient {
public:
    struct Settings {
        std::string busAddress; // the system bus
        std::string desktopId = "lingdu-wifi";
        unsigned accuracyLevel = 8; // exact
        int callTimeoutMs = 5000;
        // Starting may wait for the user's answer through the desktop's agent.
        int startTimeoutMs = 25000;
    };
    struct Events {
        std::function<void()> started;
        std::function<void(const CLLocation&)> fix;
        // The service or the user said no (also: permission taken back while running).
        std::function<void(const std::string& why)> denied;
        // No service, a broken bus, a time-out or the service gone; the run is over.
        std::function<void(const std::string& why)> failed;
    };

    GeoClueClient(Settings settings, Events events);
    // Cancels whatever is in flight and drops the bus connection; GeoClue forgets the
    // client of a connection that has gone.
    ~GeoClueClient();
    GeoClueClient(const GeoClueClient&) = delete;
    GeoClueClient& operator=(const GeoClueClient&) = delete;

    // Asks GeoClue to stop, then closes the connection; `done` runs on this thread once
    // the answer (or the time-out) has come, even after this object has gone.
    void stop(std::function<void()> done);
    bool running() const { return m_running; }
    bool finished() const { return m_finished; }
    const std::optional<CLLocation>& lastFix() const { return m_lastFix; }

private:
    struct Glue; // the GLib callbacks
    friend struct Glue;

    void begin(const char* clientPath);
    void setProperties();
    void start();
    void readLocation(const char* path);
    void fail(const std::string& why);
    void deny(const std::string& why);
    void dropConnectTimer();
    // Ends the run: nothing in flight is heard of again; the connection closes unless kept.
    void finish(bool closeConnection = true);

    Settings m_settings;
    Events m_events;
    GCancellable* m_cancellable = nullptr;
    GDBusConnection* m_connection = nullptr;
    GClueClient* m_client = nullptr;
    GSource* m_connectTimer = nullptr;
    int m_propertiesPending = 0;
    bool m_running = false;
    bool m_finished = false;
    std::optional<CLLocation> m_lastFix;
};

} // namespace platform
