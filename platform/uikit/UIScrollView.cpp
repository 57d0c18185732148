/*
 * Scrolls by moving the view's bounds origin: every offset change goes through setContentOffset,
 * which runs the didScroll hook and then the delegate. A drag is measured from the offset at its
 * start and may overshoot the allowed range by up to one view size. On release it springs back to
 * the clamped offset, page-aligned when paging is on, in an animation. A generation counter ties
 * each animation's delayed completion to the latest scroll action, so a drag or wheel step started
 * in the meantime suppresses the stale end notification.
 */
#include "platform/uikit/UIScrollView.h"

#include "platform/foundation/MainLoop.h"
#include "platform/graphics/Canvas.h"

#include <algorithm>
#include <cmath>

namespace platform {

namespace {
// Seconds, shared by animated offset changes and the spring-back after a drag.
const double kScrollAnimation = 0.3;
}

UIScrollView::UIScrollView(CGRect frame)
    : UIView(frame)
{
    // Content scrolled outside the bounds rectangle must not show, so subviews are clipped.
    setClipsToBounds(true);
}

void UIScrollView::setContentOffset(CGPoint offset)
{
    CGRect b = bounds();
    // An unchanged offset returns early, so neither didScroll nor the delegate hears of a no-op.
    if (b.origin == offset)
        return;
    b.origin = offset;
    setBounds(b);
    // The subclass hook runs before the delegate, so a subclass such as the table can lay out its
    // rows first.
    didScroll();
    if (auto d = delegate())
        d->scrollViewDidScroll(*this);
}

void UIScrollView::setContentOffset(CGPoint offset, bool animated)
{
    if (!animated) {
        setContentOffset(offset);
        return;
    }
    // Any later animation, drag or wheel step bumps the counter, so this completion sees a
    // mismatch and stays silent.
    std::uint64_t generation = ++m_animationGeneration;
    UIView::animateWithDuration(kScrollAnimation, [&] { setContentOffset(offset); });
    std::weak_ptr<UIView> weak = weak_from_this();
    MainLoop::main().after(kScrollAnimation, weak, [weak, generation] {
        // If the view has been destroyed, the lock yields null and nothing is reported.
        auto self = std::static_pointer_cast<UIScrollView>(weak.lock());
        if (self && self->m_animationGeneration == generation)
            self->finishScrollAnimation(false);
    });
}

void UIScrollView::finishScrollAnimation(bool decelerated)
{
    // Cleared before the delegate is told, so the delegate sees the view at rest.
    m_decelerating = false;
    if (auto d = delegate()) {
        if (decelerated)
            d->scrollViewDidEndDecelerating(*this);
        else
            d->scrollViewDidEndScrollingAnimation(*this);
    }
}

void UIScrollView::setContentSize(CGSize s)
{
    if (s == m_contentSize)
        return;
    m_contentSize = s;
    // Redraws because the scroll indicator's length depends on the content size.
    setNeedsDisplay();
}

void UIScrollView::setContentInset(UIEdgeInsets i)
{
    m_contentInset = i;
    setNeedsLayout();
}

// For example, a top inset of 64 lets the offset reach y = -64.
CGPoint UIScrollView::minimumContentOffset() const { return {-m_contentInset.left, -m_contentInset.top}; }

// For example, content 1000 high in a 400-high view with no insets gives a maximum y of 600;
// content shorter than the view gives the minimum instead.
CGPoint UIScrollView::maximumContentOffset() const
{
    CGPoint min = minimumContentOffset();
    return {std::max(min.x, m_contentSize.width + m_contentInset.right - bounds().width()),
            std::max(min.y, m_contentSize.height + m_contentInset.bottom - bounds().height())};
}

bool UIScrollView::canScrollVertically() const
{
    // With alwaysBounceVertical set, a vertical drag works even when the content fits.
    return m_alwaysBounceVertical ||
        m_contentSize.height + m_contentInset.top + m_contentInset.bottom > bounds().height();
}

bool UIScrollView::canScrollHorizontally() const
{
    return m_alwaysBounceHorizontal ||
        m_contentSize.width + m_contentInset.left + m_contentInset.right > bounds().width();
}

CGPoint UIScrollView::clampedOffset(CGPoint p) const
{
    CGPoint min = minimumContentOffset(), max = maximumContentOffset();
    return {std::clamp(p.x, min.x, max.x), std::clamp(p.y, min.y, max.y)};
}

void UIScrollView::beginDraggingAt(CGPoint)
{
    // The start point is unused; bumping the generation silences any running animation's
    // completion.
    ++m_animationGeneration;
    m_dragging = true;
    m_decelerating = false;
    m_dragStartOffset = contentOffset();
    if (auto d = delegate())
        d->scrollViewWillBeginDragging(*this);
}

void UIScrollView::dragToTranslation(CGPoint t)
{
    if (!m_dragging)
        return;
    // The translation is the total since the drag began, so it is applied to the starting offset;
    // a finger moving down lowers the offset.
    CGPoint p = m_dragStartOffset;
    if (canScrollHorizontally())
        p.x -= t.x;
    if (canScrollVertically())
        p.y -= t.y;
    // Without bounces the offset stays within the allowed range; otherwise it may overshoot,
    // within the limit below.
    if (!m_bounces)
        p = clampedOffset(p);
    // The content may be pulled past an edge by at most the view's own size.
    CGPoint min = minimumContentOffset(), max = maximumContentOffset();
    // For example, with a minimum of 0 and a view 400 high, y can reach -400.
    p.x = std::clamp(p.x, min.x - bounds().width(), max.x + bounds().width());
    p.y = std::clamp(p.y, min.y - bounds().height(), max.y + bounds().height());
    setContentOffset(p);
}

void UIScrollView::endDragging()
{
    if (!m_dragging)
        return;
    // True when the offset rests past an edge, which is exactly when a spring-back animation will
    // follow.
    bool outside = !(clampedOffset(contentOffset()) == contentOffset());
    if (auto d = delegate())
        d->scrollViewDidEndDragging(*this, outside);
    m_dragging = false;
    // The delegate may have changed the insets; spring back within the new ones.
    CGPoint target = clampedOffset(contentOffset());
    if (m_pagingEnabled && bounds().width() > 0) {
        // For example, a width of 320 and x = 500 give 1.5625, rounded to page 2, so x = 640, then
        // clamped to the maximum offset.
        double page = std::round(target.x / bounds().width());
        target.x = std::clamp(page * bounds().width(), minimumContentOffset().x, maximumContentOffset().x);
    }
    // Already at rest: no animation and no end-of-deceleration callback.
    if (target == contentOffset())
        return;
    // Keeps the indicator drawn during the spring-back.
    m_decelerating = true;
    std::uint64_t generation = ++m_animationGeneration;
    UIView::animateWithDuration(kScrollAnimation, [&] { setContentOffset(target); });
    std::weak_ptr<UIView> weak = weak_from_this();
    MainLoop::main().after(kScrollAnimation, weak, [weak, generation] {
        auto self = std::static_pointer_cast<UIScrollView>(weak.lock());
        if (self && self->m_animationGeneration == generation)
            self->finishScrollAnimation(true);
    });
}

void UIScrollView::scrollByWheel(double dx, double dy)
{
    if (!m_scrollEnabled)
        return;
    CGPoint p = contentOffset();
    // A wheel step cancels pending completions and never overshoots the edges.
    ++m_animationGeneration;
    setContentOffset(clampedOffset({p.x + dx, p.y + dy}));
}

void UIScrollView::drawRect(Canvas& canvas, const CGRect&)
{
    // A thin indicator while the content moves, as the platform shows it.
    if (!m_showsVertical || !(m_dragging || m_decelerating))
        return;
    // The content height includes both insets, matching canScrollVertically.
    double viewH = bounds().height(), contentH = m_contentSize.height + m_contentInset.top + m_contentInset.bottom;
    if (contentH <= viewH || viewH <= 0)
        return;
    // The length is proportional to the visible fraction, at least 20: a view 400 high over
    // content 1600 high gives 100.
    double h = std::max(20.0, viewH * viewH / contentH);
    // t is the scroll progress from 0 at the top to 1 at the bottom.
    double t = (contentOffset().y + m_contentInset.top) / (contentH - viewH);
    // Drawing uses bounds coordinates, so the offset is added to keep the indicator on screen.
    double y = contentOffset().y + std::clamp(t, 0.0, 1.0) * (viewH - h);
    // Placed 5 points in from the right edge, 2.5 wide with fully rounded ends.
    canvas.fillRoundedRect(CGRectMake(contentOffset().x + bounds().width() - 5, y, 2.5, h), 1.25,
                           Color::blackColor().colorWithAlphaComponent(0.35));
}

} // namespace platform
