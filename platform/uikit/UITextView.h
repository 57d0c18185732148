#pragma once
// Editable multi-line text with a caret. Typed text goes to the focused text view
// (the first responder); every edit is first offered to the delegate. Becoming and
// resigning first responder announce the on-screen keyboard through the keyboard
// notifications. Positions count characters.
//
// An input method's composition is shown in place of the selection, underlined, until it
// is committed; `text()` holds only committed text. Each change of the composition is
// offered to the delegate as the edit it would make (the selection replaced by the whole
// composition), so what a delegate counts includes the text being composed.
#include "platform/graphics/TextLines.h"
#include "platform/uikit/UIScrollView.h"

namespace platform {

class UITextView;

class UITextViewDelegate {
public:
    virtual ~UITextViewDelegate() = default;
    virtual bool textViewShouldBeginEditing(UITextView& textView) { return true; }
    virtual void textViewDidBeginEditing(UITextView& textView) { }
    virtual void textViewDidEndEditing(UITextView& textView) { }
    // textView:shouldChangeTextInRange:replacementText:
    virtual bool textView(UITextView& textView, NSRange range, const std::string& text) { return true; }
    virtual void textViewDidChange(UITextView& textView) { }
};

// The default device profile's keyboard height, in points (the notifications use the
// current profile's).
inline constexpr double kKeyboardHeight = 216;

class UITextView : public UIScrollView {
public:
    explicit UITextView(CGRect frame = {});

    // The committed text.
    const std::string& text() const { return m_text; }
    // What is shown: the committed text with the composition in place of the selection.
    const std::string& shownText() const { return m_marked.empty() ? m_text : m_shown; }
    virtual void setText(const std::string& text);
    Font font() const { return m_style.font; }
    virtual void setFont(const Font& font);
    Color textColor() const { return m_textColor; }
    virtual void setTextColor(const Color& c);
    NSTextAlignment textAlignment() const { return m_style.alignment; }
    void setTextAlignment(NSTextAlignment a)
    {
        m_style.alignment = a;
        setNeedsDisplay();
    }
    bool isEditable() const { return m_editable; }
    void setEditable(bool e) { m_editable = e; }
    UIEdgeInsets textContainerInset() const { return m_inset; }
    void setTextContainerInset(UIEdgeInsets i)
    {
        m_inset = i;
        setNeedsDisplay();
    }
    NSRange selectedRange() const { return m_selection; }
    void setSelectedRange(NSRange r);
    std::shared_ptr<UITextViewDelegate> textDelegate() const { return m_textDelegate.lock(); }
    void setDelegate(std::weak_ptr<UITextViewDelegate> d) { m_textDelegate = std::move(d); }
    std::size_t length() const;

    // Where the caret is drawn for a position of the text as shown (with the composition);
    // asked whenever the caret moves, the text changes or the composition changes.
    virtual CGRect caretRectForPosition(std::size_t position);

    bool canBecomeFirstResponder() const override { return m_editable; }
    bool becomeFirstResponder() override;
    bool resignFirstResponder() override;
    void insertText(const std::string& text) override;
    void deleteBackward() override;
    // Replaces a range as typing would: offered to the delegate first.
    bool replaceRange(NSRange range, const std::string& text);
    void setMarkedText(const std::string& text) override;
    bool hasMarkedText() const override { return !m_marked.empty(); }
    const std::string& markedText() const { return m_marked; }
    void paste() override;
    void copy() override;
    void cut() override;
    void selectAll() override;
    void moveCaret(int delta, bool extend) override;
    CGRect textInputRect() const override;

    void touchesEnded(const UITouch& touch) override;
    void drawRect(Canvas& canvas, const CGRect& rect) override;
    std::string className() const override { return "UITextView"; }
    std::optional<std::string> descriptionText() const override { return m_text; }

private:
    void caretMoved();
    // Offers the composition `text` to the delegate and shows it; `force` shows it even
    // when refused.
    bool compose(const std::string& text, bool force);
    // The shown text's lines, brought up to date.
    const TextLines& lines() const;
    double textWidth() const;
    CGPoint textOrigin() const;
    // Rectangles (view points) covering bytes [b0, b1) of the shown text, one per line.
    std::vector<CGRect> rangeRects(std::size_t b0, std::size_t b1) const;
    std::string m_marked;
    std::string m_shown;
    mutable TextLines m_lines;
    std::size_t m_anchor = 0; // the fixed end of a selection grown with moveCaret
    TextStyle m_style;
    std::string m_text;
    Color m_textColor = Color::blackColor();
    bool m_editable = true;
    UIEdgeInsets m_inset{8, 0, 8, 0};
    NSRange m_selection;
    std::weak_ptr<UITextViewDelegate> m_textDelegate;
    CGRect m_caret;
};

} // namespace platform
