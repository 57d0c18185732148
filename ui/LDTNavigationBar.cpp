/*
 * Builds every subview once in the constructor and then keeps them placed. The logo is a child of
 * the title label, and placeLogo re-centres it next to the measured title text each time the title
 * changes. Left and right buttons both go through installSideButton, which fills or empties the
 * bar's slot fields and fades buttons in and out. The back button's press travels from its action,
 * through the superview, to the delegate.
 */
#include "ui/LDTNavigationBar.h"

#include "platform/foundation/Environment.h"
#include "platform/foundation/SystemVersion.h"
#include "platform/uikit/UIScreen.h"
#include "ui/LDColor.h"
#include "ui/UIImageBundleExtension.h"

using namespace platform;

namespace {
// Flexible margins on all sides let an item keep its relative place when the bar's size changes.
constexpr unsigned kFlexibleMargins = UIViewAutoresizingFlexibleLeftMargin | UIViewAutoresizingFlexibleRightMargin |
    UIViewAutoresizingFlexibleTopMargin | UIViewAutoresizingFlexibleBottomMargin;
constexpr double kLogoSize = 17;

// This is checked on every call, so each height and offset follows the system version in env() at
// that moment.
bool before7() { return compareVersions(env().profile.systemVersion, "7.0") < 0; }

void setTitleColors(UIButton& button)
{
    button.setTitleColor(Color::whiteColor(), UIControlStateNormal);
    button.setTitleColor(Color::whiteColor().colorWithAlphaComponent(0.3), UIControlStateHighlighted);
    button.setTitleColor(Color::whiteColor().colorWithAlphaComponent(0.3), UIControlStateDisabled);
}

// With animated false the duration is 0, so the alpha change is applied without a visible fade.
void fade(UIView& view, double alpha, bool animated, std::function<void(bool)> completion = nullptr)
{
    UIView::animateWithDuration(
        animated ? LDTNavigationBar::kButtonFade : 0, [&view, alpha] { view.setAlpha(alpha); }, std::move(completion));
}
} // namespace

// The 64-point bar from 7.0 includes the 20-point status bar area.
double LDTNavigationBar::barHeight() { return before7() ? 44 : 64; }
double LDTNavigationBar::verticalDivisor() { return before7() ? 1.5 : 1.3; }
Color LDTNavigationBar::barColor() { return LDColor::LDColorWithRed(38, 42, 52, 1); }

LDTNavigationBar::LDTNavigationBar(CGRect frame)
    : UIView(frame)
{
    // y is the shared top of the title label and back button, for example ≈ 26.15 from 7.0.
    const double W = frame.width(), H = barHeight(), y = itemY();
    setBackgroundColor(Color::clearColor());
    setOpaque(false);

    // The view starts 20 points above the bar and is 20 points taller, e.g. y -20 and height 84
    // for a 64-point bar.
    m_backgroundImageView = std::make_shared<UIImageView>(CGRectMake(0, -20, W, H + 20));
    m_backgroundImageView->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
    addSubview(m_backgroundImageView);
    // Only the image view is coloured; the bar itself stays clear.
    defaultBackgroundColor();

    // The hairline is 0.5 points high on the bottom edge and inset 1 point at each side. It has no
    // autoresizing mask, so layoutSubviews sets it again.
    m_hairline = std::make_shared<UIView>(CGRectMake(1, H - 0.5, W - 2, 0.5));
    m_hairline->setBackgroundColor(Color::blackColor().colorWithAlphaComponent(0.06));
    m_hairline->setOpaque(false);
    addSubview(m_hairline);

    // The title takes the middle half, e.g. x 80 and width 160 on a 320-point bar, which leaves
    // each quarter for a side button.
    m_titleLabel = std::make_shared<UILabel>(CGRectMake(W * 0.25, y, W * 0.5, kItemHeight));
    m_titleLabel->setTextColor(Color::whiteColor());
    m_titleLabel->setFont(Font::boldSystemFontOfSize(17));
    m_titleLabel->setTextAlignment(NSTextAlignment::Center);
    m_titleLabel->setAdjustsFontSizeToFitWidth(true);
    m_titleLabel->setBackgroundColor(Color::clearColor());
    m_titleLabel->setOpaque(false);
    m_titleLabel->setAutoresizingMask(kFlexibleMargins);
    addSubview(m_titleLabel);

    // The logo is added to the label before placeLogo runs because placeLogo reads the label's
    // size.
    m_logoView = std::make_shared<UIImageView>(BundleExtension::bundleImageNamed("logo_nav.png"));
    m_logoView->setFrame(CGRectMake(0, 0, kLogoSize, kLogoSize));
    m_titleLabel->addSubview(m_logoView);
    placeLogo();

    m_backButton = std::make_shared<UIButton>(UIButtonType::Custom, CGRectMake(5, y, kButtonWidth, kItemHeight));
    m_backButton->setTitle("返回", UIControlStateNormal);
    m_backButton->titleLabel()->setFont(Font::systemFontOfSize(15));
    setTitleColors(*m_backButton);
    m_backButton->setImage(BundleExtension::bundleImageNamed("icon_title_back.png"), UIControlStateNormal);
    m_backButton->setImage(BundleExtension::bundleImageNamed("icon_title_back_press.png"), UIControlStateHighlighted);
    m_backButton->setImage(BundleExtension::bundleImageNamed("icon_title_back_press.png"), UIControlStateDisabled);
    // Moves the arrow image 13 points to the left of where the button would put it.
    m_backButton->setImageEdgeInsets(UIEdgeInsetsMake(0, -13, 0, 0));
    m_backButton->setContentHorizontalAlignment(UIControlContentHorizontalAlignment::Left);
    m_backButton->setBackgroundColor(Color::clearColor());
    m_backButton->setOpaque(false);
    m_backButton->setAutoresizingMask(kFlexibleMargins);
    // Reaches the bar through the button's superview, so a button kept longer than its
    // bar sends nothing.
    m_backButton->addAction(
        [](UIControl& sender) {
            // The cast fails once the button has no bar as its superview, and then the press is
            // dropped.
            if (auto bar = std::dynamic_pointer_cast<LDTNavigationBar>(sender.superview()))
                bar->backButtonClicked(static_cast<UIButton&>(sender));
        },
        UIControlEventTouchUpInside);
    addSubview(m_backButton);

    setAutoresizesSubviews(true);
}

