/*
 * Appends integers byte by byte by shifting the value, so the output does not depend on the host's
 * byte order; text is copied as raw bytes, with no length and no terminator.
 */
#include "service/ExtendedMutableData.h"

namespace ExtendedMutableData {
namespace {

void appendInteger(Bytes& data, std::uint64_t value, int size, bool toBigEndian)
{
    for (int i = 0; i < size; ++i) {
        // Example: 0x0102 with size 2 gives 01 02 big-endian and 02 01 otherwise.
        int shift = toBigEndian ? 8 * (size - 1 - i) : 8 * i;
        data.push_back(static_cast<std::uint8_t>(value >> shift));
    }
}

} // namespace

void appendUint8(Bytes& data, std::uint8_t value) { data.push_back(value); }

void appendUint16(Bytes& data, std::uint16_t value, bool toBigEndian) { appendInteger(data, value, 2, toBigEndian); }

void appendUint32(Bytes& data, std::uint32_t value, bool toBigEndian) { appendInteger(data, value, 4, toBigEndian); }

void appendUint64(Bytes& data, std::uint64_t value, bool toBigEndian) { appendInteger(data, value, 8, toBigEndian); }

void appendString(Bytes& data, std::string_view text) { data.insert(data.end(), text.begin(), text.end()); }

} // namespace ExtendedMutableData
