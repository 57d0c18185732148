#include "radio/LDAppleWifiNetwork.h"

#include "radio/BSSIDFormat.h"

#include <cstdio>

void LDAppleWifiNetwork::initWithDictionary(const nlohmann::json& d)
{
    m_appledata = d;
    bool isObject = d.is_object();
    if (isObject && d.contains("SSID_STR") && d["SSID_STR"].is_string() &&
        !d["SSID_STR"].get_ref<const std::string&>().empty())
        m_SSID = d["SSID_STR"].get<std::string>();
    else
        m_SSID = "unknown";
    m_RSSI = isObject && d.contains("RSSI") ? BSSIDFormat::floatValue(d["RSSI"]) : 0.0f;
    std::optional<std::string> bssid;
    if (isObject && d.contains("BSSID") && d["BSSID"].is_string())
        bssid = d["BSSID"].get<std::string>();
    m_BSSID = getformattedBSSID(bssid).value_or("");
}

std::optional<std::string> LDAppleWifiNetwork::getformattedBSSID(const std::optional<std::string>& bssid) const
{
    return BSSIDFormat::formatted(bssid);
}

std::string LDAppleWifiNetwork::signalString() const
{
    char text[64];
    std::snprintf(text, sizeof text, "%.0f", static_cast<double>(-m_RSSI));
    return text;
}
