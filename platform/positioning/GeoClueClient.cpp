/*
 * Drives one GeoClue run as a chain of asynchronous D-Bus steps, each Glue callback starting the
 * next: connect to the bus under a timer, GetClient on the manager, build a client proxy, set
 * DesktopId and RequestedAccuracyLevel, then Start. Every step shares m_cancellable, so finish()
 * cancels all of them at once, and each callback that sees the cancellation returns before reading
 * its data pointer. fail() and deny() end the run only once, guarded by m_finished, and report
 * through m_events. A location-updated signal leads to a Location proxy whose values become
 * m_lastFix. Stop is sent outside the cancellable, so it can complete after the object is gone.
 */
#include "platform/positioning/GeoClueClient.h"

#include <geoclue.h>

#include <cmath>

namespace platform {

namespace {

constexpr const char* kService = "org.freedesktop.GeoClue2";
constexpr const char* kManagerPath = "/org/freedesktop/GeoClue2/Manager";
constexpr const char* kManagerInterface = "org.freedesktop.GeoClue2.Manager";
constexpr const char* kClientInterface = "org.freedesktop.GeoClue2.Client";

// A callback whose operation was cancelled must not touch its object: cancelling is
// how a finished or destroyed client silences what it left in flight.
bool cancelled(GError* error)
{
    // A non-cancel error is left unfreed and returns false, so the caller still owns it and passes
    // it to the matchers and take().
    if (!error || !g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED))
        return false;
    g_error_free(error);
    return true;
}

// Turns an error into text and frees it; a null error gives "unknown error".
std::string take(GError* error)
{
    std::string text = error ? error->message : "unknown error";
    if (error)
        g_error_free(error);
    return text;
}

// Errors treated as a refusal, reported through deny() rather than fail().
bool deniedError(const GError* error)
{
    return g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_ACCESS_DENIED) ||
        g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_AUTH_FAILED);
}

// Errors meaning GeoClue is not on the bus at all; only GetClient checks these.
bool absentError(const GError* error)
{
    return g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_SERVICE_UNKNOWN) ||
        g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_NAME_HAS_NO_OWNER) ||
        g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_OBJECT);
}

// Outlives the client: it holds its own reference to the connection and the caller's done callback
// until stopped() runs, then deletes itself there.
struct StopCall {
    GDBusConnection* connection;
    std::function<void()> done;
};

} // namespace

// Static callbacks with the C signatures GLib expects; data is the GeoClueClient in all of them
// except stopped, where it is a StopCall.
struct GeoClueClient::Glue {
    static void connected(GObject*, GAsyncResult* result, gpointer data)
    {
        GError* error = nullptr;
        GDBusConnection* connection = g_dbus_connection_new_for_address_finish(result, &error);
        if (cancelled(error))
            return;
        auto* self = static_cast<GeoClueClient*>(data);
        // The connect has answered either way, so the time-out must not fire later with a second
        // failure.
        self->dropConnectTimer();
        if (!connection)
            return self->fail("cannot reach the system bus: " + take(error));
        // The reference returned by the finish call now belongs to m_connection and is released in
        // finish().
        self->m_connection = connection;
        // If the bus closes at any later point, the run ends as a failure.
        g_signal_connect(connection, "closed", G_CALLBACK(closed), self);
        // The reply type (o) makes GDBus turn a reply of any other shape into an error, so
        // gotClient can read the path without checking it.
        g_dbus_connection_call(connection, kService, kManagerPath, kManagerInterface, "GetClient", nullptr,
                               G_VARIANT_TYPE("(o)"), G_DBUS_CALL_FLAGS_NONE, self->m_settings.callTimeoutMs,
                               self->m_cancellable, gotClient, self);
    }

    // Fires only if connected has not run within callTimeoutMs; fail() cancels the connect, whose
    // callback then returns on the cancellation.
    static gboolean connectTimedOut(gpointer data)
    {
        auto* self = static_cast<GeoClueClient*>(data);
        self->fail("the system bus did not answer");
        return G_SOURCE_REMOVE;
    }

