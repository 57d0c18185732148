#pragma once
// One shared hotspot as the free-WiFi service describes it. Text fields hold what the
// service sent (absent until set); m_distance is the distance from the user in whole
// metres, filled in by the list screen. Records are plain values, never shared between
// threads while being written.
#include <nlohmann/json.hpp>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

class LDWiFiRecord {
public:
    using Text = std::optional<std::string>;

    LDWiFiRecord() = default;

    // Fills every field from the service's full hotspot object; true when at least one of
    // m_id, m_mac, m_ssid is non-empty. Wrong kinds become absent fields and distance 0.
    bool readFromJosnDictionary(const nlohmann::json& dictionary);
    // A record from a hotspot object, or nullptr when readFromJosnDictionary refuses it.
    static std::shared_ptr<LDWiFiRecord> initFromJosnDictionary(const nlohmann::json& dictionary);
    // A record from one entry of the decrypted nearby list, or nullptr when its "lat" or
    // "lng" is null (or the entry is not an object).
    static std::shared_ptr<LDWiFiRecord> initFromNearbyListEntry(const nlohmann::json& entry);

    // Keyed archiving: the text fields under "m_id" ... "m_connecttimes" (absent ones are
    // left out) and m_distance as a 64-bit number under "m_distance". The flags are not kept.
    void encodeWithCoder(nlohmann::json& coder) const;
    static std::shared_ptr<LDWiFiRecord> initWithCoder(const nlohmann::json& coder);

    // -1, 0 or +1 as this record's distance is smaller than, equal to or larger than other's.
    int compareWithDisAs(const LDWiFiRecord& other) const;

    const Text& m_id() const { return _m_id; }
    void setM_id(Text value) { _m_id = std::move(value); }
    const Text& m_mac() const { return _m_mac; }
    void setM_mac(Text value) { _m_mac = std::move(value); }
    const Text& m_ssid() const { return _m_ssid; }
    void setM_ssid(Text value) { _m_ssid = std::move(value); }
    const Text& m_pwd() const { return _m_pwd; }
    void setM_pwd(Text value) { _m_pwd = std::move(value); }
    const Text& m_salt() const { return _m_salt; }
    void setM_salt(Text value) { _m_salt = std::move(value); }
    const Text& m_lat() const { return _m_lat; }
    void setM_lat(Text value) { _m_lat = std::move(value); }
    const Text& m_lng() const { return _m_lng; }
    void setM_lng(Text value) { _m_lng = std::move(value); }
    const Text& m_alt() const { return _m_alt; }
    void setM_alt(Text value) { _m_alt = std::move(value); }
    const Text& m_geohash() const { return _m_geohash; }
    void setM_geohash(Text value) { _m_geohash = std::move(value); }
    const Text& m_address() const { return _m_address; }
    void setM_address(Text value) { _m_address = std::move(value); }
    const Text& m_belongto() const { return _m_belongto; }
    void setM_belongto(Text value) { _m_belongto = std::move(value); }
    const Text& m_contactinfo() const { return _m_contactinfo; }
    void setM_contactinfo(Text value) { _m_contactinfo = std::move(value); }
    const Text& m_lastheartbeat() const { return _m_lastheartbeat; }
    void setM_lastheartbeat(Text value) { _m_lastheartbeat = std::move(value); }
    const Text& m_avgspeed() const { return _m_avgspeed; }
    void setM_avgspeed(Text value) { _m_avgspeed = std::move(value); }
    const Text& m_lastspeed() const { return _m_lastspeed; }
    void setM_lastspeed(Text value) { _m_lastspeed = std::move(value); }
    const Text& m_ispublic() const { return _m_ispublic; }
    void setM_ispublic(Text value) { _m_ispublic = std::move(value); }
    const Text& m_isphishing() const { return _m_isphishing; }
    void setM_isphishing(Text value) { _m_isphishing = std::move(value); }
    const Text& m_isfake() const { return _m_isfake; }
    void setM_isfake(Text value) { _m_isfake = std::move(value); }
    const Text& m_isdnswell() const { return _m_isdnswell; }
    void setM_isdnswell(Text value) { _m_isdnswell = std::move(value); }
    const Text& m_connectedrate() const { return _m_connectedrate; }
    void setM_connectedrate(Text value) { _m_connectedrate = std::move(value); }
    const Text& m_shareable() const { return _m_shareable; }
    void setM_shareable(Text value) { _m_shareable = std::move(value); }
    const Text& m_sharetimes() const { return _m_sharetimes; }
    void setM_sharetimes(Text value) { _m_sharetimes = std::move(value); }
    const Text& m_connecttimes() const { return _m_connecttimes; }
    void setM_connecttimes(Text value) { _m_connecttimes = std::move(value); }

    std::int64_t m_distance() const { return _m_distance; }
    void setM_distance(std::int64_t value) { _m_distance = value; }
    bool isConnectToWeb() const { return _isConnectToWeb; }
    void setIsConnectToWeb(bool value) { _isConnectToWeb = value; }
    bool isNotNeedPwd() const { return _isNotNeedPwd; }
    void setIsNotNeedPwd(bool value) { _isNotNeedPwd = value; }

private:
    friend struct LDWiFiRecordFields;

    Text _m_id;
    Text _m_mac;
    Text _m_ssid;
    Text _m_pwd;
    Text _m_salt;
    Text _m_lat;
    Text _m_lng;
    Text _m_alt;
    Text _m_geohash;
    Text _m_address;
    Text _m_belongto;
    Text _m_contactinfo;
    Text _m_lastheartbeat;
    Text _m_avgspeed;
    Text _m_lastspeed;
    Text _m_ispublic;
    Text _m_isphishing;
    Text _m_isfake;
    Text _m_isdnswell;
    Text _m_connectedrate;
    Text _m_shareable;
    Text _m_sharetimes;
    Text _m_connecttimes;
    std::int64_t _m_distance = 0;
    bool _isConnectToWeb = false;
    bool _isNotNeedPwd = false;
};
