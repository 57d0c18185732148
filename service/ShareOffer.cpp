/*
 * Decides whether the current network may be offered for sharing, builds the record sent to the
 * service, and picks the message shown when it cannot be offered. The BSSIDs already asked about
 * are kept as a JSON array in the user defaults under kAskedKey. wasAsked and rememberAsked each
 * read that whole array afresh on every call.
 */
#include "service/ShareOffer.h"

#include "platform/foundation/NSUserDefaults.h"
#include "radio/LDWifiNetwork.h"

#include <algorithm>

std::string ShareOffer::question(const std::string& ssid)
{
    return "把“" + ssid + "”的密码分享给附近的人吗？分享后他们可以免费连接。";
}

std::string ShareOffer::security(const LDWifiNetwork& network)
{
    // A network with no system record yields a null JSON value. That is not an object, so it falls
    // through to "wpa".
    auto record = network.sysWiFiNetwork();
    auto dict = record ? record->dictionary() : nlohmann::json();
    auto wep = dict.is_object() ? dict.find("WEP") : dict.end();
    // Only a boolean true under "WEP" gives "wep"; a string "true" or the number 1 still gives
    // "wpa".
    return dict.is_object() && wep != dict.end() && wep->is_boolean() && wep->get<bool>() ? "wep" : "wpa";
}

std::optional<LDFreeWiFiNetParse::Share> ShareOffer::shareable(const LDWifiNetwork& network)
{
    // Every test must pass; the position fields of the returned Share are never set here.
    if (!network.requiresPassword() || network.isLDWFOpen() || network.isEnterprise() ||
        network.requiresUsername() || network.password().empty() || network.BSSID().empty())
        return std::nullopt;
    LDFreeWiFiNetParse::Share share;
    share.mac = network.BSSID();
    share.ssid = network.SSID();
    share.pwd = network.password();
    share.security = security(network);
    return share;
}

std::optional<std::string> ShareOffer::refusal(const LDWifiNetwork* current)
{
    // The first failing test picks the message. An open network gets kOpenNetwork even though
    // shareable would also reject it. An enterprise network, or one without a BSSID, ends up with
    // kNoPassword.
    if (!current)
        return std::string(kNotJoined);
    if (!current->requiresPassword())
        return std::string(kOpenNetwork);
    if (current->isLDWFOpen())
        return std::string(kAlreadyShared);
    if (!shareable(*current))
        return std::string(kNoPassword);
    return std::nullopt;
}

namespace {

nlohmann::json askedList()
{
    auto stored = platform::NSUserDefaults::standardUserDefaults().objectForKey(ShareOffer::kAskedKey);
    // A stored value that is not an array reads as an empty list, and the next rememberAsked
    // overwrites it.
    return stored && stored->is_array() ? *stored : nlohmann::json::array();
}

} // namespace

bool ShareOffer::wasAsked(const std::string& bssid)
{
    auto list = askedList();
    // Entries are compared as JSON strings, so a non-string entry never matches.
    return std::find(list.begin(), list.end(), nlohmann::json(bssid)) != list.end();
}

void ShareOffer::rememberAsked(const std::string& bssid)
{
    // A BSSID already in the list keeps its original position, so asking again does not make it
    // newer.
    if (wasAsked(bssid))
        return;
    auto list = askedList();
    list.push_back(bssid);
    // Entries are dropped from the front, the oldest first: 200 stored plus one new makes 201, and
    // the first is erased.
    while (list.size() > kAskedLimit)
        list.erase(list.begin());
    platform::NSUserDefaults::standardUserDefaults().setObject(list, kAskedKey);
}
