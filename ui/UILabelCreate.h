/*
 * Declares three createLabelWithFrame overloads that differ only in whether they also set text, or
 * text and text color. Each returns a new shared label, and any property it does not set keeps the
 * label's own default.
 */
#pragma once
// The label factory category UILabel(Create): labels with a clear background.
#include "platform/uikit/UILabel.h"

#include <memory>
#include <string>

namespace Create {

std::shared_ptr<platform::UILabel> createLabelWithFrame(const platform::CGRect& frame, const platform::Font& font);
std::shared_ptr<platform::UILabel> createLabelWithFrame(const platform::CGRect& frame, const platform::Font& font,
                                                        const std::string& text);
std::shared_ptr<platform::UILabel> createLabelWithFrame(const platform::CGRect& frame, const platform::Font& font,
                                                        const std::string& text, const platform::Color& textColor);

} // namespace Create
