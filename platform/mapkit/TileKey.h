#pragma once
// One XYZ raster tile: zoom z, column x (east), row y (south), 0 ≤ x, y < 2^z.
#include <compare>
#include <cstdint>
#include <string>

namespace mapkit {

struct TileKey {
    int z = 0;
    std::int64_t x = 0;
    std::int64_t y = 0;

    auto operator<=>(const TileKey&) const = default;
    bool valid() const
    {
        return z >= 0 && z <= 30 && x >= 0 && y >= 0 && x < (std::int64_t(1) << z) && y < (std::int64_t(1) << z);
    }
    // The tile one zoom level out that contains this one.
    TileKey parent() const { return {z - 1, x / 2, y / 2}; }
};

// `templ` with {z}, {x} and {y} replaced by the tile's numbers.
std::string tileURL(const std::string& templ, const TileKey& key);

} // namespace mapkit
