/*
 * Builds hex and raw MD5 digests through OpenSSL's EVP interface and wraps LDFWGTMBase64 for text
 * and byte inputs, decoding Base64 to text through UTF8Text. The text digests cut the input at its
 * first zero byte before hashing. The text encoders refuse empty input themselves rather than
 * leaving it to the codec.
 */
#include "service/LDHelp.h"

#include "service/LDFWGTMBase64.h"
#include "service/UTF8Text.h"

#include <openssl/evp.h>

#include <algorithm>
#include <array>

namespace LDHelp {
namespace {

using Digest = std::array<std::uint8_t, 16>;

Digest md5(const void* bytes, std::size_t length)
{
    Digest digest{};
    unsigned int size = 0;
    // The written length is not read: an MD5 digest always fills all 16 bytes.
    EVP_Digest(bytes, length, digest.data(), &size, EVP_md5(), nullptr);
    return digest;
}

std::string lowerHex(const Digest& digest)
{
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string hex;
    hex.reserve(digest.size() * 2);
    for (std::uint8_t byte : digest) {
        // The high nibble comes first, so byte 0xA7 gives "a" then "7".
        hex.push_back(kDigits[byte >> 4]);
        hex.push_back(kDigits[byte & 15]);
    }
    return hex;
}

// The platform hands the digest a zero-terminated copy of the text.
std::string_view upToZero(std::string_view text) { return text.substr(0, std::min(text.find('\0'), text.size())); }

} // namespace

std::optional<std::string> LDMD5String(std::string_view text)
{
    if (text.empty())
        return std::nullopt;
    // upToZero keeps the whole text when it holds no zero byte: "ab\0c" hashes as "ab", and
    // non-empty text that starts with a zero byte hashes as no bytes at all.
    auto bytes = upToZero(text);
    return lowerHex(md5(bytes.data(), bytes.size()));
}

std::optional<Bytes> LDMD5DataFromString(std::string_view text)
{
    if (text.empty())
        return std::nullopt;
    auto bytes = upToZero(text);
    Digest digest = md5(bytes.data(), bytes.size());
    return Bytes(digest.begin(), digest.end());
}

std::string LDMD5Data(const Bytes& data) { return lowerHex(md5(data.data(), data.size())); }

std::optional<std::string> LDBase64EncodeForString(std::string_view text)
{
    if (text.empty())
        return std::nullopt;
    return LDFWGTMBase64::stringByEncodingBytes(text.data(), text.size());
}

std::optional<std::string> LDBase64EncodeForString(const Bytes& data)
{
    return LDFWGTMBase64::stringByEncodingData(data); // nothing for no bytes, as the codec answers
}

std::optional<Bytes> LDBase64EncodeForData(std::string_view text)
{
    if (text.empty())
        return std::nullopt;
    return LDFWGTMBase64::encodeBytes(text.data(), text.size());
}

std::optional<Bytes> LDBase64EncodeForData(const Bytes& data)
{
    return LDFWGTMBase64::encodeData(data); // nothing for no bytes, as the codec answers
}

std::optional<Bytes> LDBase64DecodeForData(std::string_view text) { return LDFWGTMBase64::decodeString(text); }

std::optional<Bytes> LDBase64DecodeForData(const Bytes& data) { return LDFWGTMBase64::decodeData(data); }

std::optional<std::string> LDBase64DecodeForString(std::string_view text)
{
    auto bytes = LDFWGTMBase64::decodeString(text);
    if (!bytes)
        return std::nullopt;
    return UTF8Text::textFromUTF8(*bytes);
}

std::optional<std::string> LDBase64DecodeForString(const Bytes& data)
{
    auto bytes = LDFWGTMBase64::decodeData(data);
    if (!bytes)
        return std::nullopt;
    return UTF8Text::textFromUTF8(*bytes);
}

bool hasSubString(std::string_view text, std::string_view subString)
{
    // An empty subString is never reported as found, although find would match it at position 0.
    return !subString.empty() && text.find(subString) != std::string_view::npos;
}

bool hasEmoji(std::string_view text)
{
    // Only four-byte UTF-8 sequences (U+10000 and up) need surrogates in UTF-16.
    for (char c : text) {
        // A lead byte of 0xF0 or above starts a four-byte sequence, while continuation bytes and
        // the lead bytes of shorter sequences stay below it, so one test per byte is enough.
        if (static_cast<unsigned char>(c) >= 0xF0)
            return true;
    }
    return false;
}

} // namespace LDHelp
