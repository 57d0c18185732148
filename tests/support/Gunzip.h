#pragma once
// Unpacks one gzip member, as a client that welcomed gzip would; nothing when the stream
// is broken or unfinished.
#include <optional>
#include <string>

namespace testing_support {

std::optional<std::string> gunzip(const std::string& packed);

} // namespace testing_support
