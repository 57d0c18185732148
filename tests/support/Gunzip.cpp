/*
 * Inflates a gzip-wrapped string with zlib in 16 KiB chunks. The result is nothing unless inflate
 * reaches the stream's end.
 */
#include "tests/support/Gunzip.h"

#include <zlib.h>

namespace testing_support {

std::optional<std::string> gunzip(const std::string& packed)
{
    z_stream z{};
    // 16 + MAX_WBITS makes zlib expect a gzip header and use the largest window.
    if (inflateInit2(&z, 16 + MAX_WBITS) != Z_OK)
        return std::nullopt;
    std::string out;
    char chunk[16384];
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(packed.data()));
    z.avail_in = static_cast<uInt>(packed.size());
    int result = Z_OK;
    while (result == Z_OK) {
        z.next_out = reinterpret_cast<Bytef*>(chunk);
        z.avail_out = sizeof chunk;
        result = inflate(&z, Z_NO_FLUSH);
        out.append(chunk, sizeof chunk - z.avail_out);
        // Z_OK with all input consumed and output space left over means inflate needs input that
        // does not exist. Stopping here leaves result short of Z_STREAM_END, so the result is
        // nullopt.
        if (result == Z_OK && z.avail_in == 0 && z.avail_out != 0)
            break; // the input ended before the stream did
    }
    inflateEnd(&z);
    if (result != Z_STREAM_END)
        return std::nullopt;
    return out;
}

} // namespace testing_support
