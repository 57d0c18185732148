/*
 * Fills a scanned network from a platform record and turns its RSSI and strength into bars,
 * percentages and a debug line. The BSSID and RSSI come from the record's dictionary, and the
 * strength comes from the record itself. The current-network flag is set when either the name or
 * the normalised BSSID matches the caller's current values.
 */
#include "radio/LDWifiNetwork.h"

#include "radio/BSSIDFormat.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

std::optional<std::string> LDWifiNetwork::getformattedBSSID(const std::optional<std::string>& bssid)
{
    return BSSIDFormat::formatted(bssid);
}

void LDWifiNetwork::fillFromSysWiFiNetwork(const NetworkRef& r, const std::optional<std::string>& currentSSID,
                                           const std::optional<std::string>& currentBSSID)
{
    // A null record leaves every field untouched.
    if (!r)
        return;
    m_password = r->password().value_or("");
    m_username = r->username().value_or("");
    auto name = r->name();
    // An absent or empty name gets the fixed placeholder text. A matching current name only ever
    // sets the flag; it never clears it.
    m_SSID = name && !name->empty() ? *name : "未知";
    if (currentSSID && m_SSID == *currentSSID)
        m_isCurrentNetwork = true;

    nlohmann::json dict = r->dictionary();
    std::optional<std::string> bssid;
    // Only a string under that key counts; anything else leaves the BSSID empty.
    if (dict.is_object() && dict.contains("wifi--bssid") && dict["wifi--bssid"].is_string())
        bssid = dict["wifi--bssid"].get<std::string>();
    m_BSSID = getformattedBSSID(bssid).value_or("");
    m_RSSI = 0.0f;
    if (dict.is_object() && dict.contains("wifi--setup") && dict["wifi--setup"].is_object() &&
        dict["wifi--setup"].contains("RSSI"))
        m_RSSI = BSSIDFormat::floatValue(dict["wifi--setup"]["RSSI"]);
    double strength = r->strength(); // clamped as a double: a float cannot hold every double
    setStrength(std::isnan(strength) ? 0.0f : static_cast<float>(std::clamp(strength, 0.0, 1.0)));
    // An unknown ad-hoc state keeps the previous value.
    if (auto adHoc = r->isAdHoc())
        m_isAdHoc = *adHoc;
    m_isHidden = r->hidden();
    m_isEnterprise = r->isEnterprise() == 1;
    // Set only for joinable, non-enterprise records; nothing here clears it.
    if (r->canAttemptJoin() == 1 && r->isEnterprise() == 0)
        m_canAttemptJoin = true;
    m_requiresPassword = r->requiresSavedPassword();
    m_requiresUsername = r->requiresUsernameAndPassword();
    m_sysWiFiNetwork = r;
    // A network without a BSSID is never taken for the current one by address.
    auto current = getformattedBSSID(currentBSSID);
    if (bssid && current && m_BSSID == *current)
        m_isCurrentNetwork = true;
}

std::int32_t LDWifiNetwork::getSignalLevelPercentWithLevel(std::int32_t level) const
{
    // Maps RSSI linearly from -100 (0) to -55 (level-1), truncating the result. With level 5,
    // -77.5 gives 4·22.5/45 = 2; -100 or below gives 0, and -55 or above gives 4.
    if (!(m_RSSI > -100.0f)) // NaN included
        return 0;
    if (m_RSSI >= -55.0f)
        return level - 1;
    float step = static_cast<float>(level - 1) * (m_RSSI + 100.0f);
    step = step / 45.0f;
    return static_cast<std::int32_t>(step);
}

std::int32_t LDWifiNetwork::getWifiSignalLevel() const
{
    std::int32_t bars = getSignalLevelPercentWithLevel(5);
    // Bounds the five-level value to 1..3: -70 gives 2.67, so 2 bars; -66 gives 3.02, so 3 bars;
    // at or below -100 the 0 becomes 1.
    if (bars < 1)
        return 1;
    if (bars > 3)
        return 3;
    return bars;
}

void LDWifiNetwork::setStrength(float v)
{
    // A strength from a backend or a scenario feeds integer conversions: keep it a fraction.
    m_strength = std::isnan(v) ? 0.0f : std::clamp(v, 0.0f, 1.0f);
}

std::int32_t LDWifiNetwork::getWifiSignalPercent() const
{
    // Truncates, so a strength of 0.999 gives 99, where signalString prints "100".
    float percent = m_strength * 100.0f;
    return static_cast<std::int32_t>(percent);
}

std::string LDWifiNetwork::signalString() const
{
    float percent = m_strength * 100.0f;
    char text[64];
    std::snprintf(text, sizeof text, "%.0f", static_cast<double>(percent));
    return text;
}

std::string LDWifiNetwork::description() const
{
    char head[64];
    std::snprintf(head, sizeof head, "<LDWifiNetwork: %p>", static_cast<const void*>(this));
    char numbers[512];
    // Text fields are appended as strings, so only the numeric fragments pass through the fixed
    // buffers, and a long SSID or BSSID is never cut.
    std::string text = std::string(head) + " SSID: " + m_SSID;
    std::snprintf(numbers, sizeof numbers, " RSSI: %f Encryption Model: ", static_cast<double>(m_RSSI));
    text += numbers + m_encryptionModel;
    std::snprintf(numbers, sizeof numbers, " Channel: %i AppleHotspot: %i CurrentNetwork: %i BSSID: ", m_channel,
                  m_isAppleHotspot ? 1 : 0, m_isCurrentNetwork ? 1 : 0);
    text += numbers + m_BSSID;
    std::snprintf(numbers, sizeof numbers, " AdHoc: %i Hidden: %i Associating: %i", m_isAdHoc ? 1 : 0,
                  m_isHidden ? 1 : 0, m_isAssociating ? 1 : 0);
    return text + numbers;
}
