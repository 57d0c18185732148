/*
 * Images come from SVG or PNG files in the environment's resource folder, or from a ready Cairo
 * surface. Drawing rasterises once per pixel density and scales that raster into the target
 * rectangle. named() goes through a process-wide cache keyed by folder and base name, while
 * fromFile() loads without caching. rasterAtScale() keeps one surface per density under the
 * image's own mutex, and the destructor frees the SVG handle, the bitmap and every raster.
 */
#include "platform/graphics/Image.h"

#include "platform/foundation/Environment.h"

#include <cairo.h>
#include <librsvg/rsvg.h>

#include <cmath>

namespace platform {
namespace {

std::mutex g_cacheMutex;
std::map<std::string, std::shared_ptr<Image>>& cache()
{
    static std::map<std::string, std::shared_ptr<Image>> c;
    return c;
}

std::string baseName(std::string name)
{
    auto drop = [&name](const std::string& suffix) {
        if (name.size() >= suffix.size() && name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0)
            name.erase(name.size() - suffix.size());
    };
    drop(".png");
    drop("@2x");
    return name;
}

} // namespace

Image::~Image()
{
    for (auto& [scale, s] : m_rasters)
        cairo_surface_destroy(s);
    if (m_bitmap)
        cairo_surface_destroy(m_bitmap);
    if (m_svg)
        g_object_unref(m_svg);
}

std::shared_ptr<Image> Image::named(const std::string& name)
{
    std::string base = baseName(name);
    // Names with a slash or two dots are refused, so lookups only reach files directly in the
    // images folder.
    if (base.empty() || base.find('/') != std::string::npos || base.find("..") != std::string::npos)
        return nullptr;
    std::filesystem::path dir = env().resourceDir / "images";
    // The folder is part of the key, so an environment with another resource folder never sees
    // images cached for a different one.
    std::string key = dir.string() + "/" + base;
    {
        std::lock_guard lock(g_cacheMutex);
        auto it = cache().find(key);
        if (it != cache().end())
            return it->second;
    }
    // Loading runs without the lock, so two first callers may both load; the later store replaces
    // the earlier entry.
    std::shared_ptr<Image> image;
    // An SVG is preferred over a PNG of the same name, and only the first file found is loaded. A
    // broken SVG therefore yields nullptr even when a PNG exists.
    for (const char* ext : {".svg", ".png"}) {
        std::error_code ec;
        if (std::filesystem::exists(dir / (base + ext), ec)) {
            image = fromFile(dir / (base + ext));
            break;
        }
    }
    if (image)
        image->m_name = base;
    std::lock_guard lock(g_cacheMutex);
    // Misses are stored as nullptr as well, so later calls for an absent name skip the disk until
    // clearCache().
    cache()[key] = image;
    return image;
}

void Image::clearCache()
{
    std::lock_guard lock(g_cacheMutex);
    cache().clear();
}

std::shared_ptr<Image> Image::fromFile(const std::filesystem::path& path)
{
    std::shared_ptr<Image> image(new Image());
    image->m_name = path.stem().string();
    if (path.extension() == ".svg") {
        GError* error = nullptr;
        RsvgHandle* handle = rsvg_handle_new_from_file(path.c_str(), &error);
        if (!handle) {
            if (error)
                g_error_free(error);
            return nullptr;
        }
        gdouble w = 0, h = 0;
        // When the SVG has no usable intrinsic pixel size, the whole document's logical box
        // supplies the size.
        if (!rsvg_handle_get_intrinsic_size_in_pixels(handle, &w, &h)) {
            RsvgRectangle ink{}, logical{};
            rsvg_handle_get_geometry_for_element(handle, nullptr, &ink, &logical, nullptr);
            w = logical.width;
            h = logical.height;
        }
        image->m_svg = handle;
        image->m_size = {w, h};
        return image;
    }
    cairo_surface_t* s = cairo_image_surface_create_from_png(path.c_str());
    if (cairo_surface_status(s) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(s);
        return nullptr;
    }
    double scale = path.stem().string().ends_with("@2x") ? 2 : 1;
    image->m_bitmap = s;
    image->m_bitmapScale = scale;
    image->m_size = {cairo_image_surface_get_width(s) / scale, cairo_image_surface_get_height(s) / scale};
    return image;
}

std::shared_ptr<Image> Image::fromSurface(cairo_surface_t* surface, double scale)
{
    std::shared_ptr<Image> image(new Image());
    // The image takes over the surface, because the destructor destroys m_bitmap.
    image->m_bitmap = surface;
    image->m_bitmapScale = scale;
    image->m_size = {cairo_image_surface_get_width(surface) / scale, cairo_image_surface_get_height(surface) / scale};
    return image;
}

cairo_surface_t* Image::rasterAtScale(double scale) const
{
    std::lock_guard lock(m_mutex);
    auto it = m_rasters.find(scale);
    if (it != m_rasters.end())
        return it->second;
    // The raster is the point size times the density, rounded up and at least one pixel: 24×24
    // points at 1.25 give 30×30 pixels.
    int w = std::max(1, int(std::ceil(m_size.width * scale)));
    int h = std::max(1, int(std::ceil(m_size.height * scale)));
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
    cairo_t* cr = cairo_create(s);
    if (m_svg) {
        // The SVG is rendered to fill the whole raster, stretched to its pixel size.
        RsvgRectangle viewport{0, 0, double(w), double(h)};
        rsvg_handle_render_document(m_svg, cr, &viewport, nullptr);
    } else if (m_bitmap) {
        // A bitmap is resampled from its own density to the requested one, for example halved when
        // a @2x bitmap is asked for at density 1.
        cairo_scale(cr, scale / m_bitmapScale, scale / m_bitmapScale);
        cairo_set_source_surface(cr, m_bitmap, 0, 0);
        cairo_paint(cr);
    }
    cairo_destroy(cr);
    // Rasters stay for the image's lifetime, one for each distinct density requested.
    m_rasters[scale] = s;
    return s;
}

void Image::draw(cairo_t* cr, const CGRect& rect, double alpha, double deviceScale) const
{
    if (rect.isEmpty() || m_size.width <= 0 || m_size.height <= 0 || alpha <= 0)
        return;
    // Rasterise at the pixel density the rectangle ends up with on the device.
    double density = deviceScale * std::max(rect.width() / m_size.width, rect.height() / m_size.height);
    // Densities round up to a quarter and never drop below 0.25, which limits how many rasters an
    // image keeps. A 24-point image in a 48-point rectangle at device scale 2 gives 4, and 1.1
    // becomes 1.25.
    density = std::max(0.25, std::ceil(density * 4) / 4);
    cairo_surface_t* raster = rasterAtScale(density);
    double sw = cairo_image_surface_get_width(raster), sh = cairo_image_surface_get_height(raster);
    cairo_save(cr);
    cairo_translate(cr, rect.x(), rect.y());
    // The raster is stretched to the rectangle exactly, so a rectangle of another aspect ratio
    // distorts the image. The clip keeps the paint within the raster's area.
    cairo_scale(cr, rect.width() / sw, rect.height() / sh);
    cairo_set_source_surface(cr, raster, 0, 0);
    cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_GOOD);
    cairo_rectangle(cr, 0, 0, sw, sh);
    cairo_clip(cr);
    cairo_paint_with_alpha(cr, alpha);
    cairo_restore(cr);
}

} // namespace platform
