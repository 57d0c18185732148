/*
 * Canvas forwards each drawing call to a borrowed Cairo context. It sets the source colour and
 * line width just before each fill or stroke, so no colour carries over between calls, and each
 * fill or stroke consumes its path. Images and text go to Image::draw and TextLayout::draw with
 * the same context. Surface owns an ARGB image surface sized in pixels (points times scale) and
 * hands out contexts already scaled to points.
 */
#include "platform/graphics/Canvas.h"

#include "platform/graphics/Image.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace platform {

void Canvas::save() { cairo_save(m_cr); }
void Canvas::restore() { cairo_restore(m_cr); }
void Canvas::translate(double dx, double dy) { cairo_translate(m_cr, dx, dy); }

void Canvas::concat(const CGAffineTransform& t)
{
    // Cairo's matrix fields xx, yx, xy, yy, x0, y0 line up with a, b, c, d, tx, ty under the same
    // x' = a x + c y + tx rule.
    cairo_matrix_t m{t.a, t.b, t.c, t.d, t.tx, t.ty};
    cairo_transform(m_cr, &m);
}

void Canvas::clipRect(const CGRect& r)
{
    cairo_rectangle(m_cr, r.x(), r.y(), r.width(), r.height());
    // This intersects with the current clip, and only restore() widens it again, so clips should
    // sit inside a save/restore pair.
    cairo_clip(m_cr);
}

void Canvas::clipRoundedRect(const CGRect& r, double radius)
{
    roundedRectPath(r, radius);
    cairo_clip(m_cr);
}

CGRect Canvas::clipBounds() const
{
    double x0, y0, x1, y1;
    cairo_clip_extents(m_cr, &x0, &y0, &x1, &y1);
    return CGRectMake(x0, y0, x1 - x0, y1 - y0);
}

void Canvas::roundedRectPath(const CGRect& r, double radius)
{
    // The radius is capped at half the shorter side: a 10×6 rectangle asked for radius 5 gets 3, a
    // pill shape. A zero or negative result falls back to a plain rectangle.
    radius = std::min({radius, r.width() / 2, r.height() / 2});
    if (radius <= 0) {
        cairo_rectangle(m_cr, r.x(), r.y(), r.width(), r.height());
        return;
    }
    double x0 = r.minX(), y0 = r.minY(), x1 = r.maxX(), y1 = r.maxY();
    // A new sub-path stops the first arc from joining a point left by earlier path calls. The four
    // quarter arcs then run clockwise from the top-right corner, and Cairo joins them with the
    // straight edges.
    cairo_new_sub_path(m_cr);
    cairo_arc(m_cr, x1 - radius, y0 + radius, radius, -M_PI / 2, 0);
    cairo_arc(m_cr, x1 - radius, y1 - radius, radius, 0, M_PI / 2);
    cairo_arc(m_cr, x0 + radius, y1 - radius, radius, M_PI / 2, M_PI);
    cairo_arc(m_cr, x0 + radius, y0 + radius, radius, M_PI, 3 * M_PI / 2);
    cairo_close_path(m_cr);
}

void Canvas::fillRect(const CGRect& r, const Color& c)
{
    // A fully transparent colour or an empty rectangle draws nothing and leaves the context's
    // source untouched.
    if (c.alpha <= 0 || r.isEmpty())
        return;
    cairo_set_source_rgba(m_cr, c.red, c.green, c.blue, c.alpha);
    cairo_rectangle(m_cr, r.x(), r.y(), r.width(), r.height());
    cairo_fill(m_cr);
}

void Canvas::fillRoundedRect(const CGRect& r, double radius, const Color& c)
{
    if (c.alpha <= 0 || r.isEmpty())
        return;
    cairo_set_source_rgba(m_cr, c.red, c.green, c.blue, c.alpha);
    roundedRectPath(r, radius);
    cairo_fill(m_cr);
}

void Canvas::strokeRoundedRect(const CGRect& r, double radius, const Color& c, double lineWidth)
{
    if (c.alpha <= 0 || lineWidth <= 0)
        return;
    cairo_set_source_rgba(m_cr, c.red, c.green, c.blue, c.alpha);
    // Example: a 20×20 rectangle with radius 6 and line width 2 strokes an 18×18 path inset by 1
    // with radius 5, so the line's outer edge falls on the original bounds.
    cairo_set_line_width(m_cr, lineWidth);
    // The border lies inside the bounds, as the platform draws it.
    roundedRectPath(r.insetBy(lineWidth / 2, lineWidth / 2), std::max(0.0, radius - lineWidth / 2));
    cairo_stroke(m_cr);
}

