#pragma once
// Colours from 0-255 components, as the screens give them.
#include "platform/graphics/Color.h"

#include <cstdint>

class LDColor {
public:
    // Each component is divided by 255 in single precision, as the screens' colours were made.
    static platform::Color LDColorWithRed(std::int32_t red, std::int32_t green, std::int32_t blue, float alpha);
    // Red, green and blue of `color` as 0-255, read back from a 1 x 1 RGB bitmap it was painted into
    // (alpha is not applied).
    static void getRGBComponents(std::int32_t components[3], const platform::Color& color);
};
