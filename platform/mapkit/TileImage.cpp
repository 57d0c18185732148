/*
 * Decodes PNG tile bytes into Cairo image surfaces owned by TileImage, and makes solid-colour
 * tiles. The header's size is checked before Cairo's stream decoder sees the bytes.
 */
#include "platform/mapkit/TileImage.h"

#include <limits>

#include <cairo.h>

#include <cstring>

namespace mapkit {

namespace {

struct Reader {
    const Bytes* bytes;
    std::size_t at = 0;
};

cairo_status_t readChunk(void* closure, unsigned char* data, unsigned int length)
{
    auto* r = static_cast<Reader*>(closure);
    // Cairo asks for an exact length each time; fewer remaining bytes is a read error. `at` never
    // passes size(), so the subtraction cannot wrap.
    if (r->bytes->size() - r->at < length)
        return CAIRO_STATUS_READ_ERROR;
    std::memcpy(data, r->bytes->data() + r->at, length);
    r->at += length;
    return CAIRO_STATUS_SUCCESS;
}

std::uint32_t bigEndian32(const std::uint8_t* p)
{
    // PNG stores its integers big-endian.
    return std::uint32_t(p[0]) << 24 | std::uint32_t(p[1]) << 16 | std::uint32_t(p[2]) << 8 | p[3];
}

} // namespace

TileImage::TileImage(cairo_surface_t* surface)
    : m_surface(surface)
    , m_pixels(cairo_image_surface_get_width(surface))
    , m_bytes(std::size_t(cairo_image_surface_get_stride(surface)) * cairo_image_surface_get_height(surface))
{
}

TileImage::~TileImage() { cairo_surface_destroy(m_surface); }

std::optional<std::pair<std::uint32_t, std::uint32_t>> TileImage::pngSize(const Bytes& png)
{
    static const std::uint8_t signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    // The signature, then the IHDR chunk first: length 13, type, width, height.
    if (png.size() < 33 || std::memcmp(png.data(), signature, 8) != 0 || bigEndian32(png.data() + 8) != 13 ||
        std::memcmp(png.data() + 12, "IHDR", 4) != 0)
        return std::nullopt;
    return std::make_pair(bigEndian32(png.data() + 16), bigEndian32(png.data() + 20));
}

bool TileImage::acceptableSize(std::uint32_t width, std::uint32_t height)
{
    return width == height && (width == 256 || width == 512);
}

std::shared_ptr<TileImage> TileImage::decode(const Bytes& png)
{
    auto size = pngSize(png);
    if (!size || !acceptableSize(size->first, size->second))
        return nullptr;
    Reader reader{&png};
    cairo_surface_t* surface = cairo_image_surface_create_from_png_stream(readChunk, &reader);
    // The decoded surface must also match the size the header claimed.
    if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS ||
        cairo_image_surface_get_width(surface) != int(size->first) ||
        cairo_image_surface_get_height(surface) != int(size->second)) {
        cairo_surface_destroy(surface);
        return nullptr;
    }
    // The constructor is private, so the object is built with new; the surface is destroyed in the
    // destructor.
    return std::shared_ptr<TileImage>(new TileImage(surface));
}

std::shared_ptr<TileImage> TileImage::filled(int pixels, double red, double green, double blue)
{
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, pixels, pixels);
    cairo_t* cr = cairo_create(surface);
    cairo_set_source_rgb(cr, red, green, blue);
    cairo_paint(cr);
    cairo_destroy(cr);
    std::shared_ptr<TileImage> tile(new TileImage(surface));
    tile->setExpires(std::numeric_limits<double>::infinity()); // made here, never stale
    return tile;
}

} // namespace mapkit
