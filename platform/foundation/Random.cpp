/*
 * Random bytes come from getrandom, which is called in a loop until the whole buffer is filled.
 * UUIDs are 16 such bytes printed as upper-case hex groups. random32 and uuidString ask the
 * current environment first and use the kernel-backed versions only when it sets no override.
 */
#include "platform/foundation/Random.h"

#include "platform/foundation/Environment.h"

#include <sys/random.h>

#include <cerrno>
#include <cstdio>
#include <stdexcept>

namespace platform {
namespace {

void fillRandom(void* out, std::size_t size)
{
    auto* p = static_cast<unsigned char*>(out);
    // getrandom may return fewer bytes than asked or be interrupted by a signal; the loop retries
    // on EINTR, moves past partial reads and throws on any other error.
    while (size > 0) {
        ssize_t n = ::getrandom(p, size, 0);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            throw std::runtime_error("getrandom failed");
        }
        p += n;
        size -= static_cast<std::size_t>(n);
    }
}

} // namespace

std::uint32_t strongRandomUInt32()
{
    std::uint32_t v;
    fillRandom(&v, sizeof v);
    return v;
}

std::string newUUIDString()
{
    unsigned char b[16];
    fillRandom(b, sizeof b);
    // Forces the version nibble to 4 and the top two bits of byte 8 to binary 10, which are the
    // variant bits of a random UUID; all other bits stay random.
    b[6] = static_cast<unsigned char>((b[6] & 0x0F) | 0x40);
    b[8] = static_cast<unsigned char>((b[8] & 0x3F) | 0x80);
    char text[37];
    std::snprintf(text, sizeof text, "%02X%02X%02X%02X-%02X%02X-%02X%02X-%02X%02X-%02X%02X%02X%02X%02X%02X", b[0], b[1],
                  b[2], b[3], b[4], b[5], b[6], b[7], b[8], b[9], b[10], b[11], b[12], b[13], b[14], b[15]);
    return text;
}

std::uint32_t random32()
{
    auto& e = env();
    return e.random32 ? e.random32() : strongRandomUInt32();
}

std::string uuidString()
{
    auto& e = env();
    return e.uuid ? e.uuid() : newUUIDString();
}

} // namespace platform
