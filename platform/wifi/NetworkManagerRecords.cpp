/*
 * Converts between libnm objects and the program's own records. Access points become `AccessPoint`
 * values through `AccessPointFields`, saved profiles yield their SSID bytes, and a GVariant
 * secrets reply yields one secret. `newProfile` builds the connection to join an access point.
 * Byte data is copied out of `GBytes`, so the results do not depend on the libnm objects staying
 * alive.
 */
#include "platform/wifi/NetworkManagerRecords.h"

#include "platform/wifi/AccessPointFields.h"

#include <cstring>

namespace platform::NetworkManagerRecords {

// A null `GBytes` or null data gives an empty vector rather than nullopt, so callers cannot tell
// these apart from an empty SSID.
std::vector<std::uint8_t> bytesOf(GBytes* bytes)
{
    if (!bytes)
        return {};
    gsize size = 0;
    auto* data = static_cast<const std::uint8_t*>(g_bytes_get_data(bytes, &size));
    return data ? std::vector<std::uint8_t>(data, data + size) : std::vector<std::uint8_t>{};
}

AccessPoint describe(NMAccessPoint* ap)
{
    // A hidden SSID leaves `ssid` at its default; strength and RSSI both come from the one quality
    // percentage.
    AccessPoint a;
    auto ssid = bytesOf(nm_access_point_get_ssid(ap));
    a.hidden = AccessPointFields::ssidHidden(ssid);
    if (!a.hidden)
        a.ssid = AccessPointFields::ssidText(ssid);
    const char* bssid = nm_access_point_get_bssid(ap);
    a.bssid = bssid ? bssid : "";
    int quality = nm_access_point_get_strength(ap);
    a.strength = AccessPointFields::strengthFromQuality(quality);
    a.rssi = AccessPointFields::rssiFromQuality(quality);
    a.security = AccessPointFields::security(
        {nm_access_point_get_flags(ap), nm_access_point_get_wpa_flags(ap), nm_access_point_get_rsn_flags(ap)});
    a.adHoc = nm_access_point_get_mode(ap) == NM_802_11_MODE_ADHOC;
    a.channel = AccessPointFields::channelForFrequency(nm_access_point_get_frequency(ap));
    return a;
}

// Gives nullopt for profiles that have no wireless setting or no SSID, and for access-point
// (hotspot) mode ones. An unset mode counts as a joinable profile.
std::optional<std::vector<std::uint8_t>> profileSsid(NMConnection* c)
{
    NMSettingWireless* w = nm_connection_get_setting_wireless(c);
    if (!w || !nm_setting_wireless_get_ssid(w))
        return std::nullopt;
    const char* mode = nm_setting_wireless_get_mode(w);
    if (mode && std::strcmp(mode, NM_SETTING_WIRELESS_MODE_AP) == 0)
        return std::nullopt;
    return bytesOf(nm_setting_wireless_get_ssid(w));
}

// Gives an empty string both for a null object and for one without a path.
std::string pathOf(gpointer object)
{
    const char* path = object ? nm_object_get_path(NM_OBJECT(object)) : nullptr;
    return path ? path : "";
}

std::optional<std::string> secretIn(GVariant* secrets, const char* setting, const char* key)
{
    if (!secrets)
        return std::nullopt;
    // The secrets are a dictionary of setting names to `a{sv}` dictionaries, so the key is looked
    // up one level down.
    GVariant* inner = g_variant_lookup_value(secrets, setting, G_VARIANT_TYPE("a{sv}"));
    if (!inner)
        return std::nullopt;
    std::optional<std::string> value;
    const char* text = nullptr;
    // "&s" borrows the string inside `inner`, so it is copied into `value` before `inner` is
    // released; an empty string counts as absent.
    if (g_variant_lookup(inner, key, "&s", &text) && text && *text)
        value = text;
    g_variant_unref(inner);
    return value;
}

NMConnection* newProfile(NMAccessPoint* ap, const std::optional<std::string>& password)
{
    // The caller owns the returned connection.
    NMConnection* c = nm_simple_connection_new();
    auto ssidBytes = bytesOf(nm_access_point_get_ssid(ap));
    std::string name = AccessPointFields::ssidText(ssidBytes);
    NMSetting* s = nm_setting_connection_new();
    gchar* uuid = nm_utils_uuid_generate();
    g_object_set(s, NM_SETTING_CONNECTION_ID, name.c_str(), NM_SETTING_CONNECTION_UUID, uuid,
                 NM_SETTING_CONNECTION_TYPE, NM_SETTING_WIRELESS_SETTING_NAME, nullptr);
    g_free(uuid);
    nm_connection_add_setting(c, s);
    NMSetting* w = nm_setting_wireless_new();
    GBytes* ssid = g_bytes_new(ssidBytes.data(), ssidBytes.size());
    g_object_set(w, NM_SETTING_WIRELESS_SSID, ssid, NM_SETTING_WIRELESS_MODE, NM_SETTING_WIRELESS_MODE_INFRA, nullptr);
    g_bytes_unref(ssid);
    nm_connection_add_setting(c, w);
    auto security = describe(ap).security;
    if (password && security != WiFiSecurity::Open) {
        NMSetting* sec = nm_setting_wireless_security_new();
        if (security == WiFiSecurity::WEP) {
            auto n = password->size();
            // Raw WEP key lengths (5 or 13 characters, 10 or 26 hex digits) are set as a key. Any
            // other length is a passphrase, so an 8-character password is sent as a passphrase.
            bool key = n == 5 || n == 13 || n == 10 || n == 26;
            g_object_set(sec, NM_SETTING_WIRELESS_SECURITY_KEY_MGMT, "none", NM_SETTING_WIRELESS_SECURITY_WEP_KEY_TYPE,
                         key ? NM_WEP_KEY_TYPE_KEY : NM_WEP_KEY_TYPE_PASSPHRASE, nullptr);
            nm_setting_wireless_security_set_wep_key(NM_SETTING_WIRELESS_SECURITY(sec), 0, password->c_str());
        } else {
            // Every non-open security other than WEP gets a pre-shared WPA key here.
            g_object_set(sec, NM_SETTING_WIRELESS_SECURITY_KEY_MGMT, "wpa-psk", NM_SETTING_WIRELESS_SECURITY_PSK,
                         password->c_str(), nullptr);
        }
        nm_connection_add_setting(c, sec);
    }
    return c;
}

} // namespace platform::NetworkManagerRecords
