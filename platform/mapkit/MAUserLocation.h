#pragma once
// The map's user-location object: the latest position, once one has arrived. It is an
// annotation, so a delegate may give it a view of its own; the map draws a dot otherwise.
#include "platform/mapkit/MAAnnotation.h"
#include "platform/positioning/CLLocation.h"

#include <optional>

namespace mapkit {

class MAUserLocation : public MAAnnotation {
public:
    // For fixes without an accuracy: what a phone's fix typically has outdoors.
    static constexpr double kDefaultAccuracy = 30;

    const std::optional<platform::CLLocation>& location() const { return m_location; }
    void setLocation(const platform::CLLocation& location) { m_location = location; }
    bool isUpdating() const { return m_updating; }
    void setUpdating(bool updating) { m_updating = updating; }
    // Metres around the position within which the user is.
    double horizontalAccuracy() const { return m_accuracy; }
    void setHorizontalAccuracy(double metres) { m_accuracy = metres; }
    // 0, 0 while no position has arrived.
    CLLocationCoordinate2D coordinate() const override
    {
        if (!m_location)
            return {};
        return {m_location->latitude(), m_location->longitude()};
    }

private:
    std::optional<platform::CLLocation> m_location;
    bool m_updating = false;
    double m_accuracy = kDefaultAccuracy;
};

} // namespace mapkit
