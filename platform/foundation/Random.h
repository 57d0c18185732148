#pragma once
// Randomness from the kernel's strong source, and UUID text, both through the
// environment so tests can fix them.
#include <cstdint>
#include <string>

namespace platform {

std::uint32_t strongRandomUInt32(); // getrandom(2)
std::string newUUIDString(); // canonical upper-case text, version 4

// The environment's choices (fixed in tests).
std::uint32_t random32();
std::string uuidString();

} // namespace platform
