/*
 * Turns one service request into its JSON answer. handle parses the query string and checks the
 * method name and the parameters every method needs. It then sends User.getConfig to a signature
 * check against the configured secret, and every other method to signedMethod. signedMethod
 * verifies the device's current sign key, takes the single "params" field from the multipart body,
 * decrypts it with a Triple-DES key derived from method and device, and dispatches on the method.
 * Failures become an HTTP status with an errno-only body. Area pages are limited per device
 * through m_areaLimit, which lives as long as this object.
 */
#include "server/ServiceProtocol.h"

#include "platform/foundation/DecimalNumber.h"
#include "platform/foundation/HexDigit.h"
#include "server/MultipartForm.h"
#include "server/NearbyListWriter.h"
#include "server/ServerCodec.h"
#include "server/ServiceError.h"
#include "server/SharePayload.h"

#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdlib>

namespace server {

namespace {

using nlohmann::json;

const char* const kGetConfig = "User.getConfig";
const char* const kNearby = "Wifi.getNearbyList";
const char* const kPassword = "Wifi.password";
const char* const kArea = "Wifi.getArea";
const char* const kShare = "Wifi.share";
const char* const kReport = "Wifi.report";

// The query parameters every method must carry; Wifi.getNearbyList also needs "from".
const char* const kCommonKeys[] = {"auth_name", "channel", "devtype", "m2",  "method", "model",
                                   "nance",     "nettype", "os",      "qid", "v",      "sign"};

// Decodes form-style query text: %XY becomes its byte and + becomes a space. A % without two hex
// digits after it rejects the whole text, as in "a%2" or "%zz".
std::optional<std::string> percentDecode(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c == '%') {
            if (i + 2 >= text.size())
                return std::nullopt;
            int hi = platform::hexDigitValue(text[i + 1]);
            int lo = platform::hexDigitValue(text[i + 2]);
            if (hi < 0 || lo < 0)
                return std::nullopt;
            out.push_back(static_cast<char>(hi * 16 + lo));
            i += 2;
        } else if (c == '+') {
            out.push_back(' ');
        } else {
            out.push_back(c);
        }
    }
    return out;
}

// The digest a device is known by, whichever letter case its requests use.
std::string deviceOf(std::string m2)
{
    for (char& c : m2)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return m2;
}

// True only for exactly 32 hex digits, in either letter case.
bool isHexDigest(const std::string& text)
{
    if (text.size() != 32)
        return false;
    for (char c : text)
        if (platform::hexDigitValue(c) < 0)
            return false;
    return true;
}

// A JSON number, or text that is wholly a decimal number.
std::optional<double> numberOf(const json& value)
{
    if (value.is_number())
        return value.get<double>();
    if (!value.is_string())
        return std::nullopt;
    return platform::decimalNumber(value.get_ref<const std::string&>());
}

// Wraps data in the success envelope {"errno":0,"data":...}.
ServiceAnswer success(const std::string& method, json data)
{
    ServiceAnswer answer;
    answer.method = method;
    answer.body = ServiceProtocol::dumpJson(json{{"errno", 0}, {"data", std::move(data)}});
    return answer;
}

} // namespace

ServiceProtocol::ServiceProtocol(const ServiceConfig& config, Store& store, SignKeyStore& keys)
    : m_config(config)
    , m_store(store)
    , m_keys(keys)
    , m_areaLimit(config.areaPagesPerDevice, config.areaWindowSeconds)
{
}

std::string ServiceProtocol::dumpJson(const json& value)
{
    // Compact output with non-ASCII kept as UTF-8. With error_handler_t::replace, invalid UTF-8 in
    // a string is replaced instead of making dump throw.
    return value.dump(-1, ' ', false, json::error_handler_t::replace);
}

ServiceAnswer ServiceProtocol::failure(int status, int errorNumber)
{
    ServiceAnswer answer;
    answer.status = status;
    answer.errorNumber = errorNumber;
    answer.body = dumpJson(json{{"errno", errorNumber}});
    return answer;
}

