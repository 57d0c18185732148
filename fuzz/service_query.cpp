// The service's query reader and signature check: no crash, a parsed query survives
// being written out canonically and read back, and the signature the service would
// compute for it is accepted while any other is not.
#include "server/RequestSignature.h"
#include "server/ServiceProtocol.h"

#include <cstdlib>
#include <string>

using server::RequestSignature;
using server::ServiceProtocol;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string query(reinterpret_cast<const char*>(data), size);
    auto params = ServiceProtocol::parseQuery(query);
    if (!params)
        return 0;
    const std::string secret = "9e8d7c6b5a4938271605f4e3d2c1b0a9";
    RequestSignature::verify(*params, secret);

    params->erase("sign");
    // Keys are written as they are (clients send plain ones); values are encoded.
    bool plainKeys = true;
    for (const auto& [name, value] : *params)
        plainKeys = plainKeys &&
            name.find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_") ==
                std::string::npos;
    auto again = ServiceProtocol::parseQuery(RequestSignature::canonicalQuery(*params));
    if (plainKeys && (!again || *again != *params))
        std::abort();
    std::string signature = RequestSignature::signatureFor(*params, secret);
    (*params)["sign"] = signature;
    if (!RequestSignature::verify(*params, secret))
        std::abort();
    (*params)["sign"] = signature.substr(1) + "0";
    if (RequestSignature::verify(*params, secret))
        std::abort();
    return 0;
}
