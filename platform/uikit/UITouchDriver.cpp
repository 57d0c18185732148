/*
 * Sends synthetic touches through a view's window. Each call converts the point from the view into
 * window coordinates and passes it to the window's touchBegan, touchMoved and touchEnded. A drag
 * that is not released leaves its start point and last point in file-level state, and moveTo and
 * release continue from that state.
 */
#include "platform/uikit/UITouchDriver.h"

#include "platform/uikit/UIWindow.h"

#include <algorithm>

namespace platform {
namespace UITouchDriver {

namespace {
// Where the current unreleased drag started, in window coordinates.
CGPoint g_dragStart;
CGPoint g_dragLast;
} // namespace

bool tap(const UIView& view)
{
    CGRect b = view.bounds();
    return tapAt(view, {b.midX(), b.midY()});
}

bool tapAt(const UIView& view, CGPoint point)
{
    UIWindow* w = view.window();
    if (!w)
        return false;
    CGPoint p = view.convertPointToView(point, nullptr);
    w->touchBegan(p);
    w->touchEnded(p);
    return true;
}

bool drag(const UIView& view, CGPoint point, double dx, double dy, int steps, bool releaseAtEnd)
{
    UIWindow* w = view.window();
    if (!w)
        return false;
    CGPoint p = view.convertPointToView(point, nullptr);
    g_dragStart = p;
    w->touchBegan(p);
    // There is at least one step, so the divisor is never zero. With steps 4 and dx 40, the moves
    // land at +10, +20, +30 and +40.
    steps = std::max(1, steps);
    for (int i = 1; i <= steps; ++i) {
        g_dragLast = {p.x + dx * i / steps, p.y + dy * i / steps};
        w->touchMoved(g_dragLast);
    }
    if (releaseAtEnd)
        w->touchEnded(g_dragLast);
    return true;
}

bool dragFromCenter(const UIView& view, double dx, double dy, int steps, bool releaseAtEnd)
{
    CGRect b = view.bounds();
    return drag(view, {b.midX(), b.midY()}, dx, dy, steps, releaseAtEnd);
}

void moveTo(const UIView& view, double dx, double dy)
{
    if (UIWindow* w = view.window()) {
        // The offset is measured from the drag's start, not from its last move.
        g_dragLast = {g_dragStart.x + dx, g_dragStart.y + dy};
        w->touchMoved(g_dragLast);
    }
}

void release(const UIView& view)
{
    if (UIWindow* w = view.window())
        w->touchEnded(g_dragLast);
}

} // namespace UITouchDriver
} // namespace platform
