#pragma once
// Bytes become text only when they are well-formed UTF-8; every codec that turns
// bytes back into text goes through here.
#include "platform/foundation/Bytes.h"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace UTF8Text {

// Strict UTF-8: no overlong forms, no encoded surrogates, nothing above U+10FFFF.
bool isValidUTF8(std::string_view bytes);
// The length of the well-formed sequence that starts at byte `at`, or 0 when none does.
std::size_t sequenceLength(std::string_view bytes, std::size_t at);
std::optional<std::string> textFromUTF8(const Bytes& bytes);
// `bytes` with every byte that starts no well-formed sequence replaced by U+FFFD.
std::string replacingInvalidUTF8(std::string_view bytes);

} // namespace UTF8Text
