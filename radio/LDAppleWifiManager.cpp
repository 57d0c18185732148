/*
 * Wraps the Apple80211 library for one manager per environment. Construction loads the library and
 * opens and binds "en0"; only when both steps succeed are the library and handle kept, and
 * otherwise scans do nothing and associating returns -1. Scans merge parsed results into a
 * BSSID-keyed map under the mutex, and every reader copies from that map under the same lock.
 */
#include "radio/LDAppleWifiManager.h"

#include "platform/foundation/Environment.h"
#include "platform/foundation/PerEnvironment.h"

#include <cstdlib>

std::shared_ptr<LDAppleWifiManager> LDAppleWifiManager::sharedInstance()
{
    return platform::PerEnvironment<LDAppleWifiManager>::get();
}

LDAppleWifiManager::LDAppleWifiManager() { init(); }

void LDAppleWifiManager::init()
{
    // atoi reads the leading integer: "7.1" gives 7 and goes on, "8.0" returns here with no
    // library and no reason set.
    if (std::atoi(platform::env().profile.systemVersion.c_str()) > 7)
        return;
    // A failed load leaves its reason in m_unavailableReason.
    auto library = platform::Apple80211Library::load(platform::apple80211Settings().libraryPath, &m_unavailableReason);
    if (!library)
        return;
    // An interface that cannot be opened or bound leaves the manager without the path, as
    // a missing library does; a handle that was opened is closed again.
    void* interface = nullptr;
    if (int status = library->open(&interface); status != 0 || !interface) {
        m_unavailableReason = "Apple80211Open failed with status " + std::to_string(status);
        return;
    }
    if (int status = library->bind(interface, "en0"); status != 0) {
        m_unavailableReason = "Apple80211BindToInterface failed with status " + std::to_string(status);
        library->close(interface);
        return;
    }
    // Both are stored only after open and bind succeed, so the destructor closes only a bound
    // handle.
    m_library = std::move(library);
    m_interface = interface;
}

LDAppleWifiManager::~LDAppleWifiManager()
{
    if (m_library && m_interface)
        m_library->close(m_interface);
}

void LDAppleWifiManager::scanNetworks()
{
    if (!m_library)
        return;
    const char* list = nullptr;
    m_library->scan(m_interface, &list, "{}");
    if (!list)
        return;
    // Parsed with exceptions off; text that is not JSON becomes a discarded value and returns
    // below.
    auto scanned = nlohmann::json::parse(list, nullptr, false);
    if (!scanned.is_array() || scanned.empty())
        return; // an empty or unreadable result keeps what earlier scans saw
    std::lock_guard lock(m_mutex);
    for (const auto& dictionary : scanned) {
        // An entry without a BSSID has nothing to be filed under.
        const auto bssid = dictionary.is_object() ? dictionary.value("BSSID", nlohmann::json()) : nlohmann::json();
        if (!bssid.is_string() || bssid.get_ref<const std::string&>().empty())
            continue;
        // Filed under the network's own BSSID() rather than the raw dictionary text.
        auto network = std::make_shared<LDAppleWifiNetwork>(dictionary);
        // A later sighting of a BSSID replaces the earlier one; networks not seen stay.
        m_networksdict[network->BSSID()] = network;
    }
}

std::vector<std::shared_ptr<LDAppleWifiNetwork>> LDAppleWifiManager::networks() const
{
    std::lock_guard lock(m_mutex);
    std::vector<std::shared_ptr<LDAppleWifiNetwork>> out;
    for (const auto& [bssid, network] : m_networksdict)
        out.push_back(network);
    return out;
}

std::int32_t LDAppleWifiManager::numberOfNetworks() const
{
    std::lock_guard lock(m_mutex);
    // Counts distinct BSSIDs seen across all scans so far, not just the last one.
    return std::int32_t(m_networksdict.size());
}

std::shared_ptr<LDAppleWifiNetwork> LDAppleWifiManager::networkByBSSID(const std::string& bssid) const
{
    std::lock_guard lock(m_mutex);
    auto it = m_networksdict.find(bssid);
    return it == m_networksdict.end() ? nullptr : it->second;
}

std::int32_t LDAppleWifiManager::associateToNetworkInfo(const nlohmann::json& info)
{
    // -1 when the library never loaded; otherwise the library's answer for the info sent as JSON
    // text.
    if (!m_library)
        return -1;
    return m_library->associate(m_interface, info.dump().c_str(), 0);
}

LDAppleWifiManager::NetworkMap LDAppleWifiManager::networksdict() const
{
    std::lock_guard lock(m_mutex);
    return m_networksdict;
}

void LDAppleWifiManager::setNetworksdict(NetworkMap networks)
{
    std::lock_guard lock(m_mutex);
    m_networksdict = std::move(networks);
}

// Fills m_networks, a list apart from the map that networks() and the lookups read.
void LDAppleWifiManager::setNetworks(std::vector<std::shared_ptr<LDAppleWifiNetwork>> networks)
{
    std::lock_guard lock(m_mutex);
    m_networks = std::move(networks);
}
