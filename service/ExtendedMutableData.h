#pragma once
// Appends fixed-width integers (either byte order) and text to growable bytes.
#include "platform/foundation/Bytes.h"

#include <cstdint>
#include <string_view>

namespace ExtendedMutableData {

void appendUint8(Bytes& data, std::uint8_t value);
void appendUint16(Bytes& data, std::uint16_t value, bool toBigEndian);
void appendUint32(Bytes& data, std::uint32_t value, bool toBigEndian);
void appendUint64(Bytes& data, std::uint64_t value, bool toBigEndian);
void appendString(Bytes& data, std::string_view text);

} // namespace ExtendedMutableData
