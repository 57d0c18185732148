/*
 * Runs one GeoClueClient at a time on its own GLibThread and turns its events into PositionSource
 * calls: started authorises the source, each fix is delivered, and denial and failure set the
 * status and fail the subscribers. Subscriber changes can arrive on any thread and are handed to
 * the GLib thread with invoke(); m_client, m_stopsInFlight and m_closing are touched only there.
 * When a run has finished, the next subscriber to arrive starts a new client. isOnSystemBus is
 * separate from this: a blocking probe on a private context.
 */
#include "platform/positioning/GeoCluePositionSource.h"

#include <gio/gio.h>

#include <iostream>

namespace platform {

GeoCluePositionSource::GeoCluePositionSource(Settings settings, CLAuthorizationStatus status)
    : PositionSource(status)
    , m_settings(std::move(settings))
{
    // Asking changes nothing by itself: GeoClue (through the desktop's agent) decides
    // when the client starts.
    setAnswerToRequest(kCLAuthorizationStatusNotDetermined);
}

// The teardown task runs after all earlier work; while Stops are pending, the thread keeps running
// until the last done callback quits it.
GeoCluePositionSource::~GeoCluePositionSource()
{
    // A Stop still on its way is let finish (its call has a time-out), so nothing of
    // this object is left behind on the GLib thread.
    m_thread.invoke([this] {
        // Destroying the client cancels its in-flight calls on the thread that owns them.
        m_client.reset();
        m_closing = true;
        if (m_stopsInFlight == 0)
            m_thread.quit();
    });
    m_thread.join();
}

std::string GeoCluePositionSource::lastProblem() const
{
    std::lock_guard lock(m_problemMutex);
    return m_problem;
}

void GeoCluePositionSource::report(const std::string& why)
{
    {
        std::lock_guard lock(m_problemMutex);
        m_problem = why;
    }
    std::cerr << "lingdu-wifi: location: " << why << std::endl;
}

void GeoCluePositionSource::subscriberAdded(Token token)
{
    m_thread.invoke([this, token] {
        // A live client is reused; the new subscriber gets the latest fix only after Start has
        // been answered, and until then it waits for deliver.
        if (m_client && !m_client->finished()) {
            if (m_client->running() && m_client->lastFix())
                deliverTo(token, *m_client->lastFix());
            return;
        }
        // The count is checked again because the subscriber may have left before this task ran.
        if (subscriberCount() > 0)
            begin();
    });
}

void GeoCluePositionSource::lastSubscriberRemoved()
{
    m_thread.invoke([this] {
        // A subscriber who arrived in the meantime keeps the client running.
        if (subscriberCount() > 0 || !m_client)
            return;
        // The counter goes up before stop(), because done may run synchronously inside it when
        // nothing had started.
        ++m_stopsInFlight;
        m_client->stop([this] {
            if (--m_stopsInFlight == 0 && m_closing)
                m_thread.quit();
        });
        // The client can go at once, since its StopCall carries done on its own.
        m_client.reset();
        m_running = false;
    });
}

// The events run on the GLib thread; deliver, fail and setAuthorizationStatus post subscriber
// handlers on to the main loop.
void GeoCluePositionSource::begin()
{
    GeoClueClient::Events events;
    events.started = [this] {
        m_running = true;
        // Only an unauthorised status is raised; one that is already authorised is kept.
        if (!isAuthorized(authorizationStatus()))
            setAuthorizationStatus(kCLAuthorizationStatusAuthorizedWhenInUse);
    };
    events.fix = [this](const CLLocation& fix) { deliver(fix); };
    events.denied = [this](const std::string& why) {
        m_running = false;
        report(why);
        // The status changes first, so fixes still queued for the main loop are dropped by the
        // base class's check.
        setAuthorizationStatus(kCLAuthorizationStatusDenied);
        fail(CLError{kCLErrorDenied});
    };
    events.failed = [this](const std::string& why) {
        m_running = false;
        report(why);
        fail(CLError{kCLErrorLocationUnknown});
    };
    m_client = std::make_unique<GeoClueClient>(m_settings, std::move(events));
}

namespace {

// The state of one look at the bus, on a private context; heap-held so that a bus
// that never answers can be walked away from.
struct Probe {
    GCancellable* cancellable = g_cancellable_new();
    GDBusConnection* connection = nullptr;
    int timeoutMs = 1000;
    // Answers still owed: 1 for the connect, then 2 more for the two bus queries.
    int pending = 1;
    bool found = false;
    bool timedOut = false;
};

void answered(GObject* source, GAsyncResult* result, gpointer data)
{
    auto* probe = static_cast<Probe*>(data);
    // The count goes down before any early return, so a failed call still counts as answered.
    --probe->pending;
    GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, nullptr);
    if (!reply)
        return;
    // The reply type tells which of the two queries answered.
    if (g_variant_is_of_type(reply, G_VARIANT_TYPE("(b)"))) {
        gboolean owned = FALSE;
        g_variant_get(reply, "(b)", &owned);
        probe->found = probe->found || owned;
    } else {
        GVariantIter* names = nullptr;
        const char* name = nullptr;
        g_variant_get(reply, "(as)", &names);
        while (g_variant_iter_next(names, "&s", &name))
            probe->found = probe->found || g_strcmp0(name, "org.freedesktop.GeoClue2") == 0;
        g_variant_iter_free(names);
    }
    g_variant_unref(reply);
}

void connected(GObject*, GAsyncResult* result, gpointer data)
{
    auto* probe = static_cast<Probe*>(data);
    --probe->pending;
    probe->connection = g_dbus_connection_new_for_address_finish(result, nullptr);
    if (!probe->connection)
        return;
    // Running now, or started by the bus on first use.
    probe->pending += 2;
    g_dbus_connection_call(probe->connection, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                           "NameHasOwner", g_variant_new("(s)", "org.freedesktop.GeoClue2"), G_VARIANT_TYPE("(b)"),
                           G_DBUS_CALL_FLAGS_NONE, probe->timeoutMs, probe->cancellable, answered, probe);
    g_dbus_connection_call(probe->connection, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                           "ListActivatableNames", nullptr, G_VARIANT_TYPE("(as)"), G_DBUS_CALL_FLAGS_NONE,
                           probe->timeoutMs, probe->cancellable, answered, probe);
}

gboolean timedOut(gpointer data)
{
    static_cast<Probe*>(data)->timedOut = true;
    return G_SOURCE_REMOVE;
}

} // namespace

