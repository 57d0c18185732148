/*
 * Turns the decrypted JSON of a share or a join report into checked values. Small helpers fetch a
 * field only when it has the right JSON kind, bssid rejects text that cannot name an access point,
 * and passwordFits bounds the password by its security kind. readShare and readReport return
 * nothing for any missing, mistyped or out-of-range field, and leave device and time to the
 * caller.
 */
#include "server/SharePayload.h"

#include "server/Hotspot.h"
#include "server/HotspotStore.h"

#include <algorithm>
#include <cctype>

namespace server {

namespace {

using nlohmann::json;

const std::string* textField(const json& payload, const char* key)
{
    auto it = payload.find(key);
    // The pointer refers into payload, so it is valid only while payload lives unchanged.
    return it != payload.end() && it->is_string() ? &it->get_ref<const std::string&>() : nullptr;
}

std::optional<double> numberField(const json& payload, const char* key)
{
    auto it = payload.find(key);
    if (it == payload.end() || !it->is_number())
        return std::nullopt;
    // Integers and floating numbers both pass, but strings that hold numbers do not.
    return it->get<double>();
}

bool allHex(const std::string& text)
{
    return std::all_of(text.begin(), text.end(), [](unsigned char c) { return std::isxdigit(c) != 0; });
}

// A passphrase is typed text: control characters have no place in it.
bool typable(const std::string& text)
{
    // Only bytes below 0x20 and DEL are refused, so UTF-8 bytes above 0x7f pass.
    return std::none_of(text.begin(), text.end(), [](unsigned char c) { return c < 0x20 || c == 0x7f; });
}

} // namespace

std::string SharePayload::bssid(const std::string& text)
{
    std::string mac = Hotspot::normaliseMac(text);
    if (mac.empty() || mac == "00:00:00:00:00:00")
        return {};
    // The lowest bit of the first octet marks a group address, which names no access point.
    const int first = std::stoi(mac.substr(0, 2), nullptr, 16);
    // A first octet of 02 gives 2, which is even, so the address is kept; 33 gives 51, which is
    // odd, so it is refused.
    return (first & 1) ? std::string() : mac;
}

bool SharePayload::passwordFits(const std::string& security, const std::string& pwd)
{
    if (!typable(pwd))
        return false;
    if (security == "wpa")
        return pwd.size() >= 8 && pwd.size() <= 63;
    // Five or thirteen characters are taken as text keys, and ten or twenty-six only as hex
    // digits. A security other than wpa or wep fits no password.
    if (security == "wep")
        return pwd.size() == 5 || pwd.size() == 13 || ((pwd.size() == 10 || pwd.size() == 26) && allHex(pwd));
    return false;
}

std::optional<Share> SharePayload::readShare(const json& payload)
{
    if (!payload.is_object())
        return std::nullopt;
    const std::string* mac = textField(payload, "mac");
    const std::string* ssid = textField(payload, "ssid");
    const std::string* pwd = textField(payload, "pwd");
    const std::string* security = textField(payload, "security");
    auto lat = numberField(payload, "lat");
    auto lng = numberField(payload, "lng");
    if (!mac || !ssid || !pwd || !security || !lat || !lng)
        return std::nullopt;
    Share share;
    share.mac = bssid(*mac);
    // The SSID is counted in bytes, so 32 multi-byte characters can pass the limit.
    if (share.mac.empty() || ssid->empty() || ssid->size() > 32 || ssid->find('\0') != std::string::npos ||
        !passwordFits(*security, *pwd) || !HotspotStore::validPosition(*lat, *lng))
        return std::nullopt;
    share.ssid = *ssid;
    share.pwd = *pwd;
    share.security = *security;
    share.lat = *lat;
    share.lng = *lng;
    return share;
}

std::optional<SharePayload::Report> SharePayload::readReport(const json& payload)
{
    if (!payload.is_object())
        return std::nullopt;
    const std::string* mac = textField(payload, "mac");
    const std::string* result = textField(payload, "result");
    if (!mac || !result)
        return std::nullopt;
    Report report;
    report.mac = bssid(*mac);
    if (report.mac.empty())
        return std::nullopt;
    if (*result == "joined")
        report.result = JoinResult::Joined;
    else if (*result == "wrong_password")
        report.result = JoinResult::WrongPassword;
    else if (*result == "failed")
        report.result = JoinResult::Failed;
    else
        return std::nullopt;
    return report;
}

} // namespace server
