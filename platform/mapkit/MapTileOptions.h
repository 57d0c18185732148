#pragma once
// The map's tile settings beyond the environment's configuration (address template,
// attribution text, contact): the tiles' size and the page a click on the attribution
// opens. One per environment; the shell sets them from its options before the first map.
#include <string>

namespace mapkit {

struct MapTileOptions {
    int tilePixels = 0; // 256 or 512; 0: 512 for a {r} template at scale 2 or more, else 256
    std::string attributionURL = "https://www.openstreetmap.org/copyright";

    static MapTileOptions& current();
};

} // namespace mapkit
