#pragma once
// How the phone screen sits on the desktop. fitWindow chooses the window for a display:
// the largest number of pixels per point at which the whole screen and the window's title
// bar fit in the display's usable area (the desktop less its panels), never more than the
// display's own scale, centred in that area. WindowTransform places the picture in a
// window of any size: scaled to fill it with the proportions kept, centred, the rest left
// as margin; desktop input goes back through it to window points.
//
// Desktop coordinates are what the window system positions windows in; drawable pixels
// are what is drawn (twice as many each way on a high-density desktop that scales).
#include "platform/uikit/UIKitTypes.h"

namespace shell {

struct DisplayInfo {
    platform::CGRect usable; // desktop coordinates
    double pixelsPerCoordinate = 1; // drawable pixels per desktop coordinate
    double scale = 1; // the display's own pixels per point
};

struct WindowFitResult {
    double pixelsPerPoint = 1; // drawable pixels per point
    platform::CGRect frame; // the window's content area, desktop coordinates
};

// A title bar the window system has not measured yet is taken as this high.
inline constexpr double kAssumedTitleBar = 32;

WindowFitResult fitWindow(platform::CGSize screen, const DisplayInfo& display, double titleBar = kAssumedTitleBar);

// Keeps a remembered or asked-for window frame on the display: no larger than the usable
// area (less the title bar), moved inside it; centred when it lay elsewhere.
platform::CGRect keepOnDisplay(platform::CGRect frame, const DisplayInfo& display, double titleBar = kAssumedTitleBar);

class WindowTransform {
public:
    WindowTransform() = default;
    // `window` in desktop coordinates, `drawable` in pixels.
    WindowTransform(platform::CGSize screen, platform::CGSize window, platform::CGSize drawable);

    double pixelsPerPoint() const { return m_pixelsPerPoint; }
    // The picture's place in the drawable, on whole pixels; its size is the screen's
    // size × pixelsPerPoint, rounded.
    int pictureX() const { return m_x; }
    int pictureY() const { return m_y; }
    int pictureWidth() const { return m_width; }
    int pictureHeight() const { return m_height; }
    // A desktop position in the window (what mouse events carry) as a screen point; it
    // may lie outside the screen when it is on the margin.
    platform::CGPoint toPoint(platform::CGPoint window) const;
    // Screen points as a rectangle in window (desktop) coordinates, and in drawable pixels.
    platform::CGRect toWindow(const platform::CGRect& points) const;
    platform::CGRect toDrawable(const platform::CGRect& points) const;

private:
    platform::CGSize m_screen{320, 568};
    double m_pixelsPerCoordinate = 1;
    double m_pixelsPerPoint = 1;
    int m_x = 0, m_y = 0, m_width = 320, m_height = 568;
};

} // namespace shell