void LDTNavigationBar::layoutSubviews()
{
    const CGRect b = bounds();
    // Keeps the hairline on the bottom edge after each resize.
    m_hairline->setFrame(CGRectMake(1, b.height() - 0.5, b.width() - 2, 0.5));
}

void LDTNavigationBar::defaultBackgroundColor() { m_backgroundImageView->setBackgroundColor(barColor()); }

void LDTNavigationBar::setNavTitle(const std::optional<std::string>& title)
{
    // A missing title shows as empty text.
    m_titleLabel->setText(title.value_or(""));
    placeLogo();
}

// The text is measured in the same bold 17 font. Its centred left edge is (label width - text
// width) / 2, and the logo starts 20 points before that. Example: label 160 and text 60 give x =
// 30, so the 17-point logo ends 3 points before the text. Vertically it is centred: (30 - 17) / 2
// = 6.5.
void LDTNavigationBar::placeLogo()
{
    const CGSize label = m_titleLabel->bounds().size;
    TextStyle style;
    style.font = Font::boldSystemFontOfSize(17);
    style.lineBreakMode = NSLineBreakMode::WordWrapping;
    // Before 7.0 the text is measured within the label's size; from 7.0 within the label's width
    // and 35 points of height.
    const CGSize within = before7() ? label : CGSizeMake(label.width, 35);
    const double textWidth = TextLayout::measure(m_titleLabel->text(), style, within).width;
    m_logoView->setFrame(
        CGRectMake((label.width - textWidth) * 0.5 - 20, (label.height - kLogoSize) * 0.5, kLogoSize, kLogoSize));
}

void LDTNavigationBar::hiddenNavigationBarWithAnimated(bool animated)
{
    // Only alpha changes; the bar stays in the view hierarchy.
    UIView::animateWithDuration(animated ? kBarFade : 0, [this] { setAlpha(0); });
}

void LDTNavigationBar::showNavigationBarWithAnimated(bool animated)
{
    UIView::animateWithDuration(animated ? kBarFade : 0, [this] { setAlpha(1); });
}

void LDTNavigationBar::hiddenNavLogo(bool hidden) { m_logoView->setHidden(hidden); }

void LDTNavigationBar::hiddenBackButton(bool hidden, bool animated)
{
    // Hiding sets the alpha to 0 and showing sets it to 1; the button is never removed.
    if (m_backButton)
        fade(*m_backButton, hidden ? 0 : 1, animated);
}

void LDTNavigationBar::styleSideButton(UIButton& button)
{
    setTitleColors(button);
    button.titleLabel()->setFont(Font::systemFontOfSize(15));
    button.titleLabel()->setTextAlignment(NSTextAlignment::Right);
    button.titleLabel()->setBackgroundColor(Color::clearColor());
    button.setBackgroundColor(Color::clearColor());
    button.setOpaque(false);
    button.setAutoresizingMask(kFlexibleMargins);
}

