/*
 * A value type for one scanned network, made of plain getters and setters; strength is the only
 * setter that changes its input. fillFromSysWiFiNetwork copies a platform record in. The signal
 * methods derive bars and percentages from RSSI and strength, and description renders a selection
 * of fields for logs. Two platform references are held: one set by the constructor and one by
 * fillFromSysWiFiNetwork.
 */
#pragma once
// One network from the last completed scan. Empty text means "none" for every text
// property. Networks are identified by their normalised BSSID text.
#include "platform/wifi/WiFiNetwork.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

class LDWifiNetwork {
public:
    using NetworkRef = std::shared_ptr<platform::WiFiNetwork>;

    // Default construction leaves both platform references null, every text empty, every number 0
    // and every flag false.
    LDWifiNetwork() = default;
    // Keeps `networkRef` as _networkRef for the network's lifetime.
    explicit LDWifiNetwork(NetworkRef networkRef)
        : m_networkRef(std::move(networkRef))
    {
    }

    // BSSID normalisation: parts of 0 or 1 characters get a leading "0"; 17+ characters pass.
    static std::optional<std::string> getformattedBSSID(const std::optional<std::string>& bssid);

    // Fills the network from a platform record, given the current network's name and BSSID.
    void fillFromSysWiFiNetwork(const NetworkRef& r, const std::optional<std::string>& currentSSID,
                                const std::optional<std::string>& currentBSSID);

    // Gives truncated steps 0..level-1 for an RSSI between -100 and -55. NaN, or -100 and below,
    // gives 0.
    std::int32_t getSignalLevelPercentWithLevel(std::int32_t level) const;
    std::int32_t getWifiSignalLevel() const; // bars, 1..3
    std::int32_t getWifiSignalPercent() const; // strength as a truncated percentage
    std::string signalString() const; // strength as a rounded percentage
    // One line with the object's address, its names and a selection of its flags and numbers.
    std::string description() const;

    const std::string& SSID() const { return m_SSID; }
    void setSSID(std::string v) { m_SSID = std::move(v); }
    const std::string& encryptionModel() const { return m_encryptionModel; }
    void setEncryptionModel(std::string v) { m_encryptionModel = std::move(v); }
    const std::string& BSSID() const { return m_BSSID; }
    void setBSSID(std::string v) { m_BSSID = std::move(v); }
    const std::string& password() const { return m_password; }
    void setPassword(std::string v) { m_password = std::move(v); }
    const std::string& username() const { return m_username; }
    void setUsername(std::string v) { m_username = std::move(v); }
    const std::string& vendor() const { return m_vendor; }
    void setVendor(std::string v) { m_vendor = std::move(v); }
    // Filling from a platform record leaves this untouched; only these accessors read or write it.
    const nlohmann::json& record() const { return m_record; }
    void setRecord(nlohmann::json v) { m_record = std::move(v); }
    // The bar and level calculations treat -100 and below as empty and -55 and above as full.
    float RSSI() const { return m_RSSI; }
    void setRSSI(float v) { m_RSSI = v; }
    std::int32_t channel() const { return m_channel; }
    void setChannel(std::int32_t v) { m_channel = v; }
    std::int32_t APMode() const { return m_APMode; }
    void setAPMode(std::int32_t v) { m_APMode = v; }
    std::int32_t bars() const { return m_bars; }
    void setBars(std::int32_t v) { m_bars = v; }
    bool isAppleHotspot() const { return m_isAppleHotspot; }
    void setIsAppleHotspot(bool v) { m_isAppleHotspot = v; }
    bool isCurrentNetwork() const { return m_isCurrentNetwork; }
    void setIsCurrentNetwork(bool v) { m_isCurrentNetwork = v; }
    bool isAdHoc() const { return m_isAdHoc; }
    void setIsAdHoc(bool v) { m_isAdHoc = v; }
    bool isHidden() const { return m_isHidden; }
    void setIsHidden(bool v) { m_isHidden = v; }
    bool isAssociating() const { return m_isAssociating; }
    void setIsAssociating(bool v) { m_isAssociating = v; }
    bool requiresPassword() const { return m_requiresPassword; }
    void setRequiresPassword(bool v) { m_requiresPassword = v; }
    bool requiresUsername() const { return m_requiresUsername; }
    void setRequiresUsername(bool v) { m_requiresUsername = v; }
    bool isEAPMode() const { return m_isEAPMode; }
    void setIsEAPMode(bool v) { m_isEAPMode = v; }
    bool isEnterprise() const { return m_isEnterprise; }
    void setIsEnterprise(bool v) { m_isEnterprise = v; }
    // Within 0..1 from construction on, since setStrength is the only writer.
    float strength() const { return m_strength; }
    // Kept within 0–1 (anything else, NaN included, is taken at the nearer edge).
    void setStrength(float v);
    // The reference given to the constructor; fillFromSysWiFiNetwork never replaces it.
    const NetworkRef& networkRef() const { return m_networkRef; }
    bool isLDWFOpen() const { return m_isLDWFOpen; }
    void setIsLDWFOpen(bool v) { m_isLDWFOpen = v; }
    bool canAttemptJoin() const { return m_canAttemptJoin; }
    void setCanAttemptJoin(bool v) { m_canAttemptJoin = v; }
    // The record the network was last filled from, or whatever setSysWiFiNetwork stored.
    const NetworkRef& sysWiFiNetwork() const { return m_sysWiFiNetwork; }
    void setSysWiFiNetwork(NetworkRef v) { m_sysWiFiNetwork = std::move(v); }

private:
    std::string m_SSID;
    std::string m_encryptionModel;
    std::string m_BSSID;
    std::string m_password;
    std::string m_username;
    std::string m_vendor;
    nlohmann::json m_record;
    // The default of 0 lies above -55, so an unfilled network counts as full signal in the bar
    // calculations.
    float m_RSSI = 0;
    std::int32_t m_channel = 0;
    std::int32_t m_APMode = 0;
    std::int32_t m_bars = 0;
    bool m_isAppleHotspot = false;
    // fillFromSysWiFiNetwork sets this on a name or BSSID match and never clears it.
    bool m_isCurrentNetwork = false;
    bool m_isAdHoc = false;
    bool m_isHidden = false;
    bool m_isAssociating = false;
    bool m_requiresPassword = false;
    bool m_requiresUsername = false;
    bool m_isEAPMode = false;
    bool m_isEnterprise = false;
    float m_strength = 0;
    NetworkRef m_networkRef;
    bool m_isLDWFOpen = false;
    // The fill sets this only for records that can be joined and are not enterprise.
    bool m_canAttemptJoin = false;
    NetworkRef m_sysWiFiNetwork;
};
