#pragma once
// A decoded tile: a Cairo image surface from a PNG answer. Decoding refuses anything
// but a square PNG of 256 or 512 pixels, checked in its header before a byte is
// inflated, so a small answer cannot unpack into a huge picture.
#include "platform/foundation/Bytes.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <utility>

typedef struct _cairo_surface cairo_surface_t;

namespace mapkit {

class TileImage {
public:
    ~TileImage();
    TileImage(const TileImage&) = delete;
    TileImage& operator=(const TileImage&) = delete;

    // Nothing for anything that is not an acceptable PNG tile.
    static std::shared_ptr<TileImage> decode(const Bytes& png);
    // Width and height from a PNG's header (nothing when there is no PNG header).
    static std::optional<std::pair<std::uint32_t, std::uint32_t>> pngSize(const Bytes& png);
    static bool acceptableSize(std::uint32_t width, std::uint32_t height);
    // A tile of one colour that never goes stale, for tests and benchmarks.
    static std::shared_ptr<TileImage> filled(int pixels, double red, double green, double blue);

    cairo_surface_t* surface() const { return m_surface; }
    int pixels() const { return m_pixels; } // width = height
    std::size_t bytes() const { return m_bytes; } // memory the pixels take
    // Until when (seconds since the epoch) the picture counts as fresh; set before the
    // tile is handed to the main thread.
    double expires() const { return m_expires; }
    void setExpires(double expires) { m_expires = expires; }

private:
    explicit TileImage(cairo_surface_t* surface);
    cairo_surface_t* m_surface;
    int m_pixels = 0;
    std::size_t m_bytes = 0;
    double m_expires = 0;
};

} // namespace mapkit
