#pragma once
// What the map draws under and over its annotation views while it has no tiles: a
// neutral ground with the tile grid, the user's position with its accuracy circle, the
// scale bar and the compass.
#include "platform/mapkit/MapProjection.h"
#include "platform/uikit/UIKitTypes.h"

#include <optional>
#include <string>

namespace platform {
class Canvas;
}

namespace mapkit::MapBackdrop {

// The longest round length (1, 2 or 5 times a power of ten metres) that fits in
// `maxPoints` at `metersPerPoint`, its length in points and its text ("50 m", "2 km").
struct ScaleBar {
    double metres = 0;
    double points = 0;
    std::string text;
};
ScaleBar scaleBar(double metersPerPoint, double maxPoints);

// `topLeft` is the map point (at the view's zoom) shown at the view's origin.
void drawGrid(platform::Canvas& canvas, platform::CGSize size, MAMapPoint topLeft);
void drawUserPosition(platform::Canvas& canvas, platform::CGPoint at, double accuracyPoints);
void drawScaleBar(platform::Canvas& canvas, platform::CGSize size, double metersPerPoint);
void drawCompass(platform::Canvas& canvas, platform::CGSize size);

} // namespace mapkit::MapBackdrop
