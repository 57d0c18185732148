/*
 * Implements the button's appearance from per-state maps. Each setter stores or erases an entry
 * keyed by a state bitmask and marks the view for layout. layoutSubviews then reads the current
 * state from UIControl, resolves title, colour and image through a fallback lookup, and places the
 * image view and title label side by side with placePair. drawRect paints only the background
 * image, since the title and image are subviews.
 */
#include "platform/uikit/UIButton.h"

#include "platform/graphics/Canvas.h"

#include <cmath>

namespace platform {

UIButton::UIButton(UIButtonType type, CGRect frame)
    : UIControl(frame)
    , m_type(type)
{
    // Not opaque, so whatever lies behind shows around the background image.
    setOpaque(false);
    m_imageView = std::make_shared<UIImageView>();
    m_imageView->setContentMode(UIViewContentMode::Center);
    m_titleLabel = std::make_shared<UILabel>();
    m_titleLabel->setFont(Font::systemFontOfSize(15));
    m_titleLabel->setLineBreakMode(NSLineBreakMode::TruncatingMiddle);
    m_titleLabel->setTextAlignment(NSTextAlignment::Left);
    addSubview(m_imageView);
    addSubview(m_titleLabel);
    // Only system buttons get highlighted and disabled title colours; a custom button gets just a
    // white normal colour, which the fallback then gives for every state.
    if (type == UIButtonType::System) {
        m_titleColors[UIControlStateNormal] = Color::colorWithRed(0, 122 / 255.0, 1);
        m_titleColors[UIControlStateHighlighted] = Color::colorWithRed(0, 122 / 255.0, 1, 0.2);
        m_titleColors[UIControlStateDisabled] = Color::colorWithWhite(0.56);
    } else {
        m_titleColors[UIControlStateNormal] = Color::whiteColor();
    }
}

// Used for images and backgrounds. A candidate that masks to 0 is the normal entry, and the search
// stops once that has been tried; if nothing matches, the result is a default-constructed V, here
// a null pointer.
template <class V> V UIButton::lookup(const std::map<unsigned, V>& m, unsigned state)
{
    // Exact state first, then the single flags in the platform's order, then normal.
    for (unsigned s : {state, state & unsigned(UIControlStateDisabled), state & unsigned(UIControlStateHighlighted),
                       state & unsigned(UIControlStateSelected), unsigned(UIControlStateNormal)}) {
        auto it = m.find(s);
        if (it != m.end())
            return it->second;
        if (s == 0)
            break;
    }
    return V{};
}

void UIButton::setTitle(std::optional<std::string> title, unsigned state)
{
    // An empty optional removes the state's entry, so that state falls back again rather than
    // keeping its old title.
    if (title)
        m_titles[state] = *title;
    else
        m_titles.erase(state);
    refreshSubviews();
}
std::optional<std::string> UIButton::titleForState(unsigned state) const
{
    // Candidates are the exact state, then the state masked to the disabled, highlighted and
    // selected flags in turn, then normal. For example, disabled and selected (6) with titles only
    // for normal and disabled: 6 misses, then 6 & 2 = 2 finds the disabled title.
    for (unsigned s : {state, state & unsigned(UIControlStateDisabled), state & unsigned(UIControlStateHighlighted),
                       state & unsigned(UIControlStateSelected), unsigned(UIControlStateNormal)}) {
        auto it = m_titles.find(s);
        if (it != m_titles.end())
            return it->second;
    }
    return std::nullopt;
}
void UIButton::setTitleColor(std::optional<Color> color, unsigned state)
{
    if (color)
        m_titleColors[state] = *color;
    else
        m_titleColors.erase(state);
    refreshSubviews();
}
std::optional<Color> UIButton::titleColorForState(unsigned state) const
{
    // Follows the same order as the titles; the constructor's normal entry means some colour is
    // found in any state unless a caller has erased normal.
    for (unsigned s : {state, state & unsigned(UIControlStateDisabled), state & unsigned(UIControlStateHighlighted),
                       state & unsigned(UIControlStateSelected), unsigned(UIControlStateNormal)}) {
        auto it = m_titleColors.find(s);
        if (it != m_titleColors.end())
            return it->second;
    }
    return std::nullopt;
}
void UIButton::setImage(std::shared_ptr<UIImage> image, unsigned state)
{
    if (image)
        m_images[state] = std::move(image);
    else
        m_images.erase(state);
    refreshSubviews();
}
// Unlike titles and colours, a missing entry comes back as a null pointer, not as an empty
// optional.
std::shared_ptr<UIImage> UIButton::imageForState(unsigned state) const { return lookup(m_images, state); }
void UIButton::setBackgroundImage(std::shared_ptr<UIImage> image, unsigned state)
{
    if (image)
        m_backgrounds[state] = std::move(image);
    else
        m_backgrounds.erase(state);
    // Backgrounds are painted in drawRect, not by a subview, so only a redraw is needed.
    setNeedsDisplay();
}
std::shared_ptr<UIImage> UIButton::backgroundImageForState(unsigned state) const
{
    return lookup(m_backgrounds, state);
}

void UIButton::refreshSubviews()
{
    // Subviews pick up titles, colours and images only in layoutSubviews, so a layout is requested
    // as well as a redraw.
    setNeedsLayout();
    setNeedsDisplay();
}

CGRect UIButton::contentRectForBounds(const CGRect& b) const { return UIEdgeInsetsInsetRect(b, m_contentInsets); }

CGSize UIButton::titleSize(double maxWidth) const
{
    auto title = currentTitle();
    // A missing or empty title takes no room, so the image alone is aligned.
    if (!title || title->empty())
        return {};
    TextStyle s;
    s.font = m_titleLabel->font();
    s.numberOfLines = 1;
    s.lineBreakMode = NSLineBreakMode::Clipping;
    // Measured as one line in an unbounded box, then only the width is capped: an 80-wide title
    // with maxWidth 50 gives 50, and a negative maxWidth gives 0.
    CGSize size = TextLayout::measure(*title, s, {1e6, 1e6});
    size.width = std::min(size.width, std::max(0.0, maxWidth));
    return size;
}

void UIButton::placePair(const CGRect& area, CGRect* imageRect, CGRect* titleRect) const
{
    auto image = currentImage();
    // The image is first cut to fit the area, and the title gets whatever width remains.
    CGSize is = image ? image->size() : CGSize{};
    is.width = std::min(is.width, std::max(0.0, area.width()));
    is.height = std::min(is.height, std::max(0.0, area.height()));
    CGSize ts = titleSize(area.width() - is.width);
    double total = is.width + ts.width;
    // Example: area x 0 and width 100, image 20 wide, title 40 wide. Centre gives x = (100 - 60) /
    // 2 = 20, so the image sits at 20 and the title at 40; right gives x = 40; left and fill start
    // at the area's left edge.
    double x = area.x();
    switch (m_hAlign) {
    case UIControlContentHorizontalAlignment::Center:
        x = area.x() + (area.width() - total) / 2;
        break;
    case UIControlContentHorizontalAlignment::Right:
        x = area.maxX() - total;
        break;
    case UIControlContentHorizontalAlignment::Left:
    case UIControlContentHorizontalAlignment::Fill:
        break;
    }
    // Image and title are each centred by their own height; vertical fill is treated as centre.
    auto yFor = [&](double h) {
        switch (m_vAlign) {
        case UIControlContentVerticalAlignment::Top:
            return area.y();
        case UIControlContentVerticalAlignment::Bottom:
            return area.maxY() - h;
        default:
            return area.y() + (area.height() - h) / 2;
        }
    };
    if (imageRect)
        *imageRect = CGRectMake(x, yFor(is.height), is.width, is.height);
    if (titleRect)
        *titleRect = CGRectMake(x + is.width, yFor(ts.height), ts.width, ts.height);
}

CGRect UIButton::titleRectForContentRect(const CGRect& contentRect) const
{
    CGRect r;
    // The title insets move the whole area, so the title is still placed after the image width
    // computed within that area.
    placePair(UIEdgeInsetsInsetRect(contentRect, m_titleInsets), nullptr, &r);
    return r;
}

CGRect UIButton::imageRectForContentRect(const CGRect& contentRect) const
{
    CGRect r;
    // Mirrors the title rectangle using the image insets; layoutSubviews passes both the same
    // content rectangle.
    placePair(UIEdgeInsetsInsetRect(contentRect, m_imageInsets), &r, nullptr);
    return r;
}

void UIButton::layoutSubviews()
{
    // Read once so that all subviews follow the same state.
    unsigned s = state();
    CGRect content = contentRectForBounds(bounds());
    auto image = imageForState(s);
    m_imageView->setImage(image);
    m_imageView->setHidden(!image);
    m_imageView->setFrame(imageRectForContentRect(content));
    auto title = titleForState(s);
    m_titleLabel->setText(title.value_or(""));
    // Empty text is hidden just like a missing title.
    m_titleLabel->setHidden(!title || title->empty());
    // A state with no resolvable colour shows white.
    m_titleLabel->setTextColor(titleColorForState(s).value_or(Color::whiteColor()));
    m_titleLabel->setFrame(titleRectForContentRect(content));
    // A custom button without an image of its own for the state dims its image when pressed.
    bool dim = m_adjustsImage && isHighlighted() && !m_images.count(UIControlStateHighlighted);
    // Only an exact highlighted entry in m_images stops the dimming, and the button type is not
    // checked; an alpha of 1 restores the image once the button is released.
    m_imageView->setAlpha(dim ? 0.6 : 1);
}

// The size passed in is ignored. Width is image plus full title width plus left and right content
// insets; height is the taller of the two plus top and bottom insets. Title and image insets do
// not count.
CGSize UIButton::sizeThatFits(CGSize) const
{
    auto image = currentImage();
    CGSize is = image ? image->size() : CGSize{};
    CGSize ts = titleSize(1e6);
    return {is.width + ts.width + m_contentInsets.left + m_contentInsets.right,
            std::max(is.height, ts.height) + m_contentInsets.top + m_contentInsets.bottom};
}

void UIButton::drawRect(Canvas& canvas, const CGRect&)
{
    // The background falls back like images do; when there is none, nothing is drawn here.
    if (auto bg = backgroundImageForState(state()))
        canvas.drawImage(bg->image(), bounds());
}

} // namespace platform
