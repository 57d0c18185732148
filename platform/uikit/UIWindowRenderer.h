#pragma once
// Paints a window into a surface of its size × the screen scale. It keeps the pixels
// between frames and repaints only the areas marked dirty since the last frame (the
// whole window while animations run). A frame in which nothing changed draws nothing.
#include "platform/graphics/Canvas.h"
#include "platform/uikit/UIWindow.h"

#include <cstdint>
#include <filesystem>
#include <memory>

namespace platform {

class UIWindowRenderer {
public:
    // Attaches to the window: every update cycle then paints what became dirty.
    UIWindowRenderer(std::shared_ptr<UIWindow> window, double scale);
    ~UIWindowRenderer();

    // Paints what needs it now; false when there was nothing to paint.
    bool render();
    // Dirty areas or running animations wait to be painted.
    bool needsFrame() const;
    Surface& surface() { return *m_surface; }
    // Paints at another number of pixels per point from now on (a fresh surface, all dirty).
    void setScale(double scale);
    // The window area (points) painted by the last render().
    CGRect lastPaintedRect() const { return m_lastPainted; }
    // Everything painted since the last call (what a host must copy to the screen).
    CGRect takePaintedArea();
    bool writePNG(const std::filesystem::path& path);

    std::uint64_t framesPainted() const { return m_frames; }
    std::uint64_t viewsDrawn() const { return m_viewsDrawn; }

    // Paints `view` and its subviews; `dirty` is in the superview's coordinates.
    static void paintView(Canvas& canvas, UIView& view, const CGRect& dirty, double now,
                          std::uint64_t* counter = nullptr);
    static bool treeAnimating(const UIView& view, double now);

private:
    std::shared_ptr<UIWindow> m_window;
    std::unique_ptr<Surface> m_surface;
    bool m_wasAnimating = false;
    CGRect m_lastPainted;
    CGRect m_paintedSinceTake;
    std::uint64_t m_frames = 0;
    std::uint64_t m_viewsDrawn = 0;
};

} // namespace platform
