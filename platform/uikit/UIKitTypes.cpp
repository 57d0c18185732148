/*
 * Places an image rectangle inside bounds for each content mode.
 */
#include "platform/uikit/UIKitTypes.h"

#include <algorithm>

namespace platform {

CGRect rectForContentMode(UIViewContentMode mode, const CGRect& b, CGSize s)
{
    // An image size of zero or less has no aspect to scale, so the bounds come back unchanged.
    if (s.width <= 0 || s.height <= 0)
        return b;
    switch (mode) {
    case UIViewContentMode::ScaleToFill:
    case UIViewContentMode::Redraw:
        return b;
    case UIViewContentMode::ScaleAspectFit:
    case UIViewContentMode::ScaleAspectFill: {
        double fx = b.width() / s.width, fy = b.height() / s.height;
        // Fit takes the smaller scale so all of the image shows, and Fill takes the larger so the
        // image covers the bounds. With bounds 200x100 and image 50x50, Fit gives 100x100 at x+50
        // and Fill gives 200x200 at y-50.
        double f = mode == UIViewContentMode::ScaleAspectFit ? std::min(fx, fy) : std::max(fx, fy);
        double w = s.width * f, h = s.height * f;
        return CGRectMake(b.x() + (b.width() - w) / 2, b.y() + (b.height() - h) / 2, w, h);
    }
    case UIViewContentMode::Center:
        return CGRectMake(b.x() + (b.width() - s.width) / 2, b.y() + (b.height() - s.height) / 2, s.width, s.height);
    case UIViewContentMode::Top:
        return CGRectMake(b.x() + (b.width() - s.width) / 2, b.y(), s.width, s.height);
    case UIViewContentMode::Bottom:
        return CGRectMake(b.x() + (b.width() - s.width) / 2, b.maxY() - s.height, s.width, s.height);
    case UIViewContentMode::Left:
        return CGRectMake(b.x(), b.y() + (b.height() - s.height) / 2, s.width, s.height);
    case UIViewContentMode::Right:
        return CGRectMake(b.maxX() - s.width, b.y() + (b.height() - s.height) / 2, s.width, s.height);
    }
    // Values outside the listed modes fall back to the bounds.
    return b;
}

} // namespace platform
