#pragma once
// Value types and constants shared by the views: the platform's colour and font names,
// index paths, ranges, content modes and autoresizing masks.
#include "platform/graphics/Color.h"
#include "platform/graphics/Font.h"
#include "platform/graphics/Geometry.h"
#include "platform/graphics/TextLayout.h"

#include <cstddef>

namespace platform {

using UIColor = Color;
using UIFont = Font;

struct NSIndexPath {
    long section = 0;
    long row = 0;
    static NSIndexPath indexPathForRow(long row, long section) { return {section, row}; }
    bool operator==(const NSIndexPath&) const = default;
    auto operator<=>(const NSIndexPath&) const = default;
};

// Positions and lengths count characters (Unicode code points).
struct NSRange {
    std::size_t location = 0;
    std::size_t length = 0;
    bool operator==(const NSRange&) const = default;
};

enum class UIViewContentMode {
    ScaleToFill = 0,
    ScaleAspectFit = 1,
    ScaleAspectFill = 2,
    Redraw = 3,
    Center = 4,
    Top = 5,
    Bottom = 6,
    Left = 7,
    Right = 8,
};

enum UIViewAutoresizing : unsigned {
    UIViewAutoresizingNone = 0,
    UIViewAutoresizingFlexibleLeftMargin = 1 << 0,
    UIViewAutoresizingFlexibleWidth = 1 << 1,
    UIViewAutoresizingFlexibleRightMargin = 1 << 2,
    UIViewAutoresizingFlexibleTopMargin = 1 << 3,
    UIViewAutoresizingFlexibleHeight = 1 << 4,
    UIViewAutoresizingFlexibleBottomMargin = 1 << 5,
};

enum class UIViewAnimationOptions : unsigned { None = 0, CurveEaseInOut = 0, CurveLinear = 3 << 16 };

// Where `image` lands in `bounds` under a content mode.
CGRect rectForContentMode(UIViewContentMode mode, const CGRect& bounds, CGSize image);

} // namespace platform
