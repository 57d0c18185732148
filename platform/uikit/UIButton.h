/*
 * Declares the button on top of UIControl. Four maps keyed by state bitmask hold per-state titles,
 * colours, images and backgrounds, and a lookup order picks an entry for the control's current
 * state. layoutSubviews copies the result into the title label and image view the button creates
 * and owns. Inset and alignment setters only store and request a layout, so changes appear on the
 * next layout pass; the virtual rectangle methods let a subclass move the content, title or image.
 */
#pragma once
// A button: per-state titles, title colours, images and background images, laid out as
// the platform does (image then title, centred in the content rectangle by default,
// each moved by its own edge insets).
#include "platform/uikit/UIControl.h"
#include "platform/uikit/UIImage.h"
#include "platform/uikit/UIImageView.h"
#include "platform/uikit/UILabel.h"

#include <map>

namespace platform {

enum class UIButtonType { Custom = 0, System = 1 };
enum class UIControlContentHorizontalAlignment { Center = 0, Left = 1, Right = 2, Fill = 3 };
enum class UIControlContentVerticalAlignment { Center = 0, Top = 1, Bottom = 2, Fill = 3 };

class UIButton : public UIControl {
public:
    explicit UIButton(UIButtonType type = UIButtonType::Custom, CGRect frame = {});
    // Creates the button with a zero frame, which the caller sets afterwards.
    static std::shared_ptr<UIButton> buttonWithType(UIButtonType type) { return std::make_shared<UIButton>(type); }
    UIButtonType buttonType() const { return m_type; }

    void setTitle(std::optional<std::string> title, unsigned state);
    std::optional<std::string> titleForState(unsigned state) const;
    void setTitleColor(std::optional<Color> color, unsigned state);
    std::optional<Color> titleColorForState(unsigned state) const;
    void setImage(std::shared_ptr<UIImage> image, unsigned state);
    std::shared_ptr<UIImage> imageForState(unsigned state) const;
    void setBackgroundImage(std::shared_ptr<UIImage> image, unsigned state);
    std::shared_ptr<UIImage> backgroundImageForState(unsigned state) const;
    // Both follow the control state at call time through the fallback, so a highlighted button
    // with no highlighted title reports its normal one.
    std::optional<std::string> currentTitle() const { return titleForState(state()); }
    std::shared_ptr<UIImage> currentImage() const { return imageForState(state()); }

    // Created with the button; their text and image follow the state.
    std::shared_ptr<UILabel> titleLabel() const { return m_titleLabel; }
    std::shared_ptr<UIImageView> imageView() const { return m_imageView; }

    UIEdgeInsets contentEdgeInsets() const { return m_contentInsets; }
    void setContentEdgeInsets(UIEdgeInsets i)
    {
        m_contentInsets = i;
        setNeedsLayout();
    }
    UIEdgeInsets titleEdgeInsets() const { return m_titleInsets; }
    void setTitleEdgeInsets(UIEdgeInsets i)
    {
        m_titleInsets = i;
        setNeedsLayout();
    }
    UIEdgeInsets imageEdgeInsets() const { return m_imageInsets; }
    void setImageEdgeInsets(UIEdgeInsets i)
    {
        m_imageInsets = i;
        setNeedsLayout();
    }
    UIControlContentHorizontalAlignment contentHorizontalAlignment() const { return m_hAlign; }
    void setContentHorizontalAlignment(UIControlContentHorizontalAlignment a)
    {
        m_hAlign = a;
        setNeedsLayout();
    }
    UIControlContentVerticalAlignment contentVerticalAlignment() const { return m_vAlign; }
    void setContentVerticalAlignment(UIControlContentVerticalAlignment a)
    {
        m_vAlign = a;
        setNeedsLayout();
    }
    bool adjustsImageWhenHighlighted() const { return m_adjustsImage; }
    // Stores the flag only; the new alpha appears at the next layout.
    void setAdjustsImageWhenHighlighted(bool a) { m_adjustsImage = a; }

    // layoutSubviews applies this to the bounds, then passes the result to the title and image
    // rectangle methods.
    virtual CGRect contentRectForBounds(const CGRect& bounds) const;
    virtual CGRect titleRectForContentRect(const CGRect& contentRect) const;
    virtual CGRect imageRectForContentRect(const CGRect& contentRect) const;

    void layoutSubviews() override;
    CGSize sizeThatFits(CGSize size) const override;
    void drawRect(Canvas& canvas, const CGRect& rect) override;
    std::string className() const override { return "UIButton"; }
    // Changes with the state, since it is the current title.
    std::optional<std::string> descriptionText() const override { return currentTitle(); }

private:
    // Shared by the image and background getters.
    template <class V> static V lookup(const std::map<unsigned, V>& m, unsigned state);
    // Image and title placed side by side within `area` as the alignments say.
    void placePair(const CGRect& area, CGRect* image, CGRect* title) const;
    // Width of the current title on one line, capped at maxWidth; zero size when there is no
    // title.
    CGSize titleSize(double maxWidth) const;
    void refreshSubviews();

    UIButtonType m_type;
    // Keys are UIControlState bitmasks and may combine flags; a key that is absent falls back
    // through the lookup order.
    std::map<unsigned, std::string> m_titles;
    std::map<unsigned, Color> m_titleColors;
    std::map<unsigned, std::shared_ptr<UIImage>> m_images;
    std::map<unsigned, std::shared_ptr<UIImage>> m_backgrounds;
    std::shared_ptr<UILabel> m_titleLabel;
    std::shared_ptr<UIImageView> m_imageView;
    // Content insets shrink the bounds; the title and image insets then each shrink that rectangle
    // separately.
    UIEdgeInsets m_contentInsets, m_titleInsets, m_imageInsets;
    UIControlContentHorizontalAlignment m_hAlign = UIControlContentHorizontalAlignment::Center;
    UIControlContentVerticalAlignment m_vAlign = UIControlContentVerticalAlignment::Center;
    // True by default, so a pressed button without its own highlighted image shows that image at
    // 0.6 alpha.
    bool m_adjustsImage = true;
};

} // namespace platform
