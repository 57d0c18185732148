/*
 * Presents a WiFiBackend as a component that hands out WiFiNetwork records and posts named
 * notifications. A listener on the backend turns events into notifications and, after a completed
 * scan, rebuilds the cached record list that availableNetworks() returns; most other calls pass
 * straight to the backend. make() must be used, since start() needs weak_from_this.
 */
#include "platform/wifi/SystemWiFiComponent.h"

#include "platform/foundation/Environment.h"
#include "platform/foundation/NSNotificationCenter.h"
#include "platform/wifi/MacAddress.h"
#include "platform/wifi/WiFiBackend.h"

namespace platform {

namespace {

std::shared_ptr<WiFiNetwork> recordFor(const AccessPoint& ap, const WiFiBackend& backend)
{
    MemoryWiFiNetwork::Fields f;
    // A hidden network's empty SSID gives a record with no name, no saved password and no SSID_STR
    // entry.
    if (!ap.ssid.empty()) {
        f.name = ap.ssid;
        f.password = backend.savedPassword(ap.ssid);
    }
    auto mac = MacAddress::parse(ap.bssid);
    f.dictionary = {{"wifi--setup", {{"RSSI", ap.rssi}}}, {"CHANNEL", ap.channel}};
    // The BSSID key is written only when the BSSID parses, and in unpadded form; joinNetwork reads
    // it back from this same key.
    if (mac)
        f.dictionary["wifi--bssid"] = MacAddress::formatUnpadded(*mac);
    if (!ap.ssid.empty())
        f.dictionary["SSID_STR"] = ap.ssid;
    if (ap.security == WiFiSecurity::WEP)
        f.dictionary["WEP"] = true;
    f.strength = ap.strength;
    f.isAdHoc = ap.adHoc;
    f.hidden = ap.hidden;
    bool enterprise = ap.security == WiFiSecurity::Enterprise;
    f.isEnterprise = enterprise ? 1 : 0;
    // Enterprise networks can never be attempted; other networks can when they are open or when a
    // password is saved for their SSID. Example: a secured, non-enterprise network with no saved
    // password gives 0.
    f.canAttemptJoin = !enterprise && (ap.security == WiFiSecurity::Open || f.password) ? 1 : 0;
    f.requiresSavedPassword = ap.security != WiFiSecurity::Open;
    f.requiresUsernameAndPassword = enterprise;
    return std::make_shared<MemoryWiFiNetwork>(std::move(f));
}

} // namespace

std::shared_ptr<SystemWiFiComponent> SystemWiFiComponent::sharedInstance()
{
    // No backend in the environment means no component; otherwise one is made per environment on
    // first use.
    if (!env().wifi)
        return nullptr;
    return PerEnvironment<SystemWiFiComponent>::get([] { return make(env().wifi, env().notificationCenter); });
}

std::shared_ptr<SystemWiFiComponent> SystemWiFiComponent::make(std::shared_ptr<WiFiBackend> backend,
                                                               std::shared_ptr<NSNotificationCenter> center)
{
    auto c = std::make_shared<SystemWiFiComponent>(std::move(backend), std::move(center));
    c->start();
    return c;
}

SystemWiFiComponent::SystemWiFiComponent(std::shared_ptr<WiFiBackend> backend,
                                         std::shared_ptr<NSNotificationCenter> center)
    : m_backend(std::move(backend))
    , m_center(std::move(center))
{
}

SystemWiFiComponent::~SystemWiFiComponent()
{
    if (m_listener)
        m_backend->removeListener(m_listener);
}

void SystemWiFiComponent::start()
{
    std::weak_ptr<SystemWiFiComponent> weak = weak_from_this();
    // The listener holds the component only weakly, so it never keeps it alive, and events that
    // arrive after it is gone are ignored.
    m_listener = m_backend->addListener([weak](WiFiEvent event) {
        auto self = weak.lock();
        if (!self)
            return;
        const char* name = nullptr;
        switch (event) {
        case WiFiEvent::ScanComplete:
            // Rebuilt before the notification is posted, so observers reading availableNetworks()
            // see the new list.
            self->rebuildRecords();
            name = scanComplete;
            break;
        case WiFiEvent::ScanFailed:
            name = scanFailed;
            break;
        case WiFiEvent::NetworkChanged:
            name = networkChanged;
            break;
        case WiFiEvent::JoinSucceeded:
            name = joinSuccess;
            break;
        case WiFiEvent::JoinFailed:
            name = joinFailed;
            break;
        case WiFiEvent::PowerChanged:
        case WiFiEvent::LinkChanged:
            break; // the Darwin centre's business
        case WiFiEvent::ConnectivityChanged:
            break; // the connectivity monitor's
        }
        if (name)
            self->m_center->postNotificationName(name, self.get());
    });
}

void SystemWiFiComponent::rebuildRecords()
{
    std::vector<std::shared_ptr<WiFiNetwork>> records;
    // Built outside m_mutex, since each record asks the backend for its saved password.
    for (const auto& ap : m_backend->scanResults())
        records.push_back(recordFor(ap, *m_backend));
    std::lock_guard lock(m_mutex);
    m_records = std::move(records);
}

void SystemWiFiComponent::cleanupNetworks()
{
    std::lock_guard lock(m_mutex);
    m_records.clear();
}

void SystemWiFiComponent::loadConfiguration()
{
    // The backend keeps the remembered networks; records pick up their passwords when built.
}

// Both an unpowered radio and a powered one with no interfaces count as disabled.
bool SystemWiFiComponent::enabled() const { return m_backend->powered() && !m_backend->interfaces().empty(); }

void SystemWiFiComponent::setShouldScan(bool shouldScan)
{
    std::lock_guard lock(m_mutex);
    m_shouldScan = shouldScan;
}

bool SystemWiFiComponent::shouldScan() const
{
    std::lock_guard lock(m_mutex);
    return m_shouldScan;
}

void SystemWiFiComponent::scanForNetwork(const std::shared_ptr<WiFiNetwork>&)
{
    // The network argument is ignored. No scan starts while scanning is switched off or the radio
    // is disabled.
    if (!shouldScan() || !enabled())
        return;
    m_backend->startScan();
}

std::vector<std::shared_ptr<WiFiNetwork>> SystemWiFiComponent::availableNetworks() const
{
    std::lock_guard lock(m_mutex);
    return m_records;
}

std::shared_ptr<WiFiNetwork> SystemWiFiComponent::_currentNetwork() const
{
    auto ap = m_backend->currentAccessPoint();
    // A fresh record is built on every call, so it carries the saved password as it is now.
    return ap ? recordFor(*ap, *m_backend) : nullptr;
}

void SystemWiFiComponent::joinNetwork(const std::shared_ptr<WiFiNetwork>& network)
{
    std::string bssid;
    std::string ssid;
    std::optional<std::string> password;
    if (network) {
        auto dict = network->dictionary();
        // A null network, or a record without a string wifi--bssid entry, joins with an empty
        // BSSID; a nameless one joins with an empty SSID.
        if (auto it = dict.find("wifi--bssid"); it != dict.end() && it->is_string())
            bssid = it->get<std::string>();
        ssid = network->name().value_or("");
        password = network->password();
    }
    m_backend->join(bssid, ssid, password);
}

void SystemWiFiComponent::disconnectFromCurrentNetwork() { m_backend->disconnect(); }

void SystemWiFiComponent::forgetNetwork(const std::shared_ptr<WiFiNetwork>& network)
{
    // A null or nameless network forgets nothing.
    if (network && network->name())
        m_backend->forget(*network->name());
}

std::optional<bool> SystemWiFiComponent::isAssociating() const { return m_backend->isAssociating(); }

JoinFailure SystemWiFiComponent::lastJoinFailure() const { return m_backend->lastJoinFailure(); }

bool SystemWiFiComponent::releaseResources(bool release)
{
    // Releasing only turns scanning off; passing false changes nothing, and the call always
    // reports true.
    if (release)
        setShouldScan(false);
    return true;
}

} // namespace platform
