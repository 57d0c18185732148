/*
 * Owns each subview through a shared pointer and creates them all in the constructor; callers
 * reach them through the getters. The show and hide methods for the bar and its buttons change
 * alpha, either animated or at once, while the logo is hidden outright. Side buttons share one
 * path whether passed in directly or built from a title. The back button's press goes to a weakly
 * held delegate, so the bar keeps no delegate alive.
 */
#pragma once
// The screens' own navigation bar: dark background reaching under the status bar, a
// centred white title, a back button and optional left and right buttons that fade in
// and out. Its height and the vertical place of its items depend on the system version
// (44 points and divisor 1.5 before 7.0, 64 and 1.3 from 7.0).
#include "platform/uikit/UIButton.h"
#include "platform/uikit/UIImageView.h"
#include "platform/uikit/UILabel.h"
#include "platform/uikit/UIView.h"
#include "ui/LDTNavigationBarDelegate.h"

#include <memory>
#include <optional>
#include <string>

class LDTNavigationBar : public platform::UIView {
public:
    // Items are 30 points high, and title buttons are 70 points wide. Side buttons sit 10 points
    // from the bar's edges.
    static constexpr double kItemHeight = 30, kButtonWidth = 70, kSideMargin = 10;
    // Fade times in seconds: 0.5 for the whole bar and 0.3 for buttons.
    static constexpr double kBarFade = 0.5, kButtonFade = 0.3;

    explicit LDTNavigationBar(platform::CGRect frame);

    // 44 before system 7.0, 64 from it.
    static double barHeight();
    // K: a 30-point item sits at y = (bar height - 30) / K.
    static double verticalDivisor();
    // Before 7.0: (44 - 30) / 1.5 ≈ 9.33. From 7.0: (64 - 30) / 1.3 ≈ 26.15.
    static double itemY() { return (barHeight() - kItemHeight) / verticalDivisor(); }
    // Built from the components 38, 42 and 52.
    static platform::Color barColor();

    // Also moves the logo to sit beside the new text.
    void setNavTitle(const std::optional<std::string>& title);
    // Restores the bar colour on backgroundImageView after a caller has changed it.
    void defaultBackgroundColor();
    void hiddenNavigationBarWithAnimated(bool animated);
    void showNavigationBarWithAnimated(bool animated);
    void hiddenNavLogo(bool hidden);
    void hiddenBackButton(bool hidden, bool animated);
    void hiddenBackButtonAnimated(bool animated) { hiddenBackButton(true, animated); }
    void showBackButtonAnimated(bool animated) { hiddenBackButton(false, animated); }

    // Passing null fades out the current button; a new button replaces the old one at once and
    // fades in.
    void setLeftButton(std::shared_ptr<platform::UIButton> button, bool animated);
    void setRightButton(std::shared_ptr<platform::UIButton> button, bool animated);
    // Builds a 70 x 30 title button whose touch-up-inside runs `action` while `target` lives.
    void setLeftButtonTitle(const std::optional<std::string>& title, std::weak_ptr<const void> target,
                            platform::UIControl::Action action);
    void setRightButtonTitle(const std::optional<std::string>& title, std::weak_ptr<const void> target,
                             platform::UIControl::Action action);
    // These overloads bind a member function of a shared target. The non-template forms take a
    // weak target and any control action.
    template <class T>
    void setLeftButtonTitle(const std::optional<std::string>& title, const std::shared_ptr<T>& target,
                            void (T::*action)())
    {
        setLeftButton(titleButton(title, true, target, action), true);
    }
    template <class T>
    void setRightButtonTitle(const std::optional<std::string>& title, const std::shared_ptr<T>& target,
                             void (T::*action)())
    {
        setRightButton(titleButton(title, false, target, action), true);
    }

    // This is the back button's action; calling it directly sends the delegate the same message as
    // a press.
    void backButtonClicked(platform::UIButton& button);

    std::shared_ptr<LDTNavigationBarDelegate> delegate() const { return m_delegate.lock(); }
    void setDelegate(std::weak_ptr<LDTNavigationBarDelegate> d) { m_delegate = std::move(d); }
    std::shared_ptr<platform::UIImageView> backgroundImageView() const { return m_backgroundImageView; }
    std::shared_ptr<platform::UILabel> titleLabel() const { return m_titleLabel; }
    std::shared_ptr<platform::UIButton> backButton() const { return m_backButton; }
    std::shared_ptr<platform::UIButton> leftButton() const { return m_leftButton; }
    std::shared_ptr<platform::UIButton> rightButton() const { return m_rightButton; }
    std::shared_ptr<platform::UIImageView> logoView() const { return m_logoView; }

    void layoutSubviews() override;
    std::string className() const override { return "LDTNavigationBar"; }

private:
    template <class T>
    std::shared_ptr<platform::UIButton> titleButton(const std::optional<std::string>& title, bool left,
                                                    const std::shared_ptr<T>& target, void (T::*action)())
    {
        auto button = makeTitleButton(title, left);
        button->addTarget(target, action, platform::UIControlEventTouchUpInside);
        return button;
    }
    // Builds a title button without installing it; the setters install it.
    std::shared_ptr<platform::UIButton> makeTitleButton(const std::optional<std::string>& title, bool left) const;
    // slot refers to m_leftButton or m_rightButton, and this method is the only one that changes
    // them.
    void installSideButton(std::shared_ptr<platform::UIButton>& slot, std::shared_ptr<platform::UIButton> button,
                           bool left, bool animated);
    void placeLogo();
    static void styleSideButton(platform::UIButton& button);

    std::shared_ptr<platform::UIImageView> m_logoView;
    std::shared_ptr<platform::UIImageView> m_backgroundImageView;
    // Follows the bar's bottom edge through layoutSubviews.
    std::shared_ptr<platform::UIView> m_hairline;
    std::weak_ptr<LDTNavigationBarDelegate> m_delegate;
    std::shared_ptr<platform::UILabel> m_titleLabel;
    std::shared_ptr<platform::UIButton> m_backButton;
    // Can still hold a button that is fading out; it is cleared only when the fade completes.
    std::shared_ptr<platform::UIButton> m_leftButton;
    std::shared_ptr<platform::UIButton> m_rightButton;
};
