/*
 * Builds a tile's URL by copying the template and substituting the tile's numbers for its {z}, {x}
 * and {y} tokens.
 */
#include "platform/mapkit/TileKey.h"

namespace mapkit {

std::string tileURL(const std::string& templ, const TileKey& key)
{
    std::string out;
    out.reserve(templ.size() + 16);
    for (std::size_t i = 0; i < templ.size();) {
        // Matches `name` in braces at position i and appends the number. For example,
        // "{z}/{x}/{y}.png" with tile (3, 5, 2) gives "3/5/2.png". Any other brace, such as {r},
        // is copied as it is.
        auto field = [&](const char* name, std::int64_t value) {
            std::string token = std::string("{") + name + "}";
            if (templ.compare(i, token.size(), token) != 0)
                return false;
            out += std::to_string(value);
            i += token.size();
            return true;
        };
        if (templ[i] == '{' && (field("z", key.z) || field("x", key.x) || field("y", key.y)))
            continue;
        out.push_back(templ[i++]);
    }
    return out;
}

} // namespace mapkit
