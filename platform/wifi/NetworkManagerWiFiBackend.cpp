/*
 * Adapts a NetworkManagerClient's reports to the WiFiBackend interface: the client calls back into
 * this object, which caches what it reports under m_mutex and emits the matching WiFiEvents.
 * Queries read only that cache, while commands pass straight to the client. The reports capture
 * the raw this, and the destructor resets m_client before any other member goes. Once m_closing is
 * set, reports still update the cache but emit nothing.
 */
#include "platform/wifi/NetworkManagerWiFiBackend.h"

#include "platform/foundation/Environment.h"
#include "platform/foundation/MainLoop.h"
#include "platform/wifi/MacAddress.h"

namespace platform {

namespace {

bool sameLink(const std::optional<AccessPoint>& a, const std::optional<AccessPoint>& b)
{
    // Two links are the same when both are absent, or both present with equal SSIDs and BSSIDs
    // that MacAddress::same matches; a link present on one side only always differs.
    if (!a || !b)
        return a.has_value() == b.has_value();
    return a->ssid == b->ssid && MacAddress::same(a->bssid, b->bssid);
}

} // namespace

std::shared_ptr<NetworkManagerWiFiBackend> NetworkManagerWiFiBackend::make(std::shared_ptr<MainLoop> loop)
{
    // With no loop given, the environment's main loop is used. start() runs only once a shared_ptr
    // owns the backend, because weak_from_this() is empty before that.
    auto backend = std::make_shared<NetworkManagerWiFiBackend>(loop ? std::move(loop) : env().mainLoop);
    backend->start();
    return backend;
}

bool NetworkManagerWiFiBackend::onSystemBus(std::string& why)
{
    return NetworkManagerClient::nameOnSystemBus("org.freedesktop.NetworkManager", why);
}

NetworkManagerWiFiBackend::NetworkManagerWiFiBackend(std::shared_ptr<MainLoop> loop)
    : m_loop(std::move(loop))
{
}

NetworkManagerWiFiBackend::~NetworkManagerWiFiBackend()
{
    // Set before the client goes, so reports delivered while it shuts down emit no events.
    m_closing = true;
    m_client.reset();
}

void NetworkManagerWiFiBackend::start()
{
    std::weak_ptr<NetworkManagerWiFiBackend> weak = weak_from_this();
    NetworkManagerClient::Reports r;
    r.seen = [this](const NetworkManagerClient::Seen& now) { seen(now); };
    r.scanned = [this](std::optional<std::vector<AccessPoint>> aps) { scanned(std::move(aps)); };
    r.joined = [this](bool joined, bool wrongPassword) {
        {
            std::lock_guard lock(m_mutex);
            // A failed join counts as WrongPassword only when the client says so, and as Other
            // otherwise; a success resets it to None.
            m_lastJoinFailure = joined ? JoinFailure::None
                : wrongPassword        ? JoinFailure::WrongPassword
                                       : JoinFailure::Other;
        }
        if (!m_closing)
            emit(joined ? WiFiEvent::JoinSucceeded : WiFiEvent::JoinFailed);
    };
    r.associating = [this](bool associating) {
        std::lock_guard lock(m_mutex);
        m_associating = associating;
    };
    r.saved = [this](std::map<std::string, std::string> passwords) {
        std::lock_guard lock(m_mutex);
        m_saved = std::move(passwords);
    };
    r.ready = [this] {
        {
            std::lock_guard lock(m_mutex);
            m_ready = true;
        }
        // Notified after the lock is released, so woken waitUntilReady callers can take the mutex
        // at once.
        m_readyChanged.notify_all();
    };
    auto loop = m_loop;
    // Time-outs hand the loop only a weak reference to the backend, so a pending time-out does not
    // keep it alive.
    r.later = [loop, weak](double seconds, std::function<void()> task) { loop->after(seconds, weak, std::move(task)); };
    r.waiting = [loop] {
        // The loop is turned one step only when this is already the loop's thread; from any other
        // thread the wait does nothing here.
        if (loop->onLoopThread())
            loop->runOnce();
    };
    m_client = std::make_unique<NetworkManagerClient>(std::move(r), scanTimeOut, joinTimeOut);
}

void NetworkManagerWiFiBackend::seen(const NetworkManagerClient::Seen& now)
{
    NetworkManagerClient::Seen before;
    {
        std::lock_guard lock(m_mutex);
        // Swapped under the lock and compared outside it, so no event is emitted with m_mutex
        // held. Example: power going from on to off while the link is lost emits PowerChanged,
        // then NetworkChanged and LinkChanged.
        before = std::exchange(m_seen, now);
    }
    if (m_closing)
        return;
    if (before.powered != now.powered)
        emit(WiFiEvent::PowerChanged);
    if (!sameLink(before.current, now.current)) {
        emit(WiFiEvent::NetworkChanged);
        emit(WiFiEvent::LinkChanged);
    }
    if (before.checksConnectivity != now.checksConnectivity || before.connectivity != now.connectivity)
        emit(WiFiEvent::ConnectivityChanged);
}

std::optional<Connectivity> NetworkManagerWiFiBackend::connectivity() const
{
    std::lock_guard lock(m_mutex);
    if (!m_seen.running || !m_seen.checksConnectivity)
        return std::nullopt;
    return m_seen.connectivity;
}

void NetworkManagerWiFiBackend::checkConnectivity() { m_client->checkConnectivity(); }

void NetworkManagerWiFiBackend::scanned(std::optional<std::vector<AccessPoint>> aps)
{
    // A failed scan (no list) leaves the previous results in place and only reports ScanFailed.
    if (aps) {
        std::lock_guard lock(m_mutex);
        m_lastScan = std::move(*aps);
    }
    if (!m_closing)
        emit(aps ? WiFiEvent::ScanComplete : WiFiEvent::ScanFailed);
}

std::vector<std::string> NetworkManagerWiFiBackend::interfaces() const
{
    std::lock_guard lock(m_mutex);
    return m_seen.interfaces;
}

bool NetworkManagerWiFiBackend::powered() const
{
    std::lock_guard lock(m_mutex);
    return m_seen.powered;
}

void NetworkManagerWiFiBackend::setPowerAllowed(bool allowed) { m_client->setWirelessEnabled(allowed); }

std::optional<AccessPoint> NetworkManagerWiFiBackend::currentAccessPoint() const
{
    std::lock_guard lock(m_mutex);
    return m_seen.current;
}

std::vector<AccessPoint> NetworkManagerWiFiBackend::scanResults() const
{
    std::lock_guard lock(m_mutex);
    return m_lastScan;
}

void NetworkManagerWiFiBackend::startScan() { m_client->scan(); }

void NetworkManagerWiFiBackend::join(const std::string& bssid, const std::string& ssid,
                                     const std::optional<std::string>& password)
{
    {
        std::lock_guard lock(m_mutex);
        // Set at once, so isAssociating() is true straight after the call; the client's
        // associating report later overwrites it.
        m_associating = true;
    }
    m_client->join(bssid, ssid, password);
}

void NetworkManagerWiFiBackend::disconnect() { m_client->disconnect(); }

bool NetworkManagerWiFiBackend::isAssociating() const
{
    std::lock_guard lock(m_mutex);
    return m_associating;
}

JoinFailure NetworkManagerWiFiBackend::lastJoinFailure() const
{
    std::lock_guard lock(m_mutex);
    return m_lastJoinFailure;
}

std::optional<std::string> NetworkManagerWiFiBackend::savedPassword(const std::string& ssid) const
{
    std::lock_guard lock(m_mutex);
    auto it = m_saved.find(ssid);
    return it == m_saved.end() ? std::nullopt : std::optional(it->second);
}

void NetworkManagerWiFiBackend::forget(const std::string& ssid)
{
    {
        std::lock_guard lock(m_mutex);
        m_saved.erase(ssid);
    }
    m_client->forget(ssid);
}

bool NetworkManagerWiFiBackend::ready() const
{
    std::lock_guard lock(m_mutex);
    return m_ready;
}

bool NetworkManagerWiFiBackend::waitUntilReady(double seconds) const
{
    std::unique_lock lock(m_mutex);
    // The predicate covers spurious wake-ups and a first look that has already finished; the
    // result is false when time runs out with m_ready still unset.
    return m_readyChanged.wait_for(lock, std::chrono::duration<double>(seconds), [this] { return m_ready; });
}

bool NetworkManagerWiFiBackend::running() const
{
    std::lock_guard lock(m_mutex);
    return m_seen.running;
}

bool NetworkManagerWiFiBackend::idle() const { return m_client->idle(); }

} // namespace platform
