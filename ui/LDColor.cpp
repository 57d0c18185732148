/*
 * Converts between 0-255 integer colour components and platform colours. One way divides by 255.
 * The other paints the colour into a one-pixel cairo bitmap and unpacks the stored pixel's bytes,
 * so the 0-255 values are whatever cairo rounds the colour to.
 */
#include "ui/LDColor.h"

#include <cairo.h>

platform::Color LDColor::LDColorWithRed(std::int32_t red, std::int32_t green, std::int32_t blue, float alpha)
{
    // Example: 38 becomes 38 / 255 ≈ 0.149. This method does not clamp values outside 0-255.
    return platform::Color::colorWithRed(static_cast<float>(red) / 255.0f, static_cast<float>(green) / 255.0f,
                                         static_cast<float>(blue) / 255.0f, alpha);
}

void LDColor::getRGBComponents(std::int32_t components[3], const platform::Color& color)
{
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, 1, 1);
    cairo_t* cr = cairo_create(surface);
    // SOURCE replaces the pixel instead of blending with the surface's starting contents.
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_set_source_rgb(cr, color.red, color.green, color.blue);
    cairo_paint(cr);
    cairo_destroy(cr);
    // Flushing makes sure pending drawing has reached memory before the raw data is read.
    cairo_surface_flush(surface);
    // RGB24 keeps each pixel as a native-endian 32-bit word 0x00RRGGBB.
    auto pixel = *reinterpret_cast<const std::uint32_t*>(cairo_image_surface_get_data(surface));
    // Example: pixel 0x00262A34 gives 38, 42 and 52.
    components[0] = static_cast<std::int32_t>((pixel >> 16) & 0xff);
    components[1] = static_cast<std::int32_t>((pixel >> 8) & 0xff);
    components[2] = static_cast<std::int32_t>(pixel & 0xff);
    cairo_surface_destroy(surface);
}