// Splits on '&' and the first '=', then percent-decodes both sides. Empty pairs, as in "a=1&&b=2"
// or after a trailing '&', are skipped, and a pair without '=' gets an empty value. An empty key,
// a bad escape or a repeated key rejects the whole query.
std::optional<RequestSignature::Params> ServiceProtocol::parseQuery(const std::string& query)
{
    RequestSignature::Params params;
    std::size_t pos = 0;
    // After the last pair, pos runs one past the end, which ends the loop. For "a=1", pos goes
    // from 0 to 4; an empty query yields no parameters.
    while (pos <= query.size() && !query.empty()) {
        std::size_t amp = query.find('&', pos);
        std::string_view pair(query.data() + pos, (amp == std::string::npos ? query.size() : amp) - pos);
        pos = amp == std::string::npos ? query.size() + 1 : amp + 1;
        if (pair.empty())
            continue;
        std::size_t eq = pair.find('=');
        auto key = percentDecode(pair.substr(0, eq));
        auto value = percentDecode(eq == std::string_view::npos ? std::string_view() : pair.substr(eq + 1));
        if (!key || !value || key->empty())
            return std::nullopt;
        // A key seen twice, as in "m2=a&m2=b", makes the query invalid.
        if (!params.emplace(std::move(*key), std::move(*value)).second)
            return std::nullopt;
    }
    return params;
}

ServiceAnswer ServiceProtocol::handle(const ServiceRequest& request)
{
    auto params = parseQuery(request.query);
    if (!params)
        return failure(400, ServiceError::kBadParameters);
    auto method = params->find("method");
    if (method == params->end())
        return failure(400, ServiceError::kBadParameters);
    const std::string name = method->second;
    ServiceAnswer answer;
    if (name != kGetConfig && name != kNearby && name != kPassword && name != kArea && name != kShare &&
        name != kReport) {
        answer = failure(400, ServiceError::kUnknownMethod);
    } else {
        bool complete = true;
        // All twelve common keys must be present, but only their presence is checked here.
        for (const char* key : kCommonKeys)
            complete = complete && params->count(key);
        if (name == kNearby)
            complete = complete && params->count("from");
        // at("m2") cannot throw here: complete is true only when m2 is present, and || stops
        // before the call otherwise.
        if (!complete || !isHexDigest(params->at("m2")))
            answer = failure(400, ServiceError::kBadParameters);
        else if (name == kGetConfig)
            answer = getConfig(*params);
        else
            answer = signedMethod(request, *params);
    }
    // Every answer leaves with the requested name, whichever branch produced it.
    answer.method = name;
    return answer;
}

// Checks the request against the configured secret and issues a new sign key for this m2. It
// returns that key sealed under the Triple-DES key for User.getConfig and this m2, as the "url"
// field.
ServiceAnswer ServiceProtocol::getConfig(const RequestSignature::Params& params)
{
    if (!RequestSignature::verify(params, m_config.configSecret))
        return failure(403, ServiceError::kBadConfigSignature);
    const std::string& m2 = params.at("m2");
    std::string key = m_keys.issue(m2);
    auto sealed = ServerCodec::sealText(key, RequestSignature::desKey(kGetConfig, m2));
    // sealText gives nothing only when the derived key is not 24 bytes; that case answers 500.
    if (!sealed)
        return failure(500, ServiceError::kInternal);
    return success(kGetConfig, json{{"url", *sealed}});
}

