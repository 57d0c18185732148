/*
 * Draws a twelve-spoke spinner and animates it by redrawing on a main-loop timer. startAnimating
 * shows the view and starts a self-rescheduling tick every twelfth of a second. Each tick only
 * requests a redraw; drawRect takes the bright spoke from the clock, so a late tick skips ahead
 * instead of lagging. stopAnimating cancels the pending timer and hides the view when
 * hidesWhenStopped is set.
 */
#include "platform/uikit/UIActivityIndicatorView.h"

#include "platform/foundation/Clock.h"
#include "platform/foundation/Environment.h"
#include "platform/foundation/MainLoop.h"
#include "platform/graphics/Canvas.h"

#include <cairo.h>

#include <cmath>

namespace platform {

namespace {
const int kSpokes = 12;
}

UIActivityIndicatorView::UIActivityIndicatorView(UIActivityIndicatorViewStyle style)
    : m_style(style)
{
    setUserInteractionEnabled(false);
    setOpaque(false);
    // Sets the frame size and default colour; the view starts hidden because it is not animating
    // yet.
    setActivityIndicatorViewStyle(style);
    setHidden(true);
}

void UIActivityIndicatorView::setActivityIndicatorViewStyle(UIActivityIndicatorViewStyle s)
{
    m_style = s;
    double size = s == UIActivityIndicatorViewStyle::WhiteLarge ? 37 : 20;
    CGRect f = frame();
    setFrame(CGRectMake(f.x(), f.y(), size, size));
    m_color = s == UIActivityIndicatorViewStyle::Gray ? Color::grayColor() : Color::whiteColor();
    setNeedsDisplay();
}

void UIActivityIndicatorView::setHidesWhenStopped(bool h)
{
    m_hidesWhenStopped = h;
    // While animating the view stays visible; stopAnimating applies the flag later.
    if (!m_animating)
        setHidden(h);
}

void UIActivityIndicatorView::startAnimating()
{
    if (m_animating)
        return;
    m_animating = true;
    setHidden(false);
    tick();
}

void UIActivityIndicatorView::stopAnimating()
{
    if (!m_animating)
        return;
    m_animating = false;
    if (m_timer)
        MainLoop::main().cancelTimer(m_timer);
    m_timer = 0;
    if (m_hidesWhenStopped)
        setHidden(true);
    setNeedsDisplay();
}

void UIActivityIndicatorView::tick()
{
    if (!m_animating)
        return;
    setNeedsDisplay();
    // The timer id is kept so stopAnimating can cancel the pending tick.
    m_timer = after(1.0 / kSpokes, std::static_pointer_cast<UIActivityIndicatorView>(shared_from_this()),
                    &UIActivityIndicatorView::tick);
}

void UIActivityIndicatorView::drawRect(Canvas& canvas, const CGRect&)
{
    CGRect b = bounds();
    double r = std::min(b.width(), b.height()) / 2;
    // Example: at 10.25 s, 123 mod 12 gives lead spoke 3. Spoke 3 has age 0 and alpha 1; spoke 4
    // has age 11 and alpha 0.3.
    int lead = m_animating ? int(std::fmod(env().clock->now() * kSpokes, kSpokes)) : 0;
    double width = r * 0.2;
    for (int i = 0; i < kSpokes; ++i) {
        double angle = 2 * M_PI * i / kSpokes - M_PI / 2;
        int age = (lead - i + kSpokes) % kSpokes;
        double alpha = 1.0 - 0.7 * age / double(kSpokes - 1);
        CGPoint a{b.midX() + std::cos(angle) * r * 0.45, b.midY() + std::sin(angle) * r * 0.45};
        // Each spoke runs from 0.45 r to r minus half the width, so its round cap ends at the
        // radius. A WhiteLarge view has r 18.5 and width 3.7.
        CGPoint c{b.midX() + std::cos(angle) * (r - width / 2), b.midY() + std::sin(angle) * (r - width / 2)};
        canvas.save();
        cairo_set_line_cap(canvas.cairo(), CAIRO_LINE_CAP_ROUND);
        canvas.strokeLine(a, c, m_color.colorWithAlphaComponent(m_color.alpha * alpha), width);
        canvas.restore();
    }
}

} // namespace platform