    static void gotClient(GObject* source, GAsyncResult* result, gpointer data)
    {
        GError* error = nullptr;
        GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &error);
        if (cancelled(error))
            return;
        auto* self = static_cast<GeoClueClient*>(data);
        // Absent and denied errors are told apart first; anything else is a plain failure.
        if (!reply) {
            if (absentError(error))
                return self->fail("GeoClue (org.freedesktop.GeoClue2) is not on the system bus: " + take(error));
            if (deniedError(error))
                return self->deny("GeoClue refused a client: " + take(error));
            return self->fail("GeoClue gave no client: " + take(error));
        }
        const char* path = nullptr;
        // The &o format borrows the string from reply, so begin() must run before reply is
        // released.
        g_variant_get(reply, "(&o)", &path);
        self->begin(path);
        g_variant_unref(reply);
    }

    static void clientReady(GObject*, GAsyncResult* result, gpointer data)
    {
        GError* error = nullptr;
        GClueClient* client = gclue_client_proxy_new_finish(result, &error);
        if (cancelled(error))
            return;
        auto* self = static_cast<GeoClueClient*>(data);
        if (!client)
            return self->fail("cannot use the GeoClue client: " + take(error));
        self->m_client = client;
        // Proxy calls that give no time-out of their own, Start among them, now wait
        // startTimeoutMs, which leaves room for the user's answer.
        g_dbus_proxy_set_default_timeout(G_DBUS_PROXY(client), self->m_settings.startTimeoutMs);
        // All three handlers take this as their data, so finish() can disconnect them together.
        g_signal_connect(client, "location-updated", G_CALLBACK(locationUpdated), self);
        g_signal_connect(client, "notify::active", G_CALLBACK(activeChanged), self);
        g_signal_connect(client, "notify::g-name-owner", G_CALLBACK(ownerChanged), self);
        self->setProperties();
    }

    static void propertySet(GObject* source, GAsyncResult* result, gpointer data)
    {
        GError* error = nullptr;
        GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &error);
        if (cancelled(error))
            return;
        auto* self = static_cast<GeoClueClient*>(data);
        if (!reply) {
            if (deniedError(error))
                return self->deny("GeoClue refused the client's settings: " + take(error));
            return self->fail("cannot configure the GeoClue client: " + take(error));
        }
        g_variant_unref(reply);
        // Start needs both Set calls to succeed; the counter set to 2 in setProperties reaches
        // zero on the second answer, in whichever order the answers come.
        if (--self->m_propertiesPending == 0)
            self->start();
    }

    static void started(GObject* source, GAsyncResult* result, gpointer data)
    {
        GError* error = nullptr;
        gboolean ok = gclue_client_call_start_finish(GCLUE_CLIENT(source), result, &error);
        if (cancelled(error))
            return;
        auto* self = static_cast<GeoClueClient*>(data);
        if (!ok) {
            if (deniedError(error))
                return self->deny("GeoClue denied positioning: " + take(error));
            // A time-out is reported with its own wording but, like other errors, as a failure
            // rather than a denial.
            if (g_error_matches(error, G_IO_ERROR, G_IO_ERROR_TIMED_OUT))
                return self->fail("GeoClue did not start in time: " + take(error));
            return self->fail("GeoClue did not start: " + take(error));
        }
        // Running is set before the started event, so fixes from now on go straight to
        // m_events.fix.
        self->m_running = true;
        if (self->m_events.started)
            self->m_events.started();
        // GeoClue announces a location it already has before it answers Start.
        if (self->m_lastFix && self->m_events.fix)
            self->m_events.fix(*self->m_lastFix);
    }

    static void locationUpdated(GClueClient*, const char*, const char* newPath, gpointer data)
    {
        static_cast<GeoClueClient*>(data)->readLocation(newPath);
    }

    static void locationReady(GObject*, GAsyncResult* result, gpointer data)
    {
        GError* error = nullptr;
        GClueLocation* location = gclue_location_proxy_new_finish(result, &error);
        if (cancelled(error))
            return;
        auto* self = static_cast<GeoClueClient*>(data);
        if (!location) {
            g_error_free(error); // the next update may do better
            return;
        }
        // Without a cached Latitude the object is skipped and only released.
        GVariant* latitude = g_dbus_proxy_get_cached_property(G_DBUS_PROXY(location), "Latitude");
        if (latitude) {
            g_variant_unref(latitude);
            double lat = gclue_location_get_latitude(location), lon = gclue_location_get_longitude(location);
            double accuracy = gclue_location_get_accuracy(location), altitude = gclue_location_get_altitude(location);
            double when = 0;
            if (GVariant* stamp = gclue_location_get_timestamp(location)) {
                guint64 seconds = 0, micros = 0;
                g_variant_get(stamp, "(tt)", &seconds, &micros);
                // For example, a stamp of 100 seconds and 250000 microseconds gives 100.25; a
                // missing stamp leaves 0.
                when = double(seconds) + double(micros) / 1e6;
            }
            // GeoClue marks an unknown altitude with the most negative double.
            if (!std::isfinite(altitude) || altitude < -1e300)
                altitude = 0;
            // -1 stands for an unknown accuracy in the CLLocation built below.
            if (!std::isfinite(accuracy) || accuracy < 0)
                accuracy = -1;
            // Coordinates that are not finite or lie outside ±90 and ±180 are dropped without
            // touching m_lastFix.
            if (std::isfinite(lat) && std::isfinite(lon) && std::fabs(lat) <= 90 && std::fabs(lon) <= 180) {
                // The fix is kept even before Start answers, so started() can replay it; it is
                // passed on at once only while running.
                self->m_lastFix = CLLocation(lat, lon, altitude, accuracy, when);
                if (self->m_running && self->m_events.fix)
                    self->m_events.fix(*self->m_lastFix);
            }
        }
        g_object_unref(location);
    }

    static void activeChanged(GObject* object, GParamSpec*, gpointer data)
    {
        auto* self = static_cast<GeoClueClient*>(data);
        // Only a running client going inactive matters; becoming active, and changes during
        // start-up or after finish, are ignored.
        if (!self->m_running || gclue_client_get_active(GCLUE_CLIENT(object)))
            return;
        // The proxy also forgets Active when GeoClue leaves the bus: that is no denial.
        gchar* owner = g_dbus_proxy_get_name_owner(G_DBUS_PROXY(object));
        if (!owner)
            return self->fail("GeoClue left the system bus");
        g_free(owner);
        // Going inactive without our Stop: the user took the permission back.
        self->deny("GeoClue withdrew the permission to locate");
    }

    static void ownerChanged(GObject* object, GParamSpec*, gpointer data)
    {
        // Any change of owner triggers this; a new owner is ignored, and only losing the owner
        // ends the run.
        gchar* owner = g_dbus_proxy_get_name_owner(G_DBUS_PROXY(object));
        if (!owner)
            return static_cast<GeoClueClient*>(data)->fail("GeoClue left the system bus");
        g_free(owner);
    }

    static void closed(GDBusConnection*, gboolean, GError*, gpointer data)
    {
        static_cast<GeoClueClient*>(data)->fail("the system bus connection closed");
    }

    static void stopped(GObject* source, GAsyncResult* result, gpointer data)
    {
        auto* call = static_cast<StopCall*>(data);
        // The Stop answer, error or time-out is not examined: the connection is closed and
        // released in every case.
        if (GVariant* reply = g_dbus_proxy_call_finish(G_DBUS_PROXY(source), result, nullptr))
            g_variant_unref(reply);
        g_dbus_connection_close(call->connection, nullptr, nullptr, nullptr);
        g_object_unref(call->connection);
        // done runs here, on the context's thread, whether or not the GeoClueClient still exists.
        if (call->done)
            call->done();
        delete call;
    }
};

