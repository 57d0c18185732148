#pragma once
// Drawing in points over Cairo: rectangles, rounded rectangles, lines, images, text,
// clipping, alpha layers, transforms and shadows. The surface's scale is applied once
// at creation, so callers never think in pixels.
#include "platform/graphics/Color.h"
#include "platform/graphics/Geometry.h"
#include "platform/graphics/TextLayout.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

typedef struct _cairo cairo_t;
typedef struct _cairo_surface cairo_surface_t;

namespace platform {

class Image;

class Canvas {
public:
    // Draws on `cr` (not owned) whose user space is already in points.
    Canvas(cairo_t* cr, double scale)
        : m_cr(cr)
        , m_scale(scale)
    {
    }

    cairo_t* cairo() const { return m_cr; }
    double scale() const { return m_scale; }

    void save();
    void restore();
    void translate(double dx, double dy);
    void concat(const CGAffineTransform& t);
    void clipRect(const CGRect& r);
    void clipRoundedRect(const CGRect& r, double radius);
    // The clip's extent in the current user space.
    CGRect clipBounds() const;

    void fillRect(const CGRect& r, const Color& c);
    void fillRoundedRect(const CGRect& r, double radius, const Color& c);
    void strokeRoundedRect(const CGRect& r, double radius, const Color& c, double lineWidth);
    void strokeLine(CGPoint a, CGPoint b, const Color& c, double lineWidth);
    void fillEllipse(const CGRect& r, const Color& c);
    void drawImage(const Image& image, const CGRect& r, double alpha = 1);
    void drawText(const std::string& text, const TextStyle& style, const CGRect& r, const Color& c);
    // A soft shadow of a (rounded) rectangle: `blur` points wide, moved by `offset`.
    void drawShadow(const CGRect& r, double radius, const Color& c, CGSize offset, double blur);

    // Everything drawn until endLayer() is composited at `alpha`.
    void beginLayer();
    void endLayer(double alpha);

private:
    void roundedRectPath(const CGRect& r, double radius);
    cairo_t* m_cr;
    double m_scale;
};

// An ARGB image surface of width × height points at `scale` pixels per point.
class Surface {
public:
    Surface(double width, double height, double scale);
    ~Surface();
    Surface(const Surface&) = delete;
    Surface& operator=(const Surface&) = delete;

    int pixelWidth() const;
    int pixelHeight() const;
    double scale() const { return m_scale; }
    CGSize size() const { return {m_width, m_height}; }
    cairo_surface_t* cairoSurface() const { return m_surface; }
    // A fresh context in points (caller destroys it).
    cairo_t* createContext() const;
    bool writePNG(const std::filesystem::path& path) const;
    // ARGB of one pixel (premultiplied, as stored), for tests.
    std::uint32_t pixelAt(int x, int y) const;

private:
    double m_width, m_height, m_scale;
    cairo_surface_t* m_surface;
};

} // namespace platform
