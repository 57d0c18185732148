// The literal-only gzip coder: whatever the body, zlib unpacks it to the same bytes. The
// input is the body itself, or (first byte odd) runs of doubling lengths, which make the
// skewed byte counts that push a Huffman code past deflate's 15 bits.
#include "server/EntropyGzip.h"
#include "tests/support/Gunzip.h"

#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    std::string body;
    if (data[0] % 2 == 0) {
        body.assign(reinterpret_cast<const char*>(data) + 1, size - 1);
    } else {
        for (std::size_t i = 1; i + 1 < size && body.size() < (std::size_t(1) << 21); i += 2)
            body.append(std::size_t(1) << (data[i] % 18), static_cast<char>(data[i + 1]));
    }
    if (body.empty())
        return 0;
    auto packed = server::entropyGzip(body);
    if (packed.empty())
        return 0;
    if (testing_support::gunzip(packed) != body)
        std::abort();
    return 0;
}
