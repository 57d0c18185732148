/*
 * Assembles every request the service takes and obtains the sign key that signs them.
 * genWiFiGetParams gathers device parameters and a nonce, and genSignedStringForWiFiGetParams
 * joins them into a key-sorted query and appends an MD5 of the scrambled query plus a secret.
 * paramsBody DES-encrypts a JSON payload under a key derived from the method name and the device
 * digest, then wraps it as one multipart field. postRequest combines these for every POST and
 * signs with the stored sign key; until obtainSignKey has stored one, the signature covers the
 * scrambled query alone. obtainSignKey signs its own request with the configured config secret.
 */
#include "service/LDFreeWiFiNetParse.h"

#include "location/LDWifiLocationManager.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/Environment.h"
#include "platform/foundation/NSBundle.h"
#include "platform/foundation/NSUserDefaults.h"
#include "platform/foundation/Random.h"
#include "radio/LDSystemInfo.h"
#include "radio/LDWifiNetwork.h"
#include "radio/LDWifiSystemInfo.h"
#include "service/DESEncryptOrDecrypt.h"
#include "service/HTTPPostBody.h"
#include "service/LDHelp.h"
#include "service/URLCode.h"
#include "service/UTF8Text.h"
#include "service/WFJson.h"

#include <cmath>
#include <cstdio>
#include <mutex>

namespace {

// Seconds that the sign key fetch and every POST may wait.
constexpr double kTimeout = 30.0;

// Writes one double through a printf format into a fixed 512-byte buffer, which snprintf truncates
// to 511 characters. With "%f" the value 12.5 becomes "12.500000", always with six decimals.
std::string formatted(const char* format, double value)
{
    char text[512];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

// Escapes what may not stand in a URL at all; reserved characters and "%" stay.
std::string escapeWholeURL(const std::string& url)
{
    // "%" is allowed, so an already escaped "%20" passes unchanged instead of turning into
    // "%2520". Letters and digits are tested separately above.
    static const std::string allowed = "-._~:/?#[]@!$&'()*+,;=%";
    std::string out;
    for (unsigned char c : url) {
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
            allowed.find(static_cast<char>(c)) != std::string::npos) {
            out += static_cast<char>(c);
        } else {
            char hex[4];
            // Every other byte, including each byte of a multi-byte UTF-8 character, becomes three
            // characters; a space (0x20) becomes "%20". The buffer of 4 holds those three and the
            // terminator.
            std::snprintf(hex, sizeof hex, "%%%02X", c);
            out += hex;
        }
    }
    return out;
}

} // namespace

std::string LDFreeWiFiNetParse::deviceDigest()
{
    // A pure function of the stored identifier: remember the last pair. Never destroyed,
    // so a request thread still running while the process exits finds it intact.
    struct Memo {
        std::mutex mutex;
        std::string id, digest;
    };
    static auto* memo = new Memo;
    // The identifier is read on every call, outside the lock, and compared with the memo, so a
    // changed binding yields a fresh digest.
    std::string id = LDWifiSystemInfo::deviceBindID();
    std::lock_guard lock(memo->mutex);
    // An empty digest is also recomputed, so a failed MD5 (value_or "") is retried on the next
    // call instead of being kept.
    if (id != memo->id || memo->digest.empty()) {
        memo->digest = LDHelp::LDMD5String(id).value_or("");
        memo->id = id;
    }
    return memo->digest;
}

std::optional<std::string> LDFreeWiFiNetParse::storedSignKey()
{
    auto key = platform::NSUserDefaults::standardUserDefaults().stringForKey(kSignKeyDefaultsKey);
    // An empty string counts as missing, which matches obtainSignKey storing only non-empty keys.
    if (!key || key->empty())
        return std::nullopt;
    return key;
}

std::string LDFreeWiFiNetParse::getNance(const std::string& time, const std::string& deviceid,
                                         const std::string& randomTick)
{
    // The MD5 hex of time, device digest and random tick, concatenated with no separator in that
    // order. If MD5 fails the nonce is "".
    return LDHelp::LDMD5String(time + deviceid + randomTick).value_or("");
}

