/*
 * Places the phone screen's picture on the desktop and maps positions between them. fitWindow
 * picks a scale and a centred frame from the display's usable area. keepOnDisplay shrinks and
 * moves a saved frame into that area. WindowTransform is built from the window and drawable sizes;
 * its picture offsets and scales serve toPoint, toDrawable and toWindow alike.
 */
#include "shell/WindowFit.h"

#include <algorithm>
#include <cmath>

namespace shell {

using platform::CGPoint;
using platform::CGRect;
using platform::CGSize;

WindowFitResult fitWindow(CGSize screen, const DisplayInfo& display, double titleBar)
{
    const CGRect& u = display.usable;
    // A density of zero or less counts as 1, so the divisions below stay finite.
    const double perCoordinate = display.pixelsPerCoordinate > 0 ? display.pixelsPerCoordinate : 1;
    const double cap = display.scale > 0 ? display.scale : perCoordinate;
    // Desktop coordinates per point that the usable area leaves room for.
    const double room = std::min(u.width() / screen.width, (u.height() - titleBar) / screen.height);
    WindowFitResult fit;
    // Example: a 1920×1050 usable area, a 32 title bar, a 320×568 screen, a density of 1 and a
    // scale of 2. Then room = min(6, 1018/568 ≈ 1.79), so the window gets 1.79 pixels per point
    // rather than 2. When room is not positive, the cap is used.
    fit.pixelsPerPoint = room > 0 ? std::min(cap, room * perCoordinate) : cap;
    const CGSize size{std::floor(screen.width * fit.pixelsPerPoint / perCoordinate),
                      std::floor(screen.height * fit.pixelsPerPoint / perCoordinate)};
    // Centred in what the title bar leaves.
    const double free = std::max(0.0, u.height() - titleBar - size.height);
    fit.frame = {{std::floor(u.midX() - size.width / 2), std::floor(u.y() + titleBar + free / 2)}, size};
    return fit;
}

CGRect keepOnDisplay(CGRect frame, const DisplayInfo& display, double titleBar)
{
    const CGRect& u = display.usable;
    CGSize size{std::min(frame.width(), u.width()), std::min(frame.height(), u.height() - titleBar)};
    size.width = std::max(size.width, 1.0);
    size.height = std::max(size.height, 1.0);
    CGPoint origin = frame.origin;
    // A frame that no longer overlaps the usable area is first centred below the title bar, then
    // clamped.
    if (!u.intersects({origin, size})) {
        origin = {u.midX() - size.width / 2, u.y() + titleBar + (u.height() - titleBar - size.height) / 2};
    }
    origin.x = std::clamp(origin.x, u.minX(), u.maxX() - size.width);
    origin.y = std::clamp(origin.y, u.minY() + titleBar, u.maxY() - size.height);
    return {origin, size};
}

WindowTransform::WindowTransform(CGSize screen, CGSize window, CGSize drawable)
    : m_screen(screen)
{
    // The negated tests also reject NaN. On any such size the defaults stay: scale 1, a 320×568
    // picture at 0,0.
    if (!(screen.width > 0) || !(screen.height > 0) || !(window.width > 0) || !(drawable.width > 0) ||
        !(drawable.height > 0))
        return;
    m_pixelsPerCoordinate = drawable.width / window.width;
    // Example: a 800×1200 drawable for a 320×568 screen gives min(2.5, 2.11) = 2.11. The picture
    // is then 676×1200, placed at x 62.
    m_pixelsPerPoint = std::min(drawable.width / screen.width, drawable.height / screen.height);
    m_width = std::max(1, int(std::lround(screen.width * m_pixelsPerPoint)));
    m_height = std::max(1, int(std::lround(screen.height * m_pixelsPerPoint)));
    m_x = std::max(0, int(std::floor((drawable.width - m_width) / 2)));
    m_y = std::max(0, int(std::floor((drawable.height - m_height) / 2)));
}

CGPoint WindowTransform::toPoint(CGPoint window) const
{
    // The inverse of toDrawable. Desktop coordinates become pixels, the picture offset is removed,
    // and the result is divided by pixels per point.
    return {(window.x * m_pixelsPerCoordinate - m_x) / m_pixelsPerPoint,
            (window.y * m_pixelsPerCoordinate - m_y) / m_pixelsPerPoint};
}

CGRect WindowTransform::toDrawable(const CGRect& points) const
{
    return {{m_x + points.x() * m_pixelsPerPoint, m_y + points.y() * m_pixelsPerPoint},
            {points.width() * m_pixelsPerPoint, points.height() * m_pixelsPerPoint}};
}

CGRect WindowTransform::toWindow(const CGRect& points) const
{
    CGRect d = toDrawable(points);
    return {{d.x() / m_pixelsPerCoordinate, d.y() / m_pixelsPerCoordinate},
            {d.width() / m_pixelsPerCoordinate, d.height() / m_pixelsPerCoordinate}};
}

} // namespace shell
