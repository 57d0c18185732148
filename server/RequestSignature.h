#pragma once
// How a client signs its query and derives the per-method cipher key, seen from the
// receiving side: the query is rebuilt from the decoded parameters in sorted key order
// with every value percent-encoded, scrambled, followed by the secret, and hashed.
#include <map>
#include <string>
#include <string_view>

namespace server {

class RequestSignature {
public:
    using Params = std::map<std::string, std::string>; // sorted by key, byte order

    // Every byte but A-Z, a-z, 0-9 and "-_.~" as %XX with upper-case hex digits.
    static std::string percentEncode(std::string_view value);
    // Even positions: index % 4 == 0 becomes 'A', index % 4 == 2 becomes 'M'.
    static std::string scramble(std::string_view query);
    // The query text that is signed: key=encoded value pairs joined by '&', "sign" left out.
    static std::string canonicalQuery(const Params& params);
    static std::string signatureFor(const Params& params, std::string_view secret);
    // Whether params["sign"] is the signature of the other parameters under `secret`.
    static bool verify(const Params& params, std::string_view secret);
    // The 24-character Triple-DES key of a method for one device digest.
    static std::string desKey(std::string_view method, std::string_view m2);
};

} // namespace server
