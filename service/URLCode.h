#pragma once
// Percent-encoding of query values.
#include <optional>
#include <string>
#include <string_view>

namespace URLCode {

// Every UTF-8 byte except A-Z, a-z, 0-9, "-", "_", "." and "~" becomes "%XX" (upper-case hex).
std::string LDfwURLEncode(std::string_view text);
// Every "%" followed by two hex digits becomes the byte they give; other text stays.
// Nothing when the result is not UTF-8.
std::optional<std::string> LDfwURLDecode(std::string_view text);

} // namespace URLCode