LDFreeWiFiNetParse::Params LDFreeWiFiNetParse::genWiFiGetParams(const Params& methodParams)
{
    std::string digest = deviceDigest();
    // The wall time with six decimals plus a 32-bit random number make each call's nonce differ.
    std::string time = formatted("%f", platform::env().clock->wallNow());
    std::string random = std::to_string(platform::random32());
    auto& info = LDSystemInfo::Instance();
    // Params is a std::map, so these pairs are signed in key order, not in the order listed here.
    Params params = {
        {"qid", ""},
        {"m2", digest},
        {"v", platform::NSBundle::mainBundle().objectForInfoDictionaryKey("CFBundleShortVersionString").value_or("")},
        {"devtype", "iphone_pro"},
        {"nance", getNance(time, digest, random)},
        {"model", info.platform()},
        {"os", info.systemVersionString()},
        {"channel", "20001"},
        {"auth_name", "lingdu"},
        {"nettype", "wifi"},
    };
    // Method parameters overwrite defaults that share a key, so {"qid","0"} replaces the empty
    // qid. operator[] inserts new keys such as "method".
    for (const auto& [key, value] : methodParams)
        params[key] = value;
    return params;
}

std::optional<std::string> LDFreeWiFiNetParse::generateSignString(const std::optional<std::string>& query)
{
    if (!query)
        return std::nullopt;
    std::string scrambled = *query;
    // Characters at index 0 mod 4 become 'A' and those at 2 mod 4 become 'M'. Odd positions and
    // the length stay as they are, so "a=1&b=2" becomes "A=M&A=M".
    for (std::size_t i = 0; i < scrambled.size(); ++i) {
        if (i % 4 == 0)
            scrambled[i] = 'A';
        else if (i % 4 == 2)
            scrambled[i] = 'M';
    }
    return scrambled;
}

std::string LDFreeWiFiNetParse::genSignedStringForWiFiGetParams(const Params& params,
                                                                const std::optional<std::string>& SecretKey)
{
    std::string query;
    // Pairs follow map key order, with '&' only between them. Only values are URL-encoded; keys go
    // in as written.
    for (const auto& [key, value] : params) {
        if (!query.empty())
            query += '&';
        query += key + "=" + URLCode::LDfwURLEncode(value);
    }
    // The signature input is the scrambled query followed directly by the secret, or by nothing
    // when no secret is given.
    std::string signed_ = generateSignString(query).value_or("") + SecretKey.value_or("");
    // MD5 of nothing (no pairs, no secret) is still a digest: the service rejects it.
    std::string sign = signed_.empty() ? LDHelp::LDMD5Data(Bytes()) : LDHelp::LDMD5String(signed_).value_or("");
    // The sign is appended after the pairs, so it is never part of its own input.
    return query + "&sign=" + sign;
}

std::string LDFreeWiFiNetParse::generateDesKey(const std::string& method)
{
    // Takes the 24 hex characters starting at index 4 of the 32-character MD5 of method name plus
    // device digest. Each method therefore has its own key on each device, and obtainSignKey
    // decrypts with the getConfig key.
    return LDHelp::LDMD5String(method + deviceDigest()).value_or("").substr(4, 24);
}

// Collapses the outcome to a bool, so NoAnswer and Refused can no longer be told apart.
bool LDFreeWiFiNetParse::generateSignKey() { return obtainSignKey() == SignKeyOutcome::Stored; }

LDFreeWiFiNetParse::SignKeyOutcome LDFreeWiFiNetParse::obtainSignKey()
{
    // A stored key returns at once without a request, so a network fetch happens only while no key
    // is stored.
    if (storedSignKey())
        return SignKeyOutcome::Stored;
    Params params = genWiFiGetParams({{"method", kMethodGetConfig}, {"qid", "0"}});
    platform::HttpRequest request;
    request.method = "GET";
    // Signed with the configured config secret, because no sign key is stored yet.
    request.url = platform::env().config.serviceURL + "?" +
        genSignedStringForWiFiGetParams(params, platform::env().config.configSecret);
    request.timeoutSeconds = kTimeout;
    request.maxResponseBytes = platform::env().config.maxAnswerBytes;
    platform::HttpResponse answer = platform::sendSynchronousRequest(request);
    // A transport error and an empty body both count as NoAnswer.
    if (answer.error || answer.body.empty())
        return SignKeyOutcome::NoAnswer;
    auto json = WFJson::JSONObjectWithData(answer.body);
    // The service answers JSON objects; anything else came from somewhere on the way.
    if (!json || !json->is_object())
        return SignKeyOutcome::NoAnswer;
    auto data = json->find("data");
    if (data == json->end() || !data->is_object())
        return SignKeyOutcome::Refused;
    auto url = data->find("url");
    if (url == data->end() || !url->is_string() || url->get_ref<const std::string&>().empty())
        return SignKeyOutcome::Refused;
    // The "url" string carries the key as DES ciphertext. It is decrypted under the getConfig
    // method key.
    auto clear = DESEncryptOrDecrypt::LDfwDESBase64WithECB(
        url->get_ref<const std::string&>(), true, DESEncryptOrDecrypt::kCCDecrypt, generateDesKey(kMethodGetConfig));
    // An empty key would count as none: only a usable one is stored.
    if (!clear || clear->empty())
        return SignKeyOutcome::Refused;
    platform::NSUserDefaults::standardUserDefaults().setObject(*clear, kSignKeyDefaultsKey);
    return SignKeyOutcome::Stored;
}

