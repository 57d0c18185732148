#pragma once
// The spinning activity indicator: twelve spokes, the brightest one moving round
// twelve times a second while animating; hidden when stopped unless told otherwise.
#include "platform/uikit/UIView.h"

namespace platform {

enum class UIActivityIndicatorViewStyle { WhiteLarge = 0, White = 1, Gray = 2 };

class UIActivityIndicatorView : public UIView {
public:
    explicit UIActivityIndicatorView(UIActivityIndicatorViewStyle style = UIActivityIndicatorViewStyle::White);

    UIActivityIndicatorViewStyle activityIndicatorViewStyle() const { return m_style; }
    void setActivityIndicatorViewStyle(UIActivityIndicatorViewStyle s);
    Color color() const { return m_color; }
    void setColor(const Color& c)
    {
        m_color = c;
        setNeedsDisplay();
    }
    bool hidesWhenStopped() const { return m_hidesWhenStopped; }
    void setHidesWhenStopped(bool h);
    void startAnimating();
    void stopAnimating();
    bool isAnimating() const { return m_animating; }

    void drawRect(Canvas& canvas, const CGRect& rect) override;
    bool isAnimatingContent() const override { return m_animating; }
    std::string className() const override { return "UIActivityIndicatorView"; }

private:
    void tick();
    UIActivityIndicatorViewStyle m_style;
    Color m_color;
    bool m_hidesWhenStopped = true;
    bool m_animating = false;
    std::uint64_t m_timer = 0;
};

} // namespace platform
