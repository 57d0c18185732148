/*
 * Declares a view with a still image, an optional image shown while highlighted, and a frame list
 * that replaces both while animating. The animation settings are plain fields, read by
 * startAnimating and by each frame step.
 */
#pragma once
// Shows an image placed by the content mode, or cycles through animation images.
#include "platform/uikit/UIImage.h"
#include "platform/uikit/UIView.h"

#include <vector>

namespace platform {

class UIImageView : public UIView {
public:
    explicit UIImageView(CGRect frame = {});
    // Sized to the image.
    explicit UIImageView(std::shared_ptr<UIImage> image);

    std::shared_ptr<UIImage> image() const { return m_image; }
    void setImage(std::shared_ptr<UIImage> image);
    std::shared_ptr<UIImage> highlightedImage() const { return m_highlightedImage; }
    void setHighlightedImage(std::shared_ptr<UIImage> image);
    bool isHighlighted() const { return m_highlighted; }
    void setHighlighted(bool h);

    const std::vector<std::shared_ptr<UIImage>>& animationImages() const { return m_frames; }
    void setAnimationImages(std::vector<std::shared_ptr<UIImage>> images);
    double animationDuration() const { return m_duration; }
    // Changing this while animating changes the timing at once, since each step and currentImage
    // read it.
    void setAnimationDuration(double d) { m_duration = d; }
    int animationRepeatCount() const { return m_repeatCount; } // 0: for ever
    void setAnimationRepeatCount(int n) { m_repeatCount = n; }
    void startAnimating();
    void stopAnimating();
    bool isAnimating() const { return m_animating; }
    // The image shown now (a frame while animating).
    std::shared_ptr<UIImage> currentImage() const;

    CGSize sizeThatFits(CGSize size) const override;
    void drawRect(Canvas& canvas, const CGRect& rect) override;
    bool isAnimatingContent() const override { return m_animating; }
    std::string className() const override { return "UIImageView"; }
    std::optional<std::string> descriptionText() const override;

private:
    void scheduleFrame();
    void nextFrame();
    std::shared_ptr<UIImage> m_image;
    std::shared_ptr<UIImage> m_highlightedImage;
    bool m_highlighted = false;
    // Animation frames, shown in order.
    std::vector<std::shared_ptr<UIImage>> m_frames;
    // Seconds per cycle; zero or less means 30 frames a second, filled in by startAnimating.
    double m_duration = 0;
    int m_repeatCount = 0;
    bool m_animating = false;
    // Clock time when the animation began; the time elapsed since then picks the frame.
    double m_animationStart = 0;
    // Main-loop timer of the next frame step; 0 when none is pending.
    std::uint64_t m_frameTimer = 0;
};

} // namespace platform
