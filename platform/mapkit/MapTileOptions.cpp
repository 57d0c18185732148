#include "platform/mapkit/MapTileOptions.h"

#include "platform/foundation/Environment.h"

namespace mapkit {

MapTileOptions& MapTileOptions::current()
{
    return *platform::PerEnvironment<MapTileOptions>::get([] { return std::make_shared<MapTileOptions>(); });
}

} // namespace mapkit