ServiceAnswer ServiceProtocol::signedMethod(const ServiceRequest& request, const RequestSignature::Params& params)
{
    const std::string& m2 = params.at("m2");
    const std::string& method = params.at("method");
    // The cached key is tried first. Only when it is missing or fails to verify is the store read
    // fresh, and a second failure answers errno 1002 with HTTP 200.
    auto key = m_keys.current(m2);
    if (!key || !RequestSignature::verify(params, *key)) {
        // The key kept here may have been replaced through another instance.
        key = m_keys.current(m2, SignKeyStore::Read::Fresh);
        if (!key || !RequestSignature::verify(params, *key))
            return failure(200, ServiceError::kExpiredKey);
    }

    // A form the caller already parsed is used as is; otherwise the body is parsed with the
    // boundary taken from Content-Type.
    auto fields = request.form;
    if (!fields) {
        auto boundary = MultipartForm::boundaryOf(request.contentType);
        if (!boundary)
            return failure(400, ServiceError::kBadBody);
        fields = MultipartForm::parse(request.body, *boundary);
        if (!fields)
            return failure(400, ServiceError::kBadBody);
    }
    const MultipartForm::Field* field = nullptr;
    // Exactly one field named "params" must be present: none, or a second one, answers kBadBody.
    // Other fields are ignored.
    for (const auto& f : *fields) {
        if (f.name != "params")
            continue;
        if (field)
            return failure(400, ServiceError::kBadBody);
        field = &f;
    }
    if (!field)
        return failure(400, ServiceError::kBadBody);

    // The same key opens the request and seals the answer.
    const std::string desKey = RequestSignature::desKey(method, m2);
    auto clear = ServerCodec::openText(field->content, desKey);
    if (!clear)
        return failure(400, ServiceError::kUndecryptable);
    // Parsing with exceptions off: malformed JSON gives a discarded value instead of throwing.
    json payload = json::parse(*clear, nullptr, false);
    if (payload.is_discarded())
        return failure(400, ServiceError::kBadPayload);
    if (method == kArea)
        return areaPage(payload, m2, desKey);
    if (method == kShare)
        return share(payload, m2);
    if (method == kReport)
        return report(payload, m2);

    // The clear list is written into a buffer kept per thread; the answer's envelope is
    // written around its sealed text directly.
    thread_local std::string clearList;
    // clear() keeps the capacity, so later lists on this thread reuse the same allocation.
    clearList.clear();
    if (method == kNearby) {
        auto query = readNearbyPayload(payload, m_config.maxCount, m_config.maxRadius);
        if (!query)
            return failure(400, ServiceError::kBadPayload);
        NearbyListWriter::append(clearList, m_store.nearby(query->lat, query->lng, query->radius, query->limit));
    } else {
        auto list = passwordList(payload);
        if (!list)
            return failure(400, ServiceError::kBadPayload);
        clearList = dumpJson(*list);
    }
    ServiceAnswer answer;
    answer.method = method;
    // Reserves room for the Base64 of the ciphertext plus the envelope: PKCS#7 adds at most 8
    // bytes, and Base64 makes 4 characters of each 3 bytes. For example, a 100-byte list seals to
    // 104 bytes and 140 characters; the reserve is 108/3*4 + 48 = 192.
    answer.body.reserve((clearList.size() + 8) / 3 * 4 + 48);
    answer.body = "{\"data\":{\"list\":\"";
    // The Base64 text goes straight after the opening quote; its alphabet needs no JSON escaping.
    bool sealed = ServerCodec::appendSealed(answer.body, clearList, desKey);
    // A buffer that grew past 1 MiB is released after use, so one large answer does not keep that
    // memory on the thread for good.
    if (clearList.capacity() > (1u << 20))
        std::string().swap(clearList);
    if (!sealed)
        return failure(500, ServiceError::kInternal);
    // Closes the envelope, so the body reads {"data":{"list":"..."},"errno":0}.
    answer.body += "\"},\"errno\":0}";
    return answer;
}

