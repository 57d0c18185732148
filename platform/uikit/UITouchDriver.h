#pragma once
// Taps and drags by view, for tests and the headless host: it finds the view's window,
// converts the point and sends the touch through the window's normal dispatch, so
// recognisers, controls and scroll views all see what a finger would give them.
#include "platform/uikit/UIView.h"

namespace platform {

namespace UITouchDriver {

// Presses and lifts at the centre of `view` (or at `point` in its coordinates).
bool tap(const UIView& view);
bool tapAt(const UIView& view, CGPoint point);
// Presses at `point` of `view`, moves by (dx, dy) in `steps` steps, and lifts unless
// `release` is false (then finish with release()).
bool drag(const UIView& view, CGPoint point, double dx, double dy, int steps = 4, bool release = true);
bool dragFromCenter(const UIView& view, double dx, double dy, int steps = 4, bool release = true);
// Continues a drag that was not released: moves to (dx, dy) from its start, then lifts.
void moveTo(const UIView& view, double dx, double dy);
void release(const UIView& view);

} // namespace UITouchDriver
} // namespace platform
