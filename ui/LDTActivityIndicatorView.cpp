/*
 * Draws twelve spokes with cairo and spins the view with a repeating rotation animation kept on
 * its layer under one key. Starting, stopping and checking all find the spin through that key, so
 * they always refer to the same animation.
 */
#include "ui/LDTActivityIndicatorView.h"

#include "platform/graphics/Canvas.h"

#include <cairo.h>

#include <cmath>
#include <numbers>

namespace {
const char* const kSpinKey = "spin";
constexpr int kSpokes = 12;
} // namespace

LDTActivityIndicatorView::LDTActivityIndicatorView() : UIView(platform::CGRectMake(0, 0, kSize, kSize)) {
    setBackgroundColor(platform::Color::clearColor());
    setOpaque(false);
    setUserInteractionEnabled(false);
}

void LDTActivityIndicatorView::startAnimating() {
    // A spin that is already running is left alone rather than added again.
    if (isAnimating()) return;
    auto spin = platform::CABasicAnimation::animationWithKeyPath("transform.rotation.z");
    spin.fromValue = 0;
    spin.toValue = 2 * std::numbers::pi;
    spin.duration = 1;
    // This gives 1e9 one-second turns, so the spin keeps going until it is stopped.
    spin.repeatCount = 1e9;
    layer().addAnimation(spin, kSpinKey);
}

void LDTActivityIndicatorView::stopAnimating() { layer().removeAnimationForKey(kSpinKey); }

bool LDTActivityIndicatorView::isAnimating() const { return layer().hasAnimationForKey(kSpinKey); }

void LDTActivityIndicatorView::drawRect(platform::Canvas& canvas, const platform::CGRect&) {
    const auto b = bounds();
    const double cx = b.midX(), cy = b.midY();
    // For the 37-point view: outer = 37 / 2 - 2 = 16.5, inner = 8.25 and line width = 3.3.
    const double outer = std::min(b.width(), b.height()) / 2 - 2, inner = outer * 0.5;
    const double width = outer * 0.2;
    canvas.save();
    cairo_set_line_cap(canvas.cairo(), CAIRO_LINE_CAP_ROUND);
    for (int i = 0; i < kSpokes; ++i) {
        // Spoke 0 points straight up (-π/2). With y growing downward, the following spokes go
        // clockwise in 30° steps.
        double angle = 2 * std::numbers::pi * i / kSpokes - std::numbers::pi / 2;
        // Spoke 0 has alpha 1. Spoke 1 has 1 - 0.75 × 11/12 = 0.3125. From there alpha rises
        // clockwise to 0.9375 at spoke 11, so the faintest spoke sits just after the brightest.
        double alpha = 1.0 - 0.75 * ((kSpokes - i) % kSpokes) / double(kSpokes);
        platform::CGPoint a{cx + inner * std::cos(angle), cy + inner * std::sin(angle)};
        platform::CGPoint z{cx + outer * std::cos(angle), cy + outer * std::sin(angle)};
        canvas.strokeLine(a, z, platform::Color::colorWithWhite(1, alpha), width);
    }
    canvas.restore();
}