// Blocks the caller while a private context, pushed as thread default, runs the probe's callbacks
// here.
bool GeoCluePositionSource::isOnSystemBus(int timeoutMs, const std::string& busAddress)
{
    gchar* address = busAddress.empty() ? g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SYSTEM, nullptr, nullptr)
                                        : g_strdup(busAddress.c_str());
    if (!address)
        return false;
    GMainContext* context = g_main_context_new();
    g_main_context_push_thread_default(context);
    auto* probe = new Probe;
    probe->timeoutMs = timeoutMs;
    // Iterates until nothing is owed or ms have passed; with timeoutMs 1000 the whole probe takes
    // at most about 1200 ms.
    auto wait = [&](int ms) {
        probe->timedOut = false;
        GSource* timer = g_timeout_source_new(guint(ms));
        g_source_set_callback(timer, timedOut, probe, nullptr);
        g_source_attach(timer, context);
        while (probe->pending > 0 && !probe->timedOut)
            g_main_context_iteration(context, TRUE);
        g_source_destroy(timer);
        g_source_unref(timer);
    };
    g_dbus_connection_new_for_address(address,
                                      GDBusConnectionFlags(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                                           G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
                                      nullptr, probe->cancellable, connected, probe);
    g_free(address);
    wait(timeoutMs);
    const bool found = probe->found;
    // Cancelled work answers promptly; if even that does not come, the probe is left behind.
    g_cancellable_cancel(probe->cancellable);
    // A short grace for the cancelled calls to report back.
    wait(200);
    g_main_context_pop_thread_default(context);
    // The probe and context are freed only when nothing is owed; otherwise a late callback could
    // still write to the probe, so both stay allocated.
    if (probe->pending == 0) {
        if (probe->connection) {
            g_dbus_connection_close(probe->connection, nullptr, nullptr, nullptr);
            g_object_unref(probe->connection);
        }
        g_object_unref(probe->cancellable);
        delete probe;
        g_main_context_unref(context);
    }
    return found;
}

} // namespace platform