// Work starts at once, so the object must be created on the thread whose default context will run
// its timer and callbacks.
GeoClueClient::GeoClueClient(Settings settings, Events events)
    : m_settings(std::move(settings))
    , m_events(std::move(events))
{
    m_cancellable = g_cancellable_new();
    // An empty address means the system bus; if no address is found it stays empty, and the
    // connect attempt reports the failure.
    if (m_settings.busAddress.empty()) {
        gchar* address = g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SYSTEM, nullptr, nullptr);
        m_settings.busAddress = address ? address : "";
        g_free(address);
    }
    // Connecting has no time-out of its own: a socket whose peer never answers would wait forever.
    m_connectTimer = g_timeout_source_new(guint(m_settings.callTimeoutMs));
    // There is no destroy notify because the timer holds a plain pointer to this; dropConnectTimer
    // destroys it before the object goes.
    g_source_set_callback(m_connectTimer, Glue::connectTimedOut, this, nullptr);
    g_source_attach(m_connectTimer, g_main_context_get_thread_default());
    g_dbus_connection_new_for_address(m_settings.busAddress.c_str(),
                                      GDBusConnectionFlags(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                                           G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
                                      nullptr, m_cancellable, Glue::connected, this);
}

// finish() cancels everything in flight before m_cancellable is released, so pending callbacks see
// the cancellation and return.
GeoClueClient::~GeoClueClient()
{
    finish();
    g_object_unref(m_cancellable);
}

