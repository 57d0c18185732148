#pragma once
// A text view showing a placeholder while it is empty: a second, non-interactive text
// view over the whole bounds with a clear background. Whether the placeholder shows is
// decided each time the caret is placed, which happens on every edit, caret move and
// change of an input method's composition.
#include "platform/uikit/UITextView.h"

#include <memory>
#include <string>

class MyPlaceholderTextView : public platform::UITextView {
public:
    static std::shared_ptr<MyPlaceholderTextView> initWithFrame(platform::CGRect frame);
    explicit MyPlaceholderTextView(platform::CGRect frame);

    void setPlaceholderText(const std::string& text);
    void setPlaceholderColor(const platform::Color& color);
    void setFont(const platform::Font& font) override;
    platform::CGRect caretRectForPosition(std::size_t position) override;

    std::shared_ptr<platform::UITextView> placeholderView() const { return m_placeholderView; }
    void layoutSubviews() override;
    std::string className() const override { return "MyPlaceholderTextView"; }

private:
    std::shared_ptr<platform::UITextView> m_placeholderView;
};
