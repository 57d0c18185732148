#pragma once
// One network from an Apple80211 scan dictionary. Only appledata, SSID, RSSI and
// BSSID are filled; the rest keep their initial values.
#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <string>

class LDAppleWifiNetwork {
public:
    LDAppleWifiNetwork() = default;
    explicit LDAppleWifiNetwork(const nlohmann::json& dictionary) { initWithDictionary(dictionary); }
    void initWithDictionary(const nlohmann::json& d);

    std::optional<std::string> getformattedBSSID(const std::optional<std::string>& bssid) const;
    std::string signalString() const; // the negated RSSI, "%.0f"
    void populateData() { }

    const nlohmann::json& appledata() const { return m_appledata; }
    void setAppledata(nlohmann::json v) { m_appledata = std::move(v); }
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
    const nlohmann::json& record() const { return m_record; }
    void setRecord(nlohmann::json v) { m_record = std::move(v); }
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
    bool isLDWFOpen() const { return m_isLDWFOpen; }
    void setIsLDWFOpen(bool v) { m_isLDWFOpen = v; }

private:
    nlohmann::json m_appledata;
    std::string m_SSID;
    std::string m_encryptionModel;
    std::string m_BSSID;
    std::string m_password;
    std::string m_username;
    std::string m_vendor;
    nlohmann::json m_record;
    float m_RSSI = 0;
    std::int32_t m_channel = 0;
    std::int32_t m_APMode = 0;
    std::int32_t m_bars = 0;
    bool m_isAppleHotspot = false;
    bool m_isCurrentNetwork = false;
    bool m_isAdHoc = false;
    bool m_isHidden = false;
    bool m_isAssociating = false;
    bool m_requiresPassword = false;
    bool m_requiresUsername = false;
    bool m_isLDWFOpen = false;
};
