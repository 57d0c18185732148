#pragma once
// What a map shows on top of its tiles: annotations (a point with optional texts, drawn
// by an annotation view) and overlays (shapes; this map draws none of its own yet, it
// only keeps the ones it is given so that screens can remove them).
#include "platform/mapkit/MapProjection.h"

#include <optional>
#include <string>

namespace mapkit {

class MAAnnotation {
public:
    virtual ~MAAnnotation() = default;
    virtual CLLocationCoordinate2D coordinate() const = 0;
    virtual std::optional<std::string> title() const { return std::nullopt; }
    virtual std::optional<std::string> subtitle() const { return std::nullopt; }
};

class MAOverlay : public MAAnnotation { };

} // namespace mapkit
