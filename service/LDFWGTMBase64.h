#pragma once
// Base64 (RFC 4648) with the standard alphabet (padding written and required) and the
// URL-safe alphabet (padding optional). Decoding skips blanks (bytes 9-13, 32, 160, 255)
// anywhere, stops at a zero byte, and refuses bad padding and non-zero leftover bits.
// Every operation answers nothing for empty input and for input that does not decode.
#include "platform/foundation/Bytes.h"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

class LDFWGTMBase64 {
public:
    static std::optional<Bytes> encodeData(const Bytes& data);
    static std::optional<Bytes> encodeBytes(const void* bytes, std::size_t length);
    static std::optional<std::string> stringByEncodingData(const Bytes& data);
    static std::optional<std::string> stringByEncodingBytes(const void* bytes, std::size_t length);

    static std::optional<Bytes> decodeData(const Bytes& data);
    static std::optional<Bytes> decodeBytes(const void* bytes, std::size_t length);
    static std::optional<Bytes> decodeString(std::string_view string);

    static std::optional<Bytes> webSafeEncodeData(const Bytes& data, bool padded);
    static std::optional<Bytes> webSafeEncodeBytes(const void* bytes, std::size_t length, bool padded);
    static std::optional<std::string> stringByWebSafeEncodingData(const Bytes& data, bool padded);
    static std::optional<std::string> stringByWebSafeEncodingBytes(const void* bytes, std::size_t length, bool padded);

    static std::optional<Bytes> webSafeDecodeData(const Bytes& data);
    static std::optional<Bytes> webSafeDecodeBytes(const void* bytes, std::size_t length);
    static std::optional<Bytes> webSafeDecodeString(std::string_view string);
};