void LDTNavigationBar::setLeftButton(std::shared_ptr<UIButton> button, bool animated)
{
    // The back button is hidden at once, without a fade, whenever a button is given or no left
    // button is installed. Removing an existing left button leaves the back button's alpha as it
    // was.
    if (button || !m_leftButton) {
        // A left button always takes the back button's place.
        if (m_backButton)
            UIView::performWithoutAnimation([this] { m_backButton->setAlpha(0); });
    }
    // A null button fades out the current left button.
    installSideButton(m_leftButton, std::move(button), true, animated);
}

void LDTNavigationBar::setRightButton(std::shared_ptr<UIButton> button, bool animated)
{
    installSideButton(m_rightButton, std::move(button), false, animated);
}

void LDTNavigationBar::installSideButton(std::shared_ptr<UIButton>& slot, std::shared_ptr<UIButton> button, bool left,
                                         bool animated)
{
    // A null button removes the current one. It fades to 0, then leaves its superview. The slot
    // keeps pointing at it until the fade completes, so leftButton() or rightButton() still return
    // it during the fade.
    if (slot && !button) {
        auto leaving = slot;
        std::weak_ptr<UIView> weakSelf = weak_from_this();
        std::shared_ptr<UIButton>* slotPtr = &slot;
        fade(*leaving, 0, animated, [weakSelf, leaving, slotPtr](bool) {
            leaving->removeFromSuperview();
            // The slot lives in the bar: only touch it while the bar does, and only if
            // no other button was installed meanwhile.
            auto bar = weakSelf.lock();
            if (bar && *slotPtr == leaving)
                slotPtr->reset();
        });
        return;
    }
    // Passing null to an empty slot, or passing the button already installed, changes nothing.
    if (!button || button == slot)
        return;
    // A replaced button disappears at once, without fading.
    if (slot)
        slot->removeFromSuperview();
    slot = button;
    const CGSize size = button->bounds().size;
    // Only the button's size is used, not its frame. Left: left edge 10 from the bar. Right: right
    // edge 10 from the bar's right side. Example for 70 points on a 320-point bar: cx 45 or 275.
    const double cx = left ? size.width * 0.5 + kSideMargin : bounds().width() - size.width * 0.5 - kSideMargin;
    // Placing the button and setting alpha 0 happen immediately even inside an animation block, so
    // only the fade-in that follows is animated.
    UIView::performWithoutAnimation([&] {
        button->setCenter(CGPointMake(cx, itemY() + size.height * 0.5));
        button->setAlpha(0);
    });
    // Title colours, font and margins are overwritten on every button passed in, including ones
    // the caller styled.
    styleSideButton(*button);
    addSubview(button);
    // The new button fades in over 0.3 seconds, or appears at once if animated is false.
    fade(*button, 1, animated);
}

std::shared_ptr<UIButton> LDTNavigationBar::makeTitleButton(const std::optional<std::string>& title, bool left) const
{
    // These buttons are always 70 x 30; the left one starts at x 5 and the right one 75 from the
    // right edge.
    const double x = left ? 5 : bounds().width() - 75;
    auto button = std::make_shared<UIButton>(UIButtonType::Custom, CGRectMake(x, itemY(), kButtonWidth, kItemHeight));
    button->setTitle(title, UIControlStateNormal);
    button->titleLabel()->setFont(Font::systemFontOfSize(15));
    button->titleLabel()->setTextAlignment(NSTextAlignment::Right);
    button->titleLabel()->setBackgroundColor(Color::clearColor());
    return button;
}

void LDTNavigationBar::setLeftButtonTitle(const std::optional<std::string>& title, std::weak_ptr<const void> target,
                                          UIControl::Action action)
{
    // Title buttons are always installed with animation.
    auto button = makeTitleButton(title, true);
    button->addTarget(std::move(target), std::move(action), UIControlEventTouchUpInside);
    setLeftButton(button, true);
}

void LDTNavigationBar::setRightButtonTitle(const std::optional<std::string>& title, std::weak_ptr<const void> target,
                                           UIControl::Action action)
{
    auto button = makeTitleButton(title, false);
    button->addTarget(std::move(target), std::move(action), UIControlEventTouchUpInside);
    setRightButton(button, true);
}

void LDTNavigationBar::backButtonClicked(UIButton& button)
{
    // The delegate is held weakly, so a press does nothing once the delegate is gone.
    if (auto d = delegate())
        d->LDTNavigationBar(*this, button);
}