void GeoClueClient::begin(const char* clientPath)
{
    gclue_client_proxy_new(m_connection, G_DBUS_PROXY_FLAGS_NONE, kService, clientPath, m_cancellable,
                           Glue::clientReady, this);
}

void GeoClueClient::setProperties()
{
    // Set explicitly and answered, unlike the proxy's setters, so a refusal is heard.
    const char* path = g_dbus_proxy_get_object_path(G_DBUS_PROXY(m_client));
    // The floating variants are consumed by g_variant_new and g_dbus_connection_call, so none is
    // released here.
    GVariant* values[] = {
        g_variant_new("(ssv)", kClientInterface, "DesktopId", g_variant_new_string(m_settings.desktopId.c_str())),
        g_variant_new("(ssv)", kClientInterface, "RequestedAccuracyLevel",
                      g_variant_new_uint32(m_settings.accuracyLevel)),
    };
    // Set before the calls go out; propertySet decrements it once per answer.
    m_propertiesPending = 2;
    for (GVariant* value : values)
        g_dbus_connection_call(m_connection, kService, path, "org.freedesktop.DBus.Properties", "Set", value, nullptr,
                               G_DBUS_CALL_FLAGS_NONE, m_settings.callTimeoutMs, m_cancellable, Glue::propertySet,
                               this);
}

void GeoClueClient::start() { gclue_client_call_start(m_client, m_cancellable, Glue::started, this); }

void GeoClueClient::readLocation(const char* path)
{
    // A null, malformed or root path leads to no proxy request.
    if (!path || !g_variant_is_object_path(path) || g_strcmp0(path, "/") == 0)
        return;
    // Each Location object is read once and then released, so its signals are not needed.
    gclue_location_proxy_new(m_connection, G_DBUS_PROXY_FLAGS_DO_NOT_CONNECT_SIGNALS, kService, path, m_cancellable,
                             Glue::locationReady, this);
}

void GeoClueClient::stop(std::function<void()> done)
{
    // With nothing started there is no Stop to send: the run is finished at once, and done runs
    // synchronously before stop() returns.
    if (m_finished || !m_client || !m_running) {
        finish();
        if (done)
            done();
        return;
    }
    // The StopCall takes its own reference to the connection, because finish() below drops
    // m_connection's.
    auto* call = new StopCall{G_DBUS_CONNECTION(g_object_ref(m_connection)), std::move(done)};
    // There is no cancellable, so the finish() right after cannot silence the Stop; its data is
    // the StopCall, not this, so the answer may come after destruction.
    g_dbus_proxy_call(G_DBUS_PROXY(m_client), "Stop", nullptr, G_DBUS_CALL_FLAGS_NONE, m_settings.callTimeoutMs,
                      nullptr, Glue::stopped, call);
    // Passing false keeps the connection open for the Stop; stopped() closes it.
    finish(false);
}

void GeoClueClient::fail(const std::string& why)
{
    // Only the first failure or denial is reported; later ones, such as a closed bus after the
    // owner left, are dropped.
    if (m_finished)
        return;
    // The run ends before the handler runs, so inside the handler finished() is true and running()
    // false.
    finish();
    if (m_events.failed)
        m_events.failed(why);
}

void GeoClueClient::deny(const std::string& why)
{
    if (m_finished)
        return;
    finish();
    if (m_events.denied)
        m_events.denied(why);
}

void GeoClueClient::dropConnectTimer()
{
    if (!m_connectTimer)
        return;
    // Destroying detaches the timer so it cannot fire; the unref drops the reference taken by
    // g_timeout_source_new.
    g_source_destroy(m_connectTimer);
    g_source_unref(m_connectTimer);
    m_connectTimer = nullptr;
}

// Can run more than once: each resource is checked and cleared as it is released.
void GeoClueClient::finish(bool closeConnection)
{
    m_finished = true;
    m_running = false;
    // Cancelling first makes every queued callback return early instead of reaching a client that
    // is being torn down.
    g_cancellable_cancel(m_cancellable);
    dropConnectTimer();
    if (m_client) {
        // The handlers are disconnected before the unref, so no later signal reaches this object
        // even if another reference keeps the proxy alive.
        g_signal_handlers_disconnect_by_data(m_client, this);
        g_object_unref(m_client);
        m_client = nullptr;
    }
    if (m_connection) {
        g_signal_handlers_disconnect_by_data(m_connection, this);
        if (closeConnection)
            g_dbus_connection_close(m_connection, nullptr, nullptr, nullptr);
        g_object_unref(m_connection);
        m_connection = nullptr;
    }
}

} // namespace platform
