/*
 * Shows a still image, a highlighted alternative, or a cycle of frames. Animation stores only a
 * start time, and currentImage works out the visible frame from the clock. A chain of one-shot
 * main-loop timers (scheduleFrame, then nextFrame) asks for a redraw at each frame step and ends
 * the chain once the repeat count is used up. drawRect and descriptionText both read currentImage.
 */
#include "platform/uikit/UIImageView.h"

#include "platform/foundation/Clock.h"
#include "platform/foundation/Environment.h"
#include "platform/foundation/MainLoop.h"
#include "platform/graphics/Canvas.h"

#include <cmath>

namespace platform {

UIImageView::UIImageView(CGRect frame)
    : UIView(frame)
{
    setUserInteractionEnabled(false);
    setOpaque(false);
}

// A null image gives a zero-sized frame.
UIImageView::UIImageView(std::shared_ptr<UIImage> image)
    : UIImageView(CGRectMake(0, 0, image ? image->size().width : 0, image ? image->size().height : 0))
{
    m_image = std::move(image);
}

void UIImageView::setImage(std::shared_ptr<UIImage> image)
{
    if (image == m_image)
        return;
    m_image = std::move(image);
    setNeedsDisplay();
}

void UIImageView::setHighlightedImage(std::shared_ptr<UIImage> image)
{
    m_highlightedImage = std::move(image);
    setNeedsDisplay();
}
void UIImageView::setHighlighted(bool h)
{
    m_highlighted = h;
    setNeedsDisplay();
}

void UIImageView::setAnimationImages(std::vector<std::shared_ptr<UIImage>> images)
{
    m_frames = std::move(images);
    // An empty frame list cannot animate, so any running animation stops.
    if (m_frames.empty())
        stopAnimating();
    setNeedsDisplay();
}

void UIImageView::startAnimating()
{
    // Calling this while already running keeps the original start time.
    if (m_frames.empty() || m_animating)
        return;
    m_animating = true;
    m_animationStart = env().clock->now();
    // A duration of zero or less is replaced, and kept, at 30 frames a second: 15 frames give 0.5
    // s.
    if (m_duration <= 0)
        m_duration = m_frames.size() / 30.0;
    setNeedsDisplay();
    scheduleFrame();
}

void UIImageView::stopAnimating()
{
    if (!m_animating)
        return;
    m_animating = false;
    if (m_frameTimer)
        MainLoop::main().cancelTimer(m_frameTimer);
    m_frameTimer = 0;
    setNeedsDisplay();
}

void UIImageView::scheduleFrame()
{
    // One timer per frame change keeps the screen current without polling.
    double step = m_duration / double(m_frames.size());
    // step is how long one frame stays up: 0.5 s over 15 frames is about 0.033 s. The timer id is
    // kept so stopAnimating can cancel it.
    m_frameTimer = after(step, std::static_pointer_cast<UIImageView>(shared_from_this()), &UIImageView::nextFrame);
}

void UIImageView::nextFrame()
{
    // A timer that fires after stopAnimating does nothing and schedules no more.
    if (!m_animating)
        return;
    double elapsed = env().clock->now() - m_animationStart;
    // A repeat count of 0 runs for ever; otherwise it stops once duration times count has passed,
    // e.g. 0.5 s with 3 repeats stops at 1.5 s.
    if (m_repeatCount > 0 && elapsed >= m_duration * m_repeatCount) {
        stopAnimating();
        return;
    }
    setNeedsDisplay();
    scheduleFrame();
}

std::shared_ptr<UIImage> UIImageView::currentImage() const
{
    if (m_animating && !m_frames.empty() && m_duration > 0) {
        double elapsed = env().clock->now() - m_animationStart;
        // fmod wraps the elapsed time into one cycle: 4 frames over 1 s at 1.3 s give 0.3, so
        // index 1. The min keeps a cycle that rounds up to 1.0 on the last frame.
        double cycle = std::fmod(elapsed, m_duration) / m_duration;
        std::size_t index = std::min(m_frames.size() - 1, std::size_t(cycle * double(m_frames.size())));
        return m_frames[index];
    }
    if (m_highlighted && m_highlightedImage)
        return m_highlightedImage;
    return m_image;
}

// Sizes to the still image, even while animating.
CGSize UIImageView::sizeThatFits(CGSize) const { return m_image ? m_image->size() : CGSize{}; }

void UIImageView::drawRect(Canvas& canvas, const CGRect&)
{
    auto img = currentImage();
    // Nothing is drawn without an image, or when the UIImage holds no graphics image.
    if (!img || !img->graphicsImage())
        return;
    canvas.drawImage(img->image(), rectForContentMode(contentMode(), bounds(), img->size()));
}

std::optional<std::string> UIImageView::descriptionText() const
{
    auto img = currentImage();
    if (!img)
        return std::nullopt;
    return "image:" + img->name();
}

} // namespace platform