Bytes LDFreeWiFiNetParse::paramsBody(const std::string& json, const std::string& method)
{
    // If encryption fails, the "params" field is sent empty and the request is not abandoned.
    auto cipher =
        DESEncryptOrDecrypt::LDfwDESBase64WithECB(json, true, DESEncryptOrDecrypt::kCCEncrypt, generateDesKey(method));
    Bytes body;
    // One field, then the closing boundary. kBoundary must match the Content-Type that
    // genNimboHeaders sets when NeedBoundary is true.
    HTTPPostBody::AddMutiPartParam(body, "params", cipher.value_or(""), kBoundary);
    HTTPPostBody::AddMutiPartBondaryEnder(body, kBoundary);
    return body;
}

Bytes LDFreeWiFiNetParse::prepareNearWifiList(const std::vector<std::shared_ptr<LDWifiNetwork>>& list)
{
    nlohmann::json entries = nlohmann::json::array();
    for (const auto& network : list) {
        // Null entries are skipped and the rest are kept.
        if (!network)
            continue;
        // A radio may report a name that is not UTF-8; the service matches by BSSID, so
        // the bytes it cannot take are replaced rather than the whole list dropped.
        entries.push_back({{"mac", UTF8Text::replacingInvalidUTF8(network->BSSID())},
                           {"ssid", UTF8Text::replacingInvalidUTF8(network->SSID())},
                           {"signal", UTF8Text::replacingInvalidUTF8(network->signalString())}});
    }
    // A failed serialisation falls back to "[]", so a body is still sent, encrypted under the
    // password method key.
    return paramsBody(WFJson::JSONStringWithObject(entries).value_or("[]"), kMethodPassword);
}

std::optional<Bytes> LDFreeWiFiNetParse::prepareRequestNearWifi()
{
    auto area = LDWifiLocationManager::sharedHelper()->searchArea();
    // Latitude and longitude go in as numbers, the radius as "%f" text and the count as the string
    // "50".
    nlohmann::json object = {
        {"lat", area.latitude},
        {"lng", area.longitude},
        {"dis", formatted("%f", area.radius)},
        {"count", "50"},
    };
    // A position that cannot be written (not finite) asks for nothing sensible: no body.
    auto text = WFJson::JSONStringWithObject(object);
    // The radius needs its own test because formatting a non-finite value still yields text such
    // as "nan" or "inf".
    if (!text || !std::isfinite(area.radius))
        return std::nullopt;
    return paramsBody(*text, kMethodNearbyList);
}

// A fixed cookie with empty Q and T values, the same on every request.
std::string LDFreeWiFiNetParse::genCookieByParams() { return "Q=;T=;"; }

LDFreeWiFiNetParse::Headers LDFreeWiFiNetParse::genNimboHeaders(const Headers& extra, bool NeedBoundary)
{
    Headers headers = {
        {"Accept-Encoding", "gzip"},
        {"Connection", "Keep-Alive"},
        {"User-Agent", "freewifi-debug"},
    };
    // Defaults come first, then the multipart content type, then `extra`, so a caller's header
    // with the same name wins.
    if (NeedBoundary)
        headers["Content-Type"] = "multipart/form-data; boundary=" + kBoundary;
    for (const auto& [name, value] : extra)
        headers[name] = value;
    return headers;
}