// Reads lat, lng, dis and count, each a JSON number or decimal text. It rejects an off-globe
// position, a non-finite or non-positive distance, and a count that is not a whole number of at
// least 1. Larger values are lowered to the configured maxima; for example, count 500 with
// maxCount 200 gives a limit of 200.
std::optional<NearbyQuery> ServiceProtocol::readNearbyPayload(const json& payload, std::size_t maxCount,
                                                              double maxRadius)
{
    if (!payload.is_object())
        return std::nullopt;
    auto field = [&](const char* key) -> std::optional<double> {
        auto it = payload.find(key);
        return it == payload.end() ? std::nullopt : numberOf(*it);
    };
    auto lat = field("lat");
    auto lng = field("lng");
    auto dis = field("dis");
    auto count = field("count");
    if (!lat || !lng || !dis || !count)
        return std::nullopt;
    if (!HotspotStore::validPosition(*lat, *lng) || !std::isfinite(*dis) || *dis <= 0 || !std::isfinite(*count) ||
        *count < 1 || *count != std::floor(*count))
        return std::nullopt;
    NearbyQuery query;
    query.lat = *lat;
    query.lng = *lng;
    // min is taken in double before the cast, so a huge count cannot overflow size_t.
    query.limit = static_cast<std::size_t>(std::min<double>(*count, double(maxCount)));
    query.radius = std::min(*dis, maxRadius);
    return query;
}

// Collects the "mac" strings from an array of objects, skipping entries whose mac is absent or not
// a string, and looks them all up in one store call. An entry that is not an object rejects the
// payload. The list keeps the request's order and holds each known mac once.
std::optional<json> ServiceProtocol::passwordList(const json& payload)
{
    if (!payload.is_array())
        return std::nullopt;
    std::vector<std::string> macs;
    for (const auto& entry : payload) {
        if (!entry.is_object())
            return std::nullopt;
        auto mac = entry.find("mac");
        if (mac != entry.end() && mac->is_string())
            macs.push_back(mac->get<std::string>());
    }
    json list = json::array();
    auto known = m_store.passwordsFor(macs);
    for (const auto& mac : macs) {
        auto it = known.find(mac);
        if (it == known.end())
            continue;
        list.push_back(json{{"mac", mac}, {"pwd", it->second}, {"status", 0}});
        known.erase(it); // once per mac, however often it was sent
    }
    return list;
}

// Reads the area box and an optional paging token; an absent, null or empty token means the first
// page. Otherwise the token is "served:mac" as areaPage writes it. The mac must already equal its
// normalised form.
std::optional<AreaQuery> ServiceProtocol::readAreaPayload(const json& payload)
{
    if (!payload.is_object())
        return std::nullopt;
    auto field = [&](const char* key) -> std::optional<double> {
        auto it = payload.find(key);
        return it == payload.end() ? std::nullopt : numberOf(*it);
    };
    auto south = field("south"), west = field("west"), north = field("north"), east = field("east");
    if (!south || !west || !north || !east)
        return std::nullopt;
    AreaQuery query;
    query.box = {*south, *west, *north, *east};
    if (!query.box.valid())
        return std::nullopt;
    auto token = payload.find("token");
    if (token == payload.end() || token->is_null() ||
        (token->is_string() && token->get_ref<const std::string&>().empty()))
        return query;
    if (!token->is_string())
        return std::nullopt;
    const std::string& text = token->get_ref<const std::string&>();
    auto colon = text.find(':');
    // The count before the colon is 1 to 9 characters, and from_chars must consume all of them, so
    // text like "12a:x" fails.
    if (colon == std::string::npos || colon == 0 || colon > 9)
        return std::nullopt;
    auto [end, ec] = std::from_chars(text.data(), text.data() + colon, query.served);
    if (ec != std::errc() || end != text.data() + colon)
        return std::nullopt;
    query.afterMac = text.substr(colon + 1);
    if (Hotspot::normaliseMac(query.afterMac) != query.afterMac)
        return std::nullopt;
    return query;
}

