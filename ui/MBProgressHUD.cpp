/*
 * Shows a translucent overlay sized to a host view that draws a dark rounded box and places an
 * indicator above an optional two-line label. Mode and custom-view changes go through
 * updateIndicators, which swaps the indicator subview and asks for layout. layoutSubviews then
 * positions both views from the current text, font, offsets and margin. show and hide fade the
 * alpha. hide sets m_hiding, and done acts only while it is still set, so a show during the fade
 * cancels the removal.
 */
#include "ui/MBProgressHUD.h"

#include "platform/graphics/Canvas.h"
#include "platform/uikit/UIActivityIndicatorView.h"

#include <algorithm>
#include <cmath>

using namespace platform;

// The frame is the host's bounds, or a zero rectangle for a null view. Alpha starts at 0, so
// nothing shows until show().
MBProgressHUD::MBProgressHUD(const std::shared_ptr<UIView>& view)
    : UIView(view ? view->bounds() : CGRect{})
{
    setBackgroundColor(Color::clearColor());
    setOpaque(false);
    setAlpha(0);
    setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
    // m_labelFont already holds its default here, because member initializers run before the body.
    m_label = std::make_shared<UILabel>();
    m_label->setFont(m_labelFont);
    m_label->setTextColor(Color::whiteColor());
    m_label->setTextAlignment(NSTextAlignment::Center);
    m_label->setNumberOfLines(2);
    m_label->setLineBreakMode(NSLineBreakMode::TruncatingTail);
    m_label->setAdjustsFontSizeToFitWidth(false);
    m_label->setBackgroundColor(Color::clearColor());
    m_label->setOpaque(false);
    addSubview(m_label);
    updateIndicators();
}

MBProgressHUD::~MBProgressHUD() = default;

void MBProgressHUD::setMode(MBProgressHUDMode mode)
{
    m_mode = mode;
    updateIndicators();
}

void MBProgressHUD::setLabelText(const std::string& text)
{
    m_labelText = text;
    m_label->setText(text);
    setNeedsLayout();
}

void MBProgressHUD::setLabelFont(const Font& font)
{
    m_labelFont = font;
    m_label->setFont(font);
    setNeedsLayout();
}

void MBProgressHUD::setCustomView(std::shared_ptr<UIView> view)
{
    m_customView = std::move(view);
    updateIndicators();
}

void MBProgressHUD::updateIndicators()
{
    // Detaching the old indicator first keeps at most one indicator among the subviews.
    if (m_indicator)
        m_indicator->removeFromSuperview();
    if (m_mode == MBProgressHUDModeCustomView && m_customView) {
        m_indicator = m_customView;
    } else if (m_mode == MBProgressHUDModeCustomView) {
        // In custom mode with no custom view there is no indicator, and layout treats its size as
        // zero.
        m_indicator = nullptr;
    } else {
        // Every other mode gets a new spinner, already animating, on each call.
        auto spinner = std::make_shared<UIActivityIndicatorView>(UIActivityIndicatorViewStyle::WhiteLarge);
        spinner->startAnimating();
        m_indicator = spinner;
    }
    if (m_indicator)
        addSubview(m_indicator);
    setNeedsLayout();
}

void MBProgressHUD::layoutSubviews()
{
    const double W = bounds().width(), H = bounds().height();
    const CGSize size = m_indicator ? m_indicator->bounds().size : CGSize{};
    // Example: a 320x480 host and a 37x37 indicator give x = floor(283/2) = 141 and y =
    // floor(443/2) - 30 = 191.
    double x = std::floor((W - size.width) / 2) + m_xOffset;
    double y = std::floor((H - size.height) / 2) + m_yOffset;
    if (!m_labelText.empty()) {
        TextStyle style;
        style.font = m_labelFont;
        style.lineBreakMode = NSLineBreakMode::WordWrapping;
        style.numberOfLines = 2;
        CGSize text = TextLayout::measure(m_labelText, style, {kBoxWidth - m_margin, 50});
        // A label 40 high lifts y from 191 to 169, and the label then starts at floor(169 + 37 +
        // 5) = 211.
        y -= std::floor(text.height / 2 + 2.5);
        // The label is at most the width less four margins, which is 240 in a 320-wide host with
        // margin 20.
        double width = std::min(text.width, W - 4 * m_margin);
        m_label->setFrame(
            CGRectMake(std::floor((W - width) / 2) + m_xOffset, std::floor(y + size.height + 5), width, text.height));
        m_label->setHidden(false);
    } else {
        m_label->setFrame(CGRectZero);
        m_label->setHidden(true);
    }
    if (m_indicator)
        m_indicator->setFrame(CGRectMake(x, y, size.width, size.height));
}

CGRect MBProgressHUD::boxRect() const
{
    const CGRect b = bounds();
    return CGRectMake(b.midX() - kBoxWidth / 2 + m_xOffset, b.midY() - kBoxHeight / 2 + m_yOffset, kBoxWidth,
                      kBoxHeight);
}

void MBProgressHUD::drawRect(Canvas& canvas, const CGRect&)
{
    canvas.fillRoundedRect(boxRect(), kBoxRadius, Color::colorWithWhite(0, kBoxOpacity));
}

std::shared_ptr<UIView> MBProgressHUD::hitTest(CGPoint point)
{
    // Any point inside the visible HUD returns the HUD itself, whose touch handlers are empty, so
    // views beneath get no touches.
    if (isHidden() || !isUserInteractionEnabled() || alpha() < 0.01 || !pointInside(point))
        return nullptr;
    return shared_from_this();
}

void MBProgressHUD::show(bool animated)
{
    m_hiding = false;
    if (animated) {
        // Resetting to 0 first makes every animated show fade in from transparent, even in the
        // middle of a hide.
        UIView::performWithoutAnimation([this] { setAlpha(0); });
        UIView::animateWithDuration(kFadeDuration, [this] { setAlpha(1); });
    } else {
        UIView::performWithoutAnimation([this] { setAlpha(1); });
    }
}

void MBProgressHUD::hide(bool animated)
{
    m_hiding = true;
    if (!animated) {
        UIView::performWithoutAnimation([this] { setAlpha(0); });
        done();
        return;
    }
    // The completion holds only a weak reference, so it does nothing once the HUD has been
    // released.
    std::weak_ptr<UIView> weak = weak_from_this();
    UIView::animateWithDuration(
        kFadeDuration, [this] { setAlpha(0); },
        [weak](bool) {
            if (auto self = std::static_pointer_cast<MBProgressHUD>(weak.lock()))
                self->done();
        });
}

void MBProgressHUD::done()
{
    // A show() after the hide began keeps the indicator.
    if (!m_hiding)
        return;
    // Without this flag the hidden HUD stays attached at alpha 0.
    if (m_removeOnHide)
        removeFromSuperview();
}