platform::HttpRequest LDFreeWiFiNetParse::genHttpRequestbyUrl(const std::string& url, const std::string& Method,
                                                              const Headers& Headers,
                                                              const std::optional<Params>& GetParams, double Timeout,
                                                              const std::optional<Bytes>& Data,
                                                              const std::optional<std::string>& SecretKey)
{
    platform::HttpRequest request;
    // With GetParams, the signed query is appended and the URL is not escaped. Without them, the
    // whole URL is escaped.
    request.url = GetParams ? url + "?" + genSignedStringForWiFiGetParams(*GetParams, SecretKey) : escapeWholeURL(url);
    request.method = Method;
    request.headers.assign(Headers.begin(), Headers.end());
    request.timeoutSeconds = Timeout;
    request.maxResponseBytes = platform::env().config.maxAnswerBytes;
    // The body is set only when Data is given.
    if (Data)
        request.body = *Data;
    return request;
}

platform::HttpRequest LDFreeWiFiNetParse::postRequest(const std::string& method, const Params& ownParams, Bytes body)
{
    // Common parameters plus the method's own, the fixed cookie and the multipart content type,
    // posted to the service URL. The query is signed with whatever sign key is stored at this
    // moment.
    Params params = genWiFiGetParams(ownParams);
    Headers headers = genNimboHeaders({{"Cookie", genCookieByParams()}}, true);
    return genHttpRequestbyUrl(platform::env().config.serviceURL, "POST", headers, params, kTimeout, std::move(body),
                               storedSignKey());
}

platform::HttpRequest
LDFreeWiFiNetParse::generateRequestByWifiKeys(const std::vector<std::shared_ptr<LDWifiNetwork>>& list)
{
    // The list is always sent, even when it is empty.
    return postRequest(kMethodPassword, {{"method", kMethodPassword}, {"qid", "0"}}, prepareNearWifiList(list));
}

std::optional<platform::HttpRequest> LDFreeWiFiNetParse::generateNearByRequest()
{
    auto body = prepareRequestNearWifi();
    if (!body)
        return std::nullopt;
    return postRequest(kMethodNearbyList, {{"method", kMethodNearbyList}, {"qid", "0"}, {"from", "map"}},
                       std::move(*body));
}

std::optional<platform::HttpRequest> LDFreeWiFiNetParse::generateAreaRequest(const AreaBox& box,
                                                                             const std::string& pageToken)
{
    // All four edges are tested here; a box crossing the 180th meridian is passed as it is.
    if (!std::isfinite(box.south) || !std::isfinite(box.west) || !std::isfinite(box.north) || !std::isfinite(box.east))
        return std::nullopt;
    nlohmann::json object = {
        {"south", box.south}, {"west", box.west}, {"north", box.north}, {"east", box.east}, {"token", pageToken},
    };
    auto text = WFJson::JSONStringWithObject(object);
    if (!text)
        return std::nullopt;
    return postRequest(kMethodArea, {{"method", kMethodArea}, {"qid", "0"}}, paramsBody(*text, kMethodArea));
}

std::optional<platform::HttpRequest> LDFreeWiFiNetParse::generateShareRequest(const Share& share)
{
    if (!std::isfinite(share.lat) || !std::isfinite(share.lng))
        return std::nullopt;
    nlohmann::json object = {
        {"mac", UTF8Text::replacingInvalidUTF8(share.mac)}, {"ssid", UTF8Text::replacingInvalidUTF8(share.ssid)},
        {"pwd", UTF8Text::replacingInvalidUTF8(share.pwd)}, {"security", share.security},
        {"lat", share.lat},                                 {"lng", share.lng},
    };
    auto text = WFJson::JSONStringWithObject(object);
    if (!text)
        return std::nullopt;
    return postRequest(kMethodShare, {{"method", kMethodShare}, {"qid", "0"}}, paramsBody(*text, kMethodShare));
}

platform::HttpRequest LDFreeWiFiNetParse::generateReportRequest(const std::string& mac, const std::string& result)
{
    nlohmann::json object = {{"mac", UTF8Text::replacingInvalidUTF8(mac)}, {"result", result}};
    // A failed serialisation falls back to "{}", so this request is always built.
    return postRequest(kMethodReport, {{"method", kMethodReport}, {"qid", "0"}},
                       paramsBody(WFJson::JSONStringWithObject(object).value_or("{}"), kMethodReport));
}
