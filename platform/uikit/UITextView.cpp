#include "platform/uikit/UITextView.h"

#include "platform/foundation/NSNotificationCenter.h"
#include "platform/graphics/Canvas.h"
#include "platform/uikit/UIApplication.h"
#include "platform/uikit/UIScreen.h"

#include <algorithm>

namespace platform {

namespace {
const double kPadding = 5;

// Byte offset of the character at `index` (or the end).
std::size_t byteOffset(const std::string& s, std::size_t index)
{
    std::size_t i = 0, count = 0;
    while (i < s.size() && count < index) {
        ++i;
        while (i < s.size() && (static_cast<unsigned char>(s[i]) & 0xC0) == 0x80)
            ++i;
        ++count;
    }
    return i;
}

std::size_t characterCount(const std::string& s)
{
    return std::size_t(
        std::count_if(s.begin(), s.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

void postKeyboard(const std::string& name, const UITextView* sender)
{
    CGRect screen = UIScreen::mainScreen().bounds();
    nlohmann::json info;
    info[UIKeyboardFrameEndUserInfoKey] = {0, screen.height() - kKeyboardHeight, screen.width(), kKeyboardHeight};
    NSNotificationCenter::defaultCenter().postNotificationName(name, sender, info);
}
} // namespace

UITextView::UITextView(CGRect frame)
    : UIScrollView(frame)
{
    m_style.font = Font::systemFontOfSize(12);
    m_style.lineBreakMode = NSLineBreakMode::WordWrapping;
    m_style.numberOfLines = 0;
    setBackgroundColor(Color::whiteColor());
}

std::size_t UITextView::length() const { return characterCount(m_text); }

void UITextView::setText(const std::string& text)
{
    m_text = text;
    m_selection = {length(), 0};
    setNeedsDisplay();
    caretMoved();
}

void UITextView::setFont(const Font& font)
{
    m_style.font = font;
    setNeedsDisplay();
}
void UITextView::setTextColor(const Color& c)
{
    m_textColor = c;
    setNeedsDisplay();
}

void UITextView::setSelectedRange(NSRange r)
{
    std::size_t n = length();
    r.location = std::min(r.location, n);
    r.length = std::min(r.length, n - r.location);
    m_selection = r;
    caretMoved();
}

void UITextView::caretMoved()
{
    m_caret = caretRectForPosition(m_selection.location + m_selection.length);
    setNeedsDisplay();
}

CGRect UITextView::caretRectForPosition(std::size_t position)
{
    double width = bounds().width() - m_inset.left - m_inset.right - 2 * kPadding;
    CGRect r = TextLayout::caretRect(m_text, m_style, width, byteOffset(m_text, position));
    return r.offsetBy(m_inset.left + kPadding, m_inset.top);
}

bool UITextView::becomeFirstResponder()
{
    if (!m_editable || isFirstResponder())
        return isFirstResponder();
    auto d = textDelegate();
    if (d && !d->textViewShouldBeginEditing(*this))
        return false;
    if (!UIView::becomeFirstResponder())
        return false;
    postKeyboard(UIKeyboardWillShowNotification, this);
    if (d)
        d->textViewDidBeginEditing(*this);
    caretMoved();
    return true;
}

bool UITextView::resignFirstResponder()
{
    if (!isFirstResponder())
        return true;
    UIView::resignFirstResponder();
    postKeyboard(UIKeyboardWillHideNotification, this);
    if (auto d = textDelegate())
        d->textViewDidEndEditing(*this);
    setNeedsDisplay();
    return true;
}

bool UITextView::replaceRange(NSRange range, const std::string& text)
{
    std::size_t n = length();
    range.location = std::min(range.location, n);
    range.length = std::min(range.length, n - range.location);
    auto keep = shared_from_this();
    if (auto d = textDelegate(); d && !d->textView(*this, range, text))
        return false;
    std::size_t b0 = byteOffset(m_text, range.location), b1 = byteOffset(m_text, range.location + range.length);
    m_text.replace(b0, b1 - b0, text);
    m_selection = {range.location + characterCount(text), 0};
    setNeedsDisplay();
    caretMoved();
    if (auto d = textDelegate())
        d->textViewDidChange(*this);
    return true;
}

void UITextView::insertText(const std::string& text)
{
    if (m_editable)
        replaceRange(m_selection, text);
}

void UITextView::deleteBackward()
{
    if (!m_editable)
        return;
    NSRange r = m_selection;
    if (r.length == 0) {
        if (r.location == 0)
            return;
        r = {r.location - 1, 1};
    }
    replaceRange(r, "");
}

void UITextView::touchesEnded(const UITouch&)
{
    if (m_editable)
        becomeFirstResponder();
}

void UITextView::drawRect(Canvas& canvas, const CGRect&)
{
    double width = bounds().width() - m_inset.left - m_inset.right - 2 * kPadding;
    CGRect textRect = CGRectMake(m_inset.left + kPadding, m_inset.top, width, 1e6);
    canvas.drawText(m_text, m_style, textRect, m_textColor);
    if (isFirstResponder())
        canvas.fillRect(m_caret, Color::colorWithRed(0, 122 / 255.0, 1));
}

} // namespace platform
