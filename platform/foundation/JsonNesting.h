#pragma once
// How deep a JSON document nests, measured on its text before any parse, so that a hostile
// document cannot exhaust the stack of the recursive parse, copy, compare and write that
// later meet it.
#include <string_view>

namespace platform {

// The one nesting limit of every JSON reader in the project.
constexpr int kJsonMaxDepth = 512;

bool jsonTextNestingWithinLimit(std::string_view text, int limit = kJsonMaxDepth);

} // namespace platform
