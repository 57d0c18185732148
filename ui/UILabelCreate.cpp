/*
 * The overloads build on each other. The two-argument form makes a label with the frame, the font
 * and a clear background. The text form adds the text to that label, and the color form adds a
 * text color on top of the text form, so each label gets the clear background.
 */
#include "ui/UILabelCreate.h"

namespace Create {

std::shared_ptr<platform::UILabel> createLabelWithFrame(const platform::CGRect& frame, const platform::Font& font)
{
    auto label = std::make_shared<platform::UILabel>(frame);
    label->setFont(font);
    label->setBackgroundColor(platform::Color::clearColor());
    return label;
}

std::shared_ptr<platform::UILabel> createLabelWithFrame(const platform::CGRect& frame, const platform::Font& font,
                                                        const std::string& text)
{
    auto label = createLabelWithFrame(frame, font);
    label->setText(text);
    return label;
}

std::shared_ptr<platform::UILabel> createLabelWithFrame(const platform::CGRect& frame, const platform::Font& font,
                                                        const std::string& text, const platform::Color& textColor)
{
    auto label = createLabelWithFrame(frame, font, text);
    label->setTextColor(textColor);
    return label;
}

} // namespace Create
