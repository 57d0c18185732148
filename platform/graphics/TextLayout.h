#pragma once
// Text layout and measuring through Pango, with the fonts that draw it. Sizes are in
// points; metrics are not hinted, so a text measures the same at every screen scale.
#include "platform/graphics/Color.h"
#include "platform/graphics/Font.h"
#include "platform/graphics/Geometry.h"

#include <string>
#include <string_view>
#include <vector>

typedef struct _cairo cairo_t;

namespace platform {

enum class NSTextAlignment { Left = 0, Center = 1, Right = 2 };

enum class NSLineBreakMode {
    WordWrapping = 0,
    CharWrapping = 1,
    Clipping = 2,
    TruncatingHead = 3,
    TruncatingTail = 4,
    TruncatingMiddle = 5,
};

struct TextStyle {
    Font font;
    NSTextAlignment alignment = NSTextAlignment::Left;
    NSLineBreakMode lineBreakMode = NSLineBreakMode::WordWrapping;
    int numberOfLines = 0; // 0: as many as the text needs
    bool operator==(const TextStyle&) const = default;
};

namespace TextLayout {

// Size of `text` laid out within `constraint`: the width wraps (or truncates) the text,
// and only whole lines that fit into the height are counted (at least one).
CGSize measure(const std::string& text, const TextStyle& style, CGSize constraint);

// Number of lines the text takes at `width` (before any line limit).
int lineCount(const std::string& text, const TextStyle& style, double width);

// The largest font size, not below `minimumSize`, at which `text` fits on one line of `width`.
double fontSizeToFitWidth(const std::string& text, const Font& font, double width, double minimumSize);

// One line of a wrapped text: its bytes (without a paragraph separator that ends it)
// and its height.
struct WrappedLine {
    std::size_t start = 0;
    std::size_t length = 0;
    double height = 0;
};

// The lines of `text` wrapped at `width` (the style's line limit ignored), in order.
std::vector<WrappedLine> wrapLines(std::string_view text, const TextStyle& style, double width);

// The caret before the byte at `byteIndex` of `text` laid out at `width`.
CGRect caretRect(const std::string& text, const TextStyle& style, double width, std::size_t byteIndex);

// Draws `text` from the top of `rect`, aligned within its width and clipped to its lines.
void draw(cairo_t* cr, const std::string& text, const TextStyle& style, const CGRect& rect, const Color& color);

} // namespace TextLayout
} // namespace platform
