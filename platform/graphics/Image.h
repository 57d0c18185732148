#pragma once
// An image with a size in points: an SVG document (resources/images/NAME.svg, whose
// width and height are its size in points) or a PNG (one pixel per point unless it is
// named @2x). Rasterised once per screen scale and kept.
#include "platform/graphics/Geometry.h"

#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <string>

typedef struct _cairo cairo_t;
typedef struct _cairo_surface cairo_surface_t;
typedef struct _RsvgHandle RsvgHandle;

namespace platform {

class Image {
public:
    ~Image();
    Image(const Image&) = delete;
    Image& operator=(const Image&) = delete;

    // Looks NAME up in the resource folder's images: ".png" and "@2x" are dropped,
    // NAME.svg is preferred over NAME.png. Nothing when there is no such image.
    static std::shared_ptr<Image> named(const std::string& name);
    static std::shared_ptr<Image> fromFile(const std::filesystem::path& path);
    // Wraps a surface (taken over) whose pixels are `scale` per point.
    static std::shared_ptr<Image> fromSurface(cairo_surface_t* surface, double scale);
    static void clearCache();

    CGSize size() const { return m_size; }
    const std::string& name() const { return m_name; }

    // Paints the image scaled into `rect` (user space) at `alpha`.
    void draw(cairo_t* cr, const CGRect& rect, double alpha, double deviceScale) const;
    // A raster of the image at `scale` pixels per point (owned by the image).
    cairo_surface_t* rasterAtScale(double scale) const;

private:
    Image() = default;
    std::string m_name;
    CGSize m_size;
    RsvgHandle* m_svg = nullptr;
    cairo_surface_t* m_bitmap = nullptr;
    double m_bitmapScale = 1;
    mutable std::mutex m_mutex;
    mutable std::map<double, cairo_surface_t*> m_rasters;
};

} // namespace platform
