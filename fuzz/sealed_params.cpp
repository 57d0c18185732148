// A nearby request's sealed "params" as the service opens and reads them: no crash, what
// opens was sealed by the same codec, and a payload read is within the service's limits;
// the same text read as a share or a join report gives only what the service may store.
#include "server/ServerCodec.h"
#include "server/ServiceProtocol.h"
#include "server/SharePayload.h"

#include <nlohmann/json.hpp>

#include <cmath>
#include <cstdlib>
#include <string>

using server::ServerCodec;
using server::ServiceProtocol;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string key = "859fbe1b6f1aa33ec147ff4c";
    const std::string input(reinterpret_cast<const char*>(data), size);
    // As received (Base64 of ciphertext), and as clear text sealed first, to reach the reader.
    auto opened = ServerCodec::openText(input, key);
    if (opened) {
        auto resealed = ServerCodec::sealText(*opened, key);
        if (!resealed || ServerCodec::openText(*resealed, key) != opened)
            std::abort();
    }
    auto sealed = ServerCodec::sealText(input, key);
    if (!sealed)
        std::abort();
    auto clear = ServerCodec::openText(*sealed, key);
    if (!clear || *clear != input)
        std::abort();
    auto payload = nlohmann::json::parse(*clear, nullptr, false);
    if (payload.is_discarded())
        return 0;
    auto query = ServiceProtocol::readNearbyPayload(payload, 200, 100000.0);
    if (query &&
        (query->limit < 1 || query->limit > 200 || !(query->radius > 0) || query->radius > 100000.0 ||
         !std::isfinite(query->lat) || !std::isfinite(query->lng)))
        std::abort();
    auto share = server::SharePayload::readShare(payload);
    if (share &&
        (share->mac != server::SharePayload::bssid(share->mac) || share->ssid.empty() || share->ssid.size() > 32 ||
         !server::SharePayload::passwordFits(share->security, share->pwd) || !std::isfinite(share->lat) ||
         !std::isfinite(share->lng)))
        std::abort();
    auto report = server::SharePayload::readReport(payload);
    if (report && report->mac != server::SharePayload::bssid(report->mac))
        std::abort();
    return 0;
}