void Canvas::strokeLine(CGPoint a, CGPoint b, const Color& c, double lineWidth)
{
    if (c.alpha <= 0)
        return;
    cairo_set_source_rgba(m_cr, c.red, c.green, c.blue, c.alpha);
    cairo_set_line_width(m_cr, lineWidth);
    cairo_move_to(m_cr, a.x, a.y);
    cairo_line_to(m_cr, b.x, b.y);
    cairo_stroke(m_cr);
}

void Canvas::fillEllipse(const CGRect& r, const Color& c)
{
    if (c.alpha <= 0 || r.isEmpty())
        return;
    // The scale stretches a unit circle into the ellipse. The path keeps its device coordinates
    // after restore, so the scale does not affect later drawing.
    cairo_save(m_cr);
    cairo_translate(m_cr, r.midX(), r.midY());
    cairo_scale(m_cr, r.width() / 2, r.height() / 2);
    cairo_arc(m_cr, 0, 0, 1, 0, 2 * M_PI);
    cairo_restore(m_cr);
    cairo_set_source_rgba(m_cr, c.red, c.green, c.blue, c.alpha);
    cairo_fill(m_cr);
}

void Canvas::drawImage(const Image& image, const CGRect& r, double alpha) { image.draw(m_cr, r, alpha, m_scale); }

void Canvas::drawText(const std::string& text, const TextStyle& style, const CGRect& r, const Color& c)
{
    TextLayout::draw(m_cr, text, style, r, c);
}

void Canvas::drawShadow(const CGRect& r, double radius, const Color& c, CGSize offset, double blur)
{
    if (c.alpha <= 0)
        return;
    CGRect base = r.offsetBy(offset.width, offset.height);
    // A blur of half a point or less is drawn as one solid shape.
    if (blur <= 0.5) {
        fillRoundedRect(base, radius, c);
        return;
    }
    // A few widening translucent rings approximate a Gaussian blur cheaply.
    const int steps = 4;
    // Example with blur 8: rings grow by 8, 6, 4 and 2 points, each at a fifth of the alpha, and
    // then the base is drawn. Coverage builds up most at the centre and least in the outer ring.
    // Radii grow by half the growth so the corners stay concentric.
    for (int i = steps; i >= 1; --i) {
        double grow = blur * i / steps;
        fillRoundedRect(base.insetBy(-grow / 2, -grow / 2), radius + grow / 2,
                        c.colorWithAlphaComponent(c.alpha / (steps + 1)));
    }
    fillRoundedRect(base, radius, c.colorWithAlphaComponent(c.alpha / (steps + 1)));
}

void Canvas::beginLayer() { cairo_push_group(m_cr); }

void Canvas::endLayer(double alpha)
{
    // Takes everything drawn since beginLayer and paints it once at alpha, so overlapping shapes
    // inside the layer fade together. Each endLayer must pair with a beginLayer.
    cairo_pop_group_to_source(m_cr);
    cairo_paint_with_alpha(m_cr, alpha);
}

// Pixel sizes round to the nearest integer and are at least 1: 100.4 points at scale 2 give 201
// pixels, and zero points give 1.
Surface::Surface(double width, double height, double scale)
    : m_width(width)
    , m_height(height)
    , m_scale(scale)
    , m_surface(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, std::max(1, int(std::lround(width * scale))),
                                           std::max(1, int(std::lround(height * scale)))))
{
}

Surface::~Surface() { cairo_surface_destroy(m_surface); }

int Surface::pixelWidth() const { return cairo_image_surface_get_width(m_surface); }
int Surface::pixelHeight() const { return cairo_image_surface_get_height(m_surface); }

cairo_t* Surface::createContext() const
{
    cairo_t* cr = cairo_create(m_surface);
    // The scale turns the new context's user space into points, as Canvas expects. The caller owns
    // the context and must destroy it.
    cairo_scale(cr, m_scale, m_scale);
    return cr;
}

bool Surface::writePNG(const std::filesystem::path& path) const
{
    // Flushing lands pending drawing in the pixel data before it is written out.
    cairo_surface_flush(m_surface);
    return cairo_surface_write_to_png(m_surface, path.c_str()) == CAIRO_STATUS_SUCCESS;
}

std::uint32_t Surface::pixelAt(int x, int y) const
{
    cairo_surface_flush(m_surface);
    // Out-of-range coordinates answer 0 instead of reading outside the buffer.
    if (x < 0 || y < 0 || x >= pixelWidth() || y >= pixelHeight())
        return 0;
    const unsigned char* data = cairo_image_surface_get_data(m_surface);
    int stride = cairo_image_surface_get_stride(m_surface);
    // Rows are stride bytes apart, which may exceed width × 4, and each pixel is one native-endian
    // 32-bit word.
    return *reinterpret_cast<const std::uint32_t*>(data + y * stride + x * 4);
}

} // namespace platform
