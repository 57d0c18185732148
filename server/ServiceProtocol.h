#pragma once
// The free-WiFi service's one endpoint, independent of HTTP: a request's query text,
// content type and body in, an HTTP status and a JSON envelope out. Sign keys are
// issued by "User.getConfig" (signed with the configuration secret); the other methods
// must be signed with the key issued to their "m2" and carry an encrypted "params".
// "Wifi.share" and "Wifi.report" come from users: they are taken under that key only,
// and the sharer is kept as that digest and nothing more.
#include "server/AreaRateLimit.h"
#include "server/HotspotStore.h"
#include "server/MultipartForm.h"
#include "server/RequestSignature.h"
#include "server/ServiceConfig.h"
#include "server/SignKeyStore.h"
#include "server/Store.h"

#include <nlohmann/json.hpp>

#include <optional>
#include <string>
#include <vector>

namespace server {

struct ServiceRequest {
    std::string query; // the text after '?', still percent-encoded
    std::string contentType;
    std::string body;
    // The fields when the HTTP layer has already read the multipart body.
    std::optional<std::vector<MultipartForm::Field>> form;
};

// What a nearby request asks for, already bounded by the service's limits.
struct NearbyQuery {
    double lat = 0;
    double lng = 0;
    double radius = 0; // metres
    std::size_t limit = 0;
};

// One page of an area: the box, how many of it were served before, and the last mac.
struct AreaQuery {
    AreaBox box;
    std::size_t served = 0;
    std::string afterMac;
};

struct ServiceAnswer {
    int status = 200;
    int errorNumber = 0;
    std::string method; // the "method" parameter, for the access log
    std::string body; // JSON text
};

class ServiceProtocol {
public:
    ServiceProtocol(const ServiceConfig& config, Store& store, SignKeyStore& keys);

    ServiceAnswer handle(const ServiceRequest& request);

    // Splits and percent-decodes a query; nothing when malformed or a key repeats.
    static std::optional<RequestSignature::Params> parseQuery(const std::string& query);
    static ServiceAnswer failure(int status, int errorNumber);
    static std::string dumpJson(const nlohmann::json& value);
    // The decrypted "params" of a nearby request; nothing when a field is missing or unusable.
    static std::optional<NearbyQuery> readNearbyPayload(const nlohmann::json& payload, std::size_t maxCount,
                                                        double maxRadius);
    // The decrypted "params" of an area request ("token" empty for the first page, else
    // "<served>:<last mac>" as the previous page gave it); nothing when unusable.
    static std::optional<AreaQuery> readAreaPayload(const nlohmann::json& payload);

private:
    ServiceAnswer getConfig(const RequestSignature::Params& params);
    ServiceAnswer signedMethod(const ServiceRequest& request, const RequestSignature::Params& params);
    std::optional<nlohmann::json> passwordList(const nlohmann::json& payload);
    ServiceAnswer areaPage(const nlohmann::json& payload, const std::string& m2, const std::string& desKey);
    ServiceAnswer share(const nlohmann::json& payload, const std::string& m2);
    ServiceAnswer report(const nlohmann::json& payload, const std::string& m2);

    const ServiceConfig& m_config;
    Store& m_store;
    SignKeyStore& m_keys;
    AreaRateLimit m_areaLimit;
};

} // namespace server
