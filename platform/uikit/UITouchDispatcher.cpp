/*
 * Routes one touch at a time from the window to the hit-tested view, the gesture recognizers found
 * on it and its ancestors, and the innermost scrollable scroll view in that chain. began collects
 * these targets. moved feeds them and hands the touch to the scroll view once it travels more than
 * 8 points in a direction the view can scroll. ended and cancelled deliver the final event and
 * clear the targets. The end time, place and tap count of the previous touch persist, so that a
 * quick second press nearby counts as a further tap. m_active makes moved, ended and cancelled
 * ignore calls after the touch is over.
 */
#include "platform/uikit/UITouchDispatcher.h"

#include "platform/foundation/Clock.h"
#include "platform/foundation/Environment.h"
#include "platform/uikit/UIGestureRecognizer.h"
#include "platform/uikit/UIScrollView.h"
#include "platform/uikit/UIWindow.h"

#include <cmath>

namespace platform {

namespace {
constexpr double kMultiTapInterval = 0.35; // seconds between one tap's end and the next press
constexpr double kMultiTapDistance = 25; // points between them
constexpr double kTapSlop = 10; // a touch that moved further is no tap
} // namespace

void UITouchDispatcher::update(CGPoint p)
{
    // The old location becomes the previous one before it is overwritten.
    m_touch.previousWindowLocation = m_touch.windowLocation;
    m_touch.windowLocation = p;
    m_touch.timestamp = env().clock->now();
}

void UITouchDispatcher::began(CGPoint p)
{
    // A new press while a touch is still active cancels the old touch first.
    if (m_active)
        cancelled();
    m_touch = UITouch{};
    m_touch.windowLocation = m_touch.previousWindowLocation = p;
    m_touch.timestamp = env().clock->now();
    // Example: a single tap ended at t = 1.00, and a press at t = 1.30 within 25 points gets
    // tapCount 2. At t = 1.40, or 30 points away, it keeps the count a fresh UITouch starts with.
    if (m_lastTapCount > 0 && m_touch.timestamp - m_lastTapTime <= kMultiTapInterval &&
        std::hypot(p.x - m_lastTapPoint.x, p.y - m_lastTapPoint.y) <= kMultiTapDistance)
        m_touch.tapCount = m_lastTapCount + 1;
    m_start = p;
    m_view = m_window.hitTest(m_window.convertPointFromView(p, nullptr));
    m_recognizers.clear();
    m_scrollCandidate.reset();
    m_dragging.reset();
    m_active = true;
    if (!m_view)
        return;
    m_touch.view = m_view;
    // Walks from the hit view up through its superviews, collecting enabled recognizers innermost
    // first; a recognizer's delegate can exclude it from this touch.
    for (auto v = m_view; v; v = v->superview()) {
        for (auto& g : v->gestureRecognizers()) {
            if (!g->isEnabled())
                continue;
            auto d = g->delegate();
            if (d && !d->gestureRecognizer(*g, m_touch))
                continue;
            m_recognizers.push_back(g);
        }
        // Only the first scrollable scroll view met on the way up is kept.
        if (!m_scrollCandidate)
            if (auto sv = std::dynamic_pointer_cast<UIScrollView>(v); sv && sv->isScrollEnabled())
                m_scrollCandidate = sv;
    }
    // Recognizers receive the press before the view does.
    for (auto& g : m_recognizers)
        g->touchesBegan(m_touch);
    m_view->touchesBegan(m_touch);
}

void UITouchDispatcher::cancelViewTouch()
{
    if (m_view) {
        // m_view is cleared before the call, so the view gets no later events and a re-entrant
        // call cannot cancel it twice.
        auto v = std::move(m_view);
        v->touchesCancelled(m_touch);
    }
}

void UITouchDispatcher::afterRecognizers()
{
    // The first recognizer that has ended and cancels touches in its view cancels the view's
    // touch.
    for (auto& g : m_recognizers)
        if (g->state() == UIGestureRecognizerState::Ended && g->cancelsTouchesInView()) {
            cancelViewTouch();
            break;
        }
}

void UITouchDispatcher::moved(CGPoint p)
{
    if (!m_active)
        return;
    update(p);
    // Once dragging, only the scroll view gets moves, as a translation from the press point.
    if (m_dragging) {
        m_dragging->dragToTranslation({p.x - m_start.x, p.y - m_start.y});
        return;
    }
    for (auto& g : m_recognizers)
        g->touchesMoved(m_touch);
    afterRecognizers();
    if (m_scrollCandidate) {
        double dx = p.x - m_start.x, dy = p.y - m_start.y;
        // Example: dx 5 and dy -12 start a vertical drag if the view can scroll vertically. Equal
        // distances count as vertical, and neither direction starts within 8 points.
        bool vertical = std::abs(dy) > 8 && std::abs(dy) >= std::abs(dx) && m_scrollCandidate->canScrollVertically();
        bool horizontal = std::abs(dx) > 8 && std::abs(dx) > std::abs(dy) && m_scrollCandidate->canScrollHorizontally();
        if (vertical || horizontal) {
            // The scroll view takes the touch over from here on.
            for (auto& g : m_recognizers)
                if (g->isTap())
                    g->touchesCancelled(m_touch);
            // Tap recognizers and the view lose the touch; other recognizers stay listed but get
            // no further moves.
            cancelViewTouch();
            m_dragging = m_scrollCandidate;
            // The drag starts at the original press point and catches up at once with the movement
            // so far.
            m_dragging->beginDraggingAt(m_start);
            m_dragging->dragToTranslation({dx, dy});
            return;
        }
    }
    if (m_view)
        m_view->touchesMoved(m_touch);
}

void UITouchDispatcher::ended(CGPoint p)
{
    if (!m_active)
        return;
    update(p);
    m_active = false;
    // A drag never counts as a tap, and neither does a touch ending more than 10 points from its
    // press.
    const bool tap = !m_dragging && std::hypot(p.x - m_start.x, p.y - m_start.y) <= kTapSlop;
    // A non-tap resets the count, so the next press starts a new sequence.
    m_lastTapCount = tap ? m_touch.tapCount : 0;
    m_lastTapTime = m_touch.timestamp;
    m_lastTapPoint = p;
    if (m_dragging) {
        // The drag gets its final translation and then ends; the recognizers are dropped without
        // touchesEnded or reset.
        auto sv = std::move(m_dragging);
        sv->dragToTranslation({p.x - m_start.x, p.y - m_start.y});
        sv->endDragging();
        m_recognizers.clear();
        return;
    }
    // The loop runs over a local list, and the list is put back afterwards so that
    // afterRecognizers can read it.
    auto recognizers = std::move(m_recognizers);
    for (auto& g : recognizers)
        g->touchesEnded(m_touch);
    m_recognizers = recognizers;
    afterRecognizers();
    // Reset comes after afterRecognizers so that the Ended states are read first.
    for (auto& g : recognizers)
        g->reset();
    m_recognizers.clear();
    if (m_view) {
        // If a recognizer already cancelled the view's touch, m_view is empty and the view gets no
        // touchesEnded.
        auto v = std::move(m_view);
        v->touchesEnded(m_touch);
    }
}

void UITouchDispatcher::cancelled()
{
    if (!m_active)
        return;
    m_active = false;
    // A cancelled touch breaks any tap sequence.
    m_lastTapCount = 0;
    for (auto& g : m_recognizers) {
        g->touchesCancelled(m_touch);
        g->reset();
    }
    m_recognizers.clear();
    if (m_dragging) {
        auto sv = std::move(m_dragging);
        // The drag ends without a final translation.
        sv->endDragging();
    }
    cancelViewTouch();
}

} // namespace platform
