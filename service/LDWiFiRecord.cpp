/*
 * Converts LDWiFiRecord to and from JSON in three shapes: the service's full hotspot object, one
 * entry of the decrypted nearby list, and the keyed archive. The full object and the archive walk
 * one table of member pointers, so a text field added there is read, written and restored
 * together. The nearby entry maps its own keys by hand.
 */
#include "service/LDWiFiRecord.h"

#include "service/SafeAddition.h"

#include <array>

using SafeAddition::safe;

// A friend of LDWiFiRecord so the table can point at its private fields; each entry pairs a field
// with its key in the service object and its key in the archive.
struct LDWiFiRecordFields {
    using Field = LDWiFiRecord::Text LDWiFiRecord::*;
    struct Entry {
        Field field;
        const char* hotspotKey;
        const char* coderKey;
    };
    // Table order is the order of reading and of archiving.
    static constexpr std::array<Entry, 23> kTextFields{{
        {&LDWiFiRecord::_m_id, "id", "m_id"},
        {&LDWiFiRecord::_m_mac, "mac", "m_mac"},
        {&LDWiFiRecord::_m_ssid, "ssid", "m_ssid"},
        {&LDWiFiRecord::_m_pwd, "pwd", "m_pwd"},
        {&LDWiFiRecord::_m_salt, "salt", "m_salt"},
        {&LDWiFiRecord::_m_lat, "lat", "m_lat"},
        {&LDWiFiRecord::_m_lng, "lng", "m_lng"},
        {&LDWiFiRecord::_m_alt, "alt", "m_alt"},
        {&LDWiFiRecord::_m_geohash, "geohash", "m_geohash"},
        {&LDWiFiRecord::_m_address, "address", "m_address"},
        {&LDWiFiRecord::_m_belongto, "belongto", "m_belongto"},
        {&LDWiFiRecord::_m_contactinfo, "contactinfo", "m_contactinfo"},
        {&LDWiFiRecord::_m_lastheartbeat, "lastheartbeat", "m_lastheartbeat"},
        {&LDWiFiRecord::_m_avgspeed, "avgspeed", "m_avgspeed"},
        {&LDWiFiRecord::_m_lastspeed, "lastspeed", "m_lastspeed"},
        {&LDWiFiRecord::_m_ispublic, "ispublic", "m_ispublic"},
        {&LDWiFiRecord::_m_isphishing, "isphishing", "m_isphishing"},
        {&LDWiFiRecord::_m_isfake, "isfake", "m_isfake"},
        {&LDWiFiRecord::_m_isdnswell, "isdnswell", "m_isdnswell"},
        {&LDWiFiRecord::_m_connectedrate, "connectedrate", "m_connectedrate"},
        {&LDWiFiRecord::_m_shareable, "shareable", "m_shareable"},
        {&LDWiFiRecord::_m_sharetimes, "sharetimes", "m_sharetimes"},
        {&LDWiFiRecord::_m_connecttimes, "connecttimes", "m_connecttimes"},
    }};
};

namespace {

// The fixed text stored in m_contactinfo for nearby entries that have no usable display_name.
constexpr const char* kNoAddress = "暂无地址信息";

bool isNonEmpty(const LDWiFiRecord::Text& text) { return text && !text->empty(); }

} // namespace

bool LDWiFiRecord::readFromJosnDictionary(const nlohmann::json& dictionary)
{
    auto source = safe(dictionary);
    // Every field is overwritten, so keys missing from dictionary clear any values a record read
    // earlier.
    for (const auto& entry : LDWiFiRecordFields::kTextFields)
        this->*entry.field = source.safeObjectForKey(entry.hotspotKey).safeStringValue();
    _m_distance = source.safeObjectForKey("distance").safeIntValue();
    // Example: {"ssid": ""} fills nothing usable and is refused, while {"mac": "x"} is accepted.
    return isNonEmpty(_m_id) || isNonEmpty(_m_mac) || isNonEmpty(_m_ssid);
}

std::shared_ptr<LDWiFiRecord> LDWiFiRecord::initFromJosnDictionary(const nlohmann::json& dictionary)
{
    auto record = std::make_shared<LDWiFiRecord>();
    if (!record->readFromJosnDictionary(dictionary))
        return nullptr;
    return record;
}

std::shared_ptr<LDWiFiRecord> LDWiFiRecord::initFromNearbyListEntry(const nlohmann::json& entry)
{
    if (!entry.is_object())
        return nullptr;
    auto isNull = [&](const char* key) {
        auto found = entry.find(key);
        return found != entry.end() && found->is_null();
    };
    // Only a key that is present with a null value refuses the entry; a missing "lat" or "lng"
    // does not.
    if (isNull("lat") || isNull("lng"))
        return nullptr;

    auto text = [&](const char* key) { return safe(entry).safeObjectForKey(key).safeStringValue(); };
    auto record = std::make_shared<LDWiFiRecord>();
    record->_m_mac = text("mac");
    record->_m_ssid = text("ssid");
    record->_m_pwd = text("pwd");
    record->_m_lat = text("lat");
    record->_m_lng = text("lng");
    // The entry's keys are mapped as written: "alt" into m_salt, "ishot" into m_ispublic, "qid"
    // into m_belongto.
    record->_m_salt = text("alt");
    record->_m_ispublic = text("ishot");
    record->_m_belongto = text("qid");
    // Only real text names a place; anything else reads as no address.
    auto displayName = entry.find("display_name");
    if (displayName != entry.end() && displayName->is_string() && !displayName->get_ref<const std::string&>().empty())
        record->_m_contactinfo = displayName->get<std::string>();
    else
        record->_m_contactinfo = kNoAddress;
    return record;
}

void LDWiFiRecord::encodeWithCoder(nlohmann::json& coder) const
{
    if (!coder.is_object())
        coder = nlohmann::json::object();
    // Keys already in an object coder are kept, so an absent field leaves any earlier value under
    // its key.
    for (const auto& entry : LDWiFiRecordFields::kTextFields) {
        const Text& value = this->*entry.field;
        if (value)
            coder[entry.coderKey] = *value;
    }
    // The distance is always written, 0 included.
    coder["m_distance"] = _m_distance;
}

std::shared_ptr<LDWiFiRecord> LDWiFiRecord::initWithCoder(const nlohmann::json& coder)
{
    auto record = std::make_shared<LDWiFiRecord>();
    auto source = safe(coder);
    for (const auto& entry : LDWiFiRecordFields::kTextFields) {
        const nlohmann::json* value = source.safeObjectForKey(entry.coderKey).value();
        // Non-string values are skipped and that field stays absent; a damaged archive still
        // yields a record, never nullptr.
        if (value != nullptr && value->is_string())
            record.get()->*entry.field = value->get<std::string>();
    }
    record->_m_distance = source.safeObjectForKey("m_distance").safeLongLongValue();
    return record;
}

int LDWiFiRecord::compareWithDisAs(const LDWiFiRecord& other) const
{
    // Example: distances 120 and 450 give -1, and equal distances give 0.
    if (_m_distance < other._m_distance)
        return -1;
    if (_m_distance > other._m_distance)
        return 1;
    return 0;
}
