/*
 * Linear blending and text formatting for Color.
 */
#include "platform/graphics/Color.h"

#include <cstdio>

namespace platform {

Color Color::interpolate(const Color& to, double t) const
{
    // t is not clamped: 0 gives this colour, 1 gives `to`, and 0.5 between black and white gives
    // grey 0.5.
    auto mix = [t](double a, double b) { return a + (b - a) * t; };
    return {mix(red, to.red), mix(green, to.green), mix(blue, to.blue), mix(alpha, to.alpha)};
}

std::string Color::description() const
{
    char buf[96];
    // White prints as rgba(255, 255, 255, 1.00).
    std::snprintf(buf, sizeof buf, "rgba(%.0f, %.0f, %.0f, %.2f)", red * 255, green * 255, blue * 255, alpha);
    return buf;
}

} // namespace platform
