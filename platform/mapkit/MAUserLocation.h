#pragma once
// The map's user-location object: the latest position, once one has arrived.
#include "platform/mapkit/MapProjection.h"
#include "platform/positioning/CLLocation.h"

#include <optional>

namespace mapkit {

class MAUserLocation {
public:
    const std::optional<platform::CLLocation>& location() const { return m_location; }
    void setLocation(const platform::CLLocation& location) { m_location = location; }
    bool isUpdating() const { return m_updating; }
    void setUpdating(bool updating) { m_updating = updating; }
    // 0, 0 while no position has arrived.
    CLLocationCoordinate2D coordinate() const
    {
        if (!m_location)
            return {};
        return {m_location->latitude(), m_location->longitude()};
    }

private:
    std::optional<platform::CLLocation> m_location;
    bool m_updating = false;
};

} // namespace mapkit
