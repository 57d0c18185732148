#pragma once
// The large white spinning indicator of the progress indicator: twelve spokes fading
// round the circle, turned once a second while it animates.
#include "platform/uikit/UIView.h"

class LDTActivityIndicatorView : public platform::UIView {
public:
    static constexpr double kSize = 37;

    LDTActivityIndicatorView();
    void startAnimating();
    void stopAnimating();
    bool isAnimating() const;

    void drawRect(platform::Canvas& canvas, const platform::CGRect& rect) override;
    std::string className() const override { return "UIActivityIndicatorView"; }
};
