#pragma once
// The byte codecs the service needs to speak to its clients: MD5 in lower-case hex,
// standard Base64 and three-key Triple-DES in electronic-codebook mode with PKCS#7.
// Kept apart from the client's codecs so that a fault on one side shows up as a
// failed exchange instead of cancelling out.
#include "platform/foundation/Bytes.h"

#include <optional>
#include <string>
#include <string_view>

namespace server {

class ServerCodec {
public:
    static std::string md5Hex(std::string_view data);
    static std::string base64Encode(const Bytes& data);
    static void appendBase64(std::string& text, const std::uint8_t* data, std::size_t size);
    // Standard alphabet, padding required; nothing for anything else.
    static std::optional<Bytes> base64Decode(std::string_view text);
    // The key is exactly 24 bytes of key text; anything else gives nothing.
    static std::optional<Bytes> tripleDesEncrypt(const Bytes& clear, std::string_view key);
    static std::optional<Bytes> tripleDesDecrypt(const Bytes& cipher, std::string_view key);
    // Base64 of the ciphertext, as lists and sign keys travel.
    static std::optional<std::string> sealText(std::string_view clear, std::string_view key);
    static std::optional<std::string> openText(std::string_view base64, std::string_view key);
    // sealText's result appended to `text`; false, and `text` unchanged, on a bad key.
    static bool appendSealed(std::string& text, std::string_view clear, std::string_view key);
    // Hex text of `count` bytes from the kernel's strong random source.
    static std::string randomHex(std::size_t count);
    static bool constantTimeEquals(std::string_view a, std::string_view b);
};

} // namespace server
