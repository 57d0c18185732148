/*
 * Rebuilds and checks request signatures: the map's sorted parameters are joined as
 * key=percent-encoded value without sign, even positions are overwritten by 'A' or 'M', the secret
 * is appended, and the lowercase MD5 hex is compared in constant time with the sent sign.
 */
#include "server/RequestSignature.h"

#include "server/ServerCodec.h"

namespace server {

namespace {

void appendPercentEncoded(std::string& out, std::string_view value)
{
    static constexpr char hex[] = "0123456789ABCDEF";
    for (unsigned char c : value) {
        bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
            c == '_' || c == '.' || c == '~';
        if (plain) {
            out.push_back(static_cast<char>(c));
        } else {
            out.push_back('%');
            // High nibble then low nibble, so a space (0x20) becomes "%20".
            out.push_back(hex[c >> 4]);
            out.push_back(hex[c & 0x0f]);
        }
    }
}

void scrambleInPlace(std::string& text)
{
    // Odd positions and the length stay the same; for example "a=1&b=2" becomes "A=M&A=M".
    for (std::size_t i = 0; i < text.size(); i += 2)
        text[i] = (i % 4 == 0) ? 'A' : 'M';
}

} // namespace

std::string RequestSignature::percentEncode(std::string_view value)
{
    std::string out;
    out.reserve(value.size() * 3);
    appendPercentEncoded(out, value);
    return out;
}

std::string RequestSignature::scramble(std::string_view query)
{
    std::string out(query);
    scrambleInPlace(out);
    return out;
}

std::string RequestSignature::canonicalQuery(const Params& params)
{
    std::size_t size = 0;
    for (const auto& [key, value] : params)
        size += key.size() + value.size() * 3 + 2;
    std::string query;
    query.reserve(size);
    for (const auto& [key, value] : params) {
        if (key == "sign")
            continue;
        if (!query.empty())
            query += '&';
        query += key;
        query += '=';
        appendPercentEncoded(query, value);
    }
    return query;
}

std::string RequestSignature::signatureFor(const Params& params, std::string_view secret)
{
    std::string text = canonicalQuery(params);
    scrambleInPlace(text);
    text += secret;
    return ServerCodec::md5Hex(text);
}

bool RequestSignature::verify(const Params& params, std::string_view secret)
{
    auto sign = params.find("sign");
    if (sign == params.end())
        return false;
    // A request without sign is rejected outright.
    return ServerCodec::constantTimeEquals(signatureFor(params, secret), sign->second);
}

std::string RequestSignature::desKey(std::string_view method, std::string_view m2)
{
    std::string text(method);
    text += m2;
    // Characters 4 to 27 of the 32-character digest of method followed by m2 give the 24 bytes
    // that Triple-DES needs.
    return ServerCodec::md5Hex(text).substr(4, 24);
}

} // namespace server
