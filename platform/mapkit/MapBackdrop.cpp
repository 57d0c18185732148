/*
 * Stateless drawing helpers that paint straight onto the given canvas, some through its cairo
 * context; scaleBar is pure arithmetic that drawScaleBar turns into a ruler with its label.
 */
#include "platform/mapkit/MapBackdrop.h"

#include "platform/graphics/Canvas.h"
#include "platform/graphics/TextLayout.h"

#include <cairo.h>

#include <cmath>
#include <cstdio>

namespace mapkit::MapBackdrop {

using platform::CGPoint;
using platform::CGRect;
using platform::CGSize;
using platform::Color;

ScaleBar scaleBar(double metersPerPoint, double maxPoints)
{
    // Zero, negative or NaN inputs give an empty bar, whose zero points make drawScaleBar draw
    // nothing.
    if (!(metersPerPoint > 0) || !(maxPoints > 0))
        return {};
    const double longest = metersPerPoint * maxPoints;
    // unit is the largest power of ten not above the longest length, and the loop takes the
    // largest of 5, 2 or 1 times it that fits. Example: 12.3 m per point over 80 points is 984 m,
    // so unit is 100 and the bar shows 500 m over about 40.7 points.
    double unit = std::pow(10.0, std::floor(std::log10(longest)));
    double metres = unit;
    for (double f : {5.0, 2.0, 1.0})
        if (f * unit <= longest) {
            metres = f * unit;
            break;
        }
    char text[32];
    // From 1000 m up the label is in kilometres, so 2000 m reads "2 km".
    if (metres >= 1000)
        std::snprintf(text, sizeof text, "%g km", metres / 1000);
    else
        std::snprintf(text, sizeof text, "%g m", metres);
    return {metres, metres / metersPerPoint, text};
}

void drawGrid(platform::Canvas& canvas, CGSize size, MAMapPoint topLeft)
{
    canvas.fillRect({{0, 0}, size}, Color::colorWithRed(236 / 255.0, 232 / 255.0, 224 / 255.0));
    const Color line = Color::colorWithWhite(0.55, 0.18);
    // Tile edges lie on multiples of 256 map points.
    const double firstX = std::ceil(topLeft.x / kTileSize) * kTileSize - topLeft.x;
    const double firstY = std::ceil(topLeft.y / kTileSize) * kTileSize - topLeft.y;
    for (double x = firstX; x < size.width; x += kTileSize)
        canvas.strokeLine({x, 0}, {x, size.height}, line, 1);
    for (double y = firstY; y < size.height; y += kTileSize)
        canvas.strokeLine({0, y}, {size.width, y}, line, 1);
}

void drawUserPosition(platform::Canvas& canvas, CGPoint at, double accuracyPoints)
{
    const Color blue = Color::colorWithRed(30 / 255.0, 136 / 255.0, 229 / 255.0);
    // The halo appears only once it reaches past the 9-point white dot, and its radius is capped
    // at 4096 points.
    if (accuracyPoints > 9) {
        const double r = std::min(accuracyPoints, 4096.0);
        canvas.fillEllipse({{at.x - r, at.y - r}, {2 * r, 2 * r}},
                           Color::colorWithRed(blue.red, blue.green, blue.blue, 0.15));
        // save and restore keep the source and line width set here from reaching later drawing.
        cairo_t* cr = canvas.cairo();
        cairo_save(cr);
        cairo_new_path(cr);
        cairo_arc(cr, at.x, at.y, r, 0, 2 * M_PI);
        cairo_set_source_rgba(cr, blue.red, blue.green, blue.blue, 0.5);
        cairo_set_line_width(cr, 1);
        cairo_stroke(cr);
        cairo_restore(cr);
    }
    // A white disc of radius 9 under a blue one of radius 6 leaves a 3-point white ring.
    canvas.fillEllipse({{at.x - 9, at.y - 9}, {18, 18}}, Color::whiteColor());
    canvas.fillEllipse({{at.x - 6, at.y - 6}, {12, 12}}, blue);
}

void drawScaleBar(platform::Canvas& canvas, CGSize size, double metersPerPoint)
{
    auto bar = scaleBar(metersPerPoint, 80);
    if (bar.points <= 0)
        return;
    // Bottom left, clear of the locate button's column.
    const double x = 60, y = size.height - 18;
    const Color ink = Color::colorWithWhite(0.2);
    canvas.strokeLine({x, y}, {x + bar.points, y}, ink, 2);
    canvas.strokeLine({x, y - 5}, {x, y + 1}, ink, 1.5);
    canvas.strokeLine({x + bar.points, y - 5}, {x + bar.points, y + 1}, ink, 1.5);
    platform::TextStyle style{platform::Font::systemFontOfSize(10)};
    canvas.drawText(bar.text, style, {{x + 2, y - 16}, {100, 13}}, ink);
}

void drawCompass(platform::Canvas& canvas, CGSize size)
{
    // The map is always north up, so the needle never turns.
    const CGPoint c{size.width - 28, 28};
    canvas.fillEllipse({{c.x - 16, c.y - 16}, {32, 32}}, Color::colorWithWhite(1, 0.9));
    cairo_t* cr = canvas.cairo();
    cairo_save(cr);
    // Two triangles meet at the centre: red pointing 12 points up, grey 12 points down.
    cairo_move_to(cr, c.x, c.y - 12);
    cairo_line_to(cr, c.x + 5, c.y);
    cairo_line_to(cr, c.x - 5, c.y);
    cairo_close_path(cr);
    cairo_set_source_rgb(cr, 0.85, 0.2, 0.2);
    cairo_fill(cr);
    cairo_move_to(cr, c.x, c.y + 12);
    cairo_line_to(cr, c.x + 5, c.y);
    cairo_line_to(cr, c.x - 5, c.y);
    cairo_close_path(cr);
    cairo_set_source_rgb(cr, 0.55, 0.55, 0.55);
    cairo_fill(cr);
    cairo_restore(cr);
}

} // namespace mapkit::MapBackdrop