// Serves one page of hotspots inside the box, sealed with the method's key, plus a "next" token
// when more follow. An invalid payload answers 400 before the device's page limit is consulted,
// and a device past that limit gets 429 before the store is read.
ServiceAnswer ServiceProtocol::areaPage(const json& payload, const std::string& m2, const std::string& desKey)
{
    auto query = readAreaPayload(payload);
    if (!query)
        return failure(400, ServiceError::kBadPayload);
    if (!m_areaLimit.allow(m2, m_config.now()))
        return failure(429, ServiceError::kAreaTooOften);
    const std::size_t most = m_config.areaMaxHotspots;
    // room is what this page may hold: the page size, cut to what remains of areaMaxHotspots. For
    // example, with page size 2000, maximum 50000 and 49000 served, room is 1000; with 50000
    // served it is 0, which gives an empty page and no next token.
    const std::size_t room = query->served >= most ? 0 : std::min(m_config.areaPageSize, most - query->served);
    // One more than the page holds tells whether another page follows.
    std::vector<Hotspot> hotspots;
    if (room > 0)
        hotspots = m_store.inArea(query->box, query->afterMac, room + 1);
    const bool more = hotspots.size() > room;
    if (more)
        hotspots.resize(room);
    std::vector<NearbyHit> entries;
    entries.reserve(hotspots.size());
    for (auto& h : hotspots)
        entries.push_back({std::move(h), 0.0});
    std::string clearList;
    NearbyListWriter::append(clearList, entries);
    std::string sealedList;
    if (!ServerCodec::appendSealed(sealedList, clearList, desKey))
        return failure(500, ServiceError::kInternal);
    json data = {{"list", std::move(sealedList)}};
    // The token counts everything served so far and names this page's last mac, which the next
    // request passes back as afterMac. For example, served 0 and a full page of 2000 give "2000:"
    // followed by that mac.
    if (more)
        data["next"] = std::to_string(query->served + entries.size()) + ":" + entries.back().hotspot.mac;
    return success(kArea, std::move(data));
}

// Validates the share, tags it with the lower-cased device digest and the current time, and lets
// the store apply the share limits. A banned device gets 403 and one over the limits 429.
// Otherwise the answer echoes the mac with the SSID and share count the store reports.
ServiceAnswer ServiceProtocol::share(const json& payload, const std::string& m2)
{
    if (!payload.is_object())
        return failure(400, ServiceError::kBadPayload);
    auto share = SharePayload::readShare(payload);
    if (!share)
        return failure(400, ServiceError::kShareInvalid);
    share->device = deviceOf(m2);
    share->at = m_config.now();
    ShareOutcome outcome = m_store.addShare(*share, m_config.shares);
    if (outcome.verdict == ShareVerdict::Banned)
        return failure(403, ServiceError::kDeviceBanned);
    if (outcome.verdict == ShareVerdict::TooMany)
        return failure(429, ServiceError::kShareTooMany);
    // The hotspot as the record's object form has it; never the password.
    return success(kShare,
                   json{{"mac", share->mac},
                        {"ssid", outcome.ssid},
                        {"shareable", "1"},
                        {"sharetimes", std::to_string(outcome.sharetimes)}});
}

// Validates a join report and hands it to the store with the lower-cased device digest. Only a ban
// changes the answer; every other verdict returns errno 0 with no data.
ServiceAnswer ServiceProtocol::report(const json& payload, const std::string& m2)
{
    if (!payload.is_object())
        return failure(400, ServiceError::kBadPayload);
    auto report = SharePayload::readReport(payload);
    if (!report)
        return failure(400, ServiceError::kShareInvalid);
    // A BSSID the service does not know has nothing to apply to; that is no error of
    // the device's.
    if (m_store.addReport(report->mac, report->result, deviceOf(m2), m_config.shares) == ReportVerdict::Banned)
        return failure(403, ServiceError::kDeviceBanned);
    ServiceAnswer answer;
    answer.method = kReport;
    answer.body = dumpJson(json{{"errno", 0}});
    return answer;
}

} // namespace server
