/*
 * Builds in-memory network records shaped like a scan result and changes their fields under the
 * record's mutex; readers copy the whole field set under the same lock, so they see either the old
 * set or the new one.
 */
#include "platform/wifi/WiFiNetwork.h"

namespace platform {

std::shared_ptr<MemoryWiFiNetwork> MemoryWiFiNetwork::make(const std::string& name, const std::string& bssid,
                                                           double rssi, double strength)
{
    Fields f;
    f.name = name;
    // For make("Cafe", bssid, -58, 0.75) the dictionary is {"wifi--bssid": bssid, "wifi--setup":
    // {"RSSI": -58}}.
    f.dictionary = {{"wifi--bssid", bssid}, {"wifi--setup", {{"RSSI", rssi}}}};
    f.strength = strength;
    // Set to 1, unlike the Fields default of 0.
    f.canAttemptJoin = 1;
    return std::make_shared<MemoryWiFiNetwork>(std::move(f));
}

void MemoryWiFiNetwork::setPassword(const std::string& password)
{
    std::lock_guard lock(m_mutex);
    m_fields.password = password;
}

void MemoryWiFiNetwork::setFields(Fields fields)
{
    std::lock_guard lock(m_mutex);
    m_fields = std::move(fields);
}

} // namespace platform
