#pragma once
// Digests, Base64 conveniences and text tests on text and bytes.
#include "platform/foundation/Bytes.h"

#include <optional>
#include <string>
#include <string_view>

namespace LDHelp {

// MD5 of the text's UTF-8 bytes up to the first zero byte, as 32 lower-case hex
// digits or the 16 raw bytes; nothing for empty text.
std::optional<std::string> LDMD5String(std::string_view text);
std::optional<Bytes> LDMD5DataFromString(std::string_view text);
// MD5 of the bytes as 32 lower-case hex digits, also for zero bytes.
std::string LDMD5Data(const Bytes& data);

// Standard alphabet, "=" padding, no line breaks. The text forms answer nothing for
// empty text; decoding follows LDFWGTMBase64::decodeData.
std::optional<std::string> LDBase64EncodeForString(std::string_view text);
std::optional<std::string> LDBase64EncodeForString(const Bytes& data);
std::optional<Bytes> LDBase64EncodeForData(std::string_view text);
std::optional<Bytes> LDBase64EncodeForData(const Bytes& data);
std::optional<Bytes> LDBase64DecodeForData(std::string_view text);
std::optional<Bytes> LDBase64DecodeForData(const Bytes& data);
std::optional<std::string> LDBase64DecodeForString(std::string_view text);
std::optional<std::string> LDBase64DecodeForString(const Bytes& data);

// True when subString is non-empty and occurs in text.
bool hasSubString(std::string_view text, std::string_view subString);
// True when the text holds a character outside the Basic Multilingual Plane
// (a UTF-16 surrogate pair on the platform).
bool hasEmoji(std::string_view text);

} // namespace LDHelp
