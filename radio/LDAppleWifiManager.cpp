#include "radio/LDAppleWifiManager.h"

#include "platform/foundation/Environment.h"
#include "platform/foundation/PerEnvironment.h"

#include <cstdlib>
#include <iostream>

std::shared_ptr<LDAppleWifiManager> LDAppleWifiManager::sharedInstance()
{
    return platform::PerEnvironment<LDAppleWifiManager>::get();
}

LDAppleWifiManager::LDAppleWifiManager() { init(); }

void LDAppleWifiManager::init()
{
    if (std::atoi(platform::env().profile.systemVersion.c_str()) > 7)
        return;
    std::string error;
    m_library = platform::Apple80211Library::load(platform::apple80211Settings().libraryPath, &error);
    if (!m_library) {
        std::cerr << "Apple80211: " << error << "\n";
        return;
    }
    m_library->open(&m_interface);
    m_library->bind(m_interface, "en0");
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
    auto scanned = nlohmann::json::parse(list, nullptr, false);
    if (!scanned.is_array() || scanned.empty())
        return; // an empty or unreadable result keeps what earlier scans saw
    std::lock_guard lock(m_mutex);
    for (const auto& dictionary : scanned) {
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

void LDAppleWifiManager::setNetworks(std::vector<std::shared_ptr<LDAppleWifiNetwork>> networks)
{
    std::lock_guard lock(m_mutex);
    m_networks = std::move(networks);
}
