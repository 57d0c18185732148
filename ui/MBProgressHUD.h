#pragma once
// The general progress indicator: a dark rounded box over a host view, with a spinner or
// a caller's view above a text of at most two lines. It covers the whole host view and
// takes its touches while shown.
#include "platform/uikit/UILabel.h"
#include "platform/uikit/UIView.h"

#include <memory>
#include <string>

enum MBProgressHUDMode { MBProgressHUDModeIndeterminate = 0, MBProgressHUDModeCustomView = 2 };

class MBProgressHUD : public platform::UIView {
public:
    static constexpr double kBoxWidth = 150, kBoxHeight = 100, kBoxRadius = 10, kBoxOpacity = 0.8;
    static constexpr double kFadeDuration = 0.3;

    // Covers `view` (frame = its bounds); not yet added to it.
    explicit MBProgressHUD(const std::shared_ptr<platform::UIView>& view);
    ~MBProgressHUD() override;

    MBProgressHUDMode mode() const { return m_mode; }
    void setMode(MBProgressHUDMode mode);
    const std::string& labelText() const { return m_labelText; }
    void setLabelText(const std::string& text);
    platform::Font labelFont() const { return m_labelFont; }
    void setLabelFont(const platform::Font& font);
    std::shared_ptr<platform::UIView> customView() const { return m_customView; }
    void setCustomView(std::shared_ptr<platform::UIView> view);
    double xOffset() const { return m_xOffset; }
    void setXOffset(double x)
    {
        m_xOffset = x;
        setNeedsLayout();
    }
    double yOffset() const { return m_yOffset; }
    void setYOffset(double y)
    {
        m_yOffset = y;
        setNeedsLayout();
    }
    double margin() const { return m_margin; }
    void setMargin(double m)
    {
        m_margin = m;
        setNeedsLayout();
    }
    bool removeFromSuperViewOnHide() const { return m_removeOnHide; }
    void setRemoveFromSuperViewOnHide(bool r) { m_removeOnHide = r; }

    void show(bool animated);
    void hide(bool animated);

    // The view above the text (spinner or custom view) and the text label.
    std::shared_ptr<platform::UIView> indicator() const { return m_indicator; }
    std::shared_ptr<platform::UILabel> label() const { return m_label; }
    // The box, in the indicator's own coordinates.
    platform::CGRect boxRect() const;

    void layoutSubviews() override;
    void drawRect(platform::Canvas& canvas, const platform::CGRect& rect) override;
    std::shared_ptr<platform::UIView> hitTest(platform::CGPoint point) override;
    void touchesBegan(const platform::UITouch&) override { }
    void touchesMoved(const platform::UITouch&) override { }
    void touchesEnded(const platform::UITouch&) override { }
    void touchesCancelled(const platform::UITouch&) override { }
    std::string className() const override { return "MBProgressHUD"; }
    std::optional<std::string> descriptionText() const override { return m_labelText; }

private:
    void updateIndicators();
    void done();

    MBProgressHUDMode m_mode = MBProgressHUDModeIndeterminate;
    std::string m_labelText;
    platform::Font m_labelFont = platform::Font::boldSystemFontOfSize(16);
    std::shared_ptr<platform::UIView> m_customView;
    std::shared_ptr<platform::UIView> m_indicator;
    std::shared_ptr<platform::UILabel> m_label;
    double m_xOffset = 0, m_yOffset = -30, m_margin = 20;
    bool m_removeOnHide = false;
    bool m_hiding = false;
};
