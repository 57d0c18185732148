/*
 * Implements an editable view over a UTF-8 string. Its positions and ranges count characters and
 * are turned into byte offsets only when the string is sliced or laid out. Every committed edit
 * goes through replaceRange, which clamps the range, asks the delegate, splices the bytes,
 * collapses the selection after the new text and reports the change. Input-method composition goes
 * through compose instead and only changes m_marked. caretMoved must follow any change of text,
 * selection or composition, because it rebuilds the shown text and the caret rectangle that
 * drawRect and textInputRect read. Focus changes post keyboard notifications and drop any open
 * composition.
 */
#include "platform/uikit/UITextView.h"

#include "platform/foundation/Environment.h"
#include "platform/foundation/NSNotificationCenter.h"
#include "platform/graphics/Canvas.h"
#include "platform/uikit/UIApplication.h"
#include "platform/uikit/UIPasteboard.h"
#include "platform/uikit/UIScreen.h"

#include <algorithm>

namespace platform {

namespace {
// Gap inside the insets on each side of the text; textWidth subtracts it twice.
const double kPadding = 5;

// Byte offset of the character at `index` (or the end).
std::size_t byteOffset(const std::string& s, std::size_t index)
{
    std::size_t i = 0, count = 0;
    while (i < s.size() && count < index) {
        ++i;
        // Continuation bytes (10xxxxxx) are skipped, so each outer step passes one whole
        // character. Example: for "aé" (bytes 61 C3 A9), index 2 gives 3, and an index past the
        // count stops at s.size().
        while (i < s.size() && (static_cast<unsigned char>(s[i]) & 0xC0) == 0x80)
            ++i;
        ++count;
    }
    return i;
}

std::size_t characterCount(const std::string& s)
{
    // Counts every byte that is not a continuation byte, that is one per character; "aé" gives 2.
    return std::size_t(
        std::count_if(s.begin(), s.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

void postKeyboard(const std::string& name, const UITextView* sender)
{
    CGRect screen = UIScreen::mainScreen().bounds();
    double height = env().profile.keyboardHeight;
    nlohmann::json info;
    // The keyboard frame is the bottom strip of the screen at the profile's height. Example: a
    // 568-point-high screen with a 216-point keyboard gives {0, 352, width, 216}.
    info[UIKeyboardFrameEndUserInfoKey] = {0, screen.height() - height, screen.width(), height};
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
    // Puts the caret at the end and drops any composition without consulting the delegate or
    // calling textViewDidChange.
    m_selection = {length(), 0};
    m_anchor = m_selection.location;
    m_marked.clear();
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
    // The location is clamped first so that n - location cannot underflow. Example: with 5
    // characters, {7, 3} becomes {5, 0} and {3, 9} becomes {3, 2}.
    r.location = std::min(r.location, n);
    r.length = std::min(r.length, n - r.location);
    m_selection = r;
    // The anchor returns to the left end; moveCaret restores its own anchor after calling this.
    m_anchor = r.location;
    caretMoved();
}

void UITextView::caretMoved()
{
    if (m_marked.empty()) {
        // Without a composition shownText returns m_text itself, so the spliced copy is not
        // needed.
        m_shown.clear();
    } else {
        std::size_t b0 = byteOffset(m_text, m_selection.location),
                    b1 = byteOffset(m_text, m_selection.location + m_selection.length);
        // Example: text "abcd", selection {1, 2} and composition "xy" show as "axyd".
        m_shown = m_text.substr(0, b0) + m_marked + m_text.substr(b1);
    }
    // While composing, the caret stands at the composition's end.
    m_caret = caretRectForPosition(m_marked.empty() ? m_selection.location + m_selection.length
                                                    : m_selection.location + characterCount(m_marked));
    setNeedsDisplay();
}

// Example: a 320-point-wide view with zero side insets leaves 310 points for text.
double UITextView::textWidth() const { return bounds().width() - m_inset.left - m_inset.right - 2 * kPadding; }

CGPoint UITextView::textOrigin() const { return {m_inset.left + kPadding, m_inset.top}; }

const TextLines& UITextView::lines() const
{
    // m_lines is mutable so this const accessor can refresh it with the current shown text, style
    // and width on every call.
    m_lines.update(shownText(), m_style, textWidth());
    return m_lines;
}

CGRect UITextView::caretRectForPosition(std::size_t position)
{
    CGPoint origin = textOrigin();
    // The position indexes the shown text, composition included, so it is converted against
    // shownText and not m_text.
    return lines().caretRect(byteOffset(shownText(), position)).offsetBy(origin.x, origin.y);
}

bool UITextView::becomeFirstResponder()
{
    // A view that is not editable, or is already focused, reports its current focus; a second call
    // therefore returns true without posting anything again.
    if (!m_editable || isFirstResponder())
        return isFirstResponder();
    auto d = textDelegate();
    if (d && !d->textViewShouldBeginEditing(*this))
        return false;
    // The delegate can veto before the responder change, and the keyboard notification and
    // didBegin follow only a successful change.
    if (!UIView::becomeFirstResponder())
        return false;
    postKeyboard(UIKeyboardWillShowNotification, this);
    if (d)
        d->textViewDidBeginEditing(*this);
    // Recomputes the caret so that the newly focused view draws it in the right place.
    caretMoved();
    return true;
}

bool UITextView::resignFirstResponder()
{
    // An unfocused view returns true without notifications or delegate calls.
    if (!isFirstResponder())
        return true;
    UIView::resignFirstResponder();
    // compose is forced, so the composition is removed even if the delegate refuses, and it is
    // never committed into the text.
    if (!m_marked.empty())
        compose("", true); // an unfinished composition goes with the focus
    postKeyboard(UIKeyboardWillHideNotification, this);
    if (auto d = textDelegate())
        d->textViewDidEndEditing(*this);
    setNeedsDisplay();
    return true;
}

bool UITextView::replaceRange(NSRange range, const std::string& text)
{
    std::size_t n = length();
    // Same clamping as setSelectedRange, so the delegate always sees a range inside the text.
    range.location = std::min(range.location, n);
    range.length = std::min(range.length, n - range.location);
    // Keeps the view alive if a delegate callback drops its last owner; shared_from_this requires
    // the view to be owned by a shared_ptr.
    auto keep = shared_from_this();
    // A refusal leaves the text and selection untouched and returns false.
    if (auto d = textDelegate(); d && !d->textView(*this, range, text))
        return false;
    std::size_t b0 = byteOffset(m_text, range.location), b1 = byteOffset(m_text, range.location + range.length);
    m_text.replace(b0, b1 - b0, text);
    // Example: "abcd" with range {1, 2} replaced by "é" becomes "aéd" with the caret at {2, 0}.
    m_selection = {range.location + characterCount(text), 0};
    m_anchor = m_selection.location;
    setNeedsDisplay();
    caretMoved();
    // The delegate is fetched again because it may have gone away during the earlier callbacks.
    if (auto d = textDelegate())
        d->textViewDidChange(*this);
    return true;
}

void UITextView::insertText(const std::string& text)
{
    if (!m_editable)
        return;
    // Empty input only ends the composition, by discarding it, and inserts nothing.
    if (text.empty()) {
        if (!m_marked.empty())
            compose("", true);
        return;
    }
    // Committed text takes the place of the composition shown so far.
    const bool composing = !m_marked.empty();
    m_marked.clear();
    // On success replaceRange has already called caretMoved. After a refusal m_marked is already
    // empty, so the shown text and caret must still be rebuilt here.
    if (!replaceRange(m_selection, text) && composing)
        caretMoved();
}

void UITextView::setMarkedText(const std::string& text)
{
    // An unchanged composition is skipped, so the delegate is not asked about it twice.
    if (!m_editable || text == m_marked)
        return;
    compose(text, false);
}

bool UITextView::compose(const std::string& text, bool force)
{
    // Unlike shared_from_this, this yields an empty pointer instead of failing when the view has
    // no shared owner.
    auto keep = weak_from_this().lock();
    // Shown in place of the selection; taken back, it leaves the committed text as it is.
    const NSRange range = text.empty() ? NSRange{m_selection.location, 0} : m_selection;
    // Without force, a refusal keeps the previous composition and returns false.
    if (auto d = textDelegate(); d && !d->textView(*this, range, text) && !force)
        return false;
    m_marked = text;
    caretMoved();
    return true;
}

void UITextView::paste()
{
    if (!m_editable)
        return;
    // Nothing happens when the pasteboard has no string or an empty one; otherwise the paste is an
    // ordinary edit the delegate may refuse.
    if (auto s = UIPasteboard::generalPasteboard().string(); s && !s->empty())
        replaceRange(m_selection, *s);
}

void UITextView::copy()
{
    if (m_selection.length == 0)
        return;
    std::size_t b0 = byteOffset(m_text, m_selection.location),
                b1 = byteOffset(m_text, m_selection.location + m_selection.length);
    // Copies only committed text; a composition is never on the pasteboard.
    UIPasteboard::generalPasteboard().setString(m_text.substr(b0, b1 - b0));
}

void UITextView::cut()
{
    if (!m_editable || m_selection.length == 0)
        return;
    copy();
    // The copy happens before the delegate is asked, so a refused cut still leaves the selection
    // on the pasteboard.
    replaceRange(m_selection, "");
}

// Selects everything with the anchor at 0.
void UITextView::selectAll() { setSelectedRange({0, length()}); }

void UITextView::moveCaret(int delta, bool extend)
{
    const long n = long(length());
    // Signed arithmetic keeps a negative delta from wrapping before the clamp to [0, n].
    auto clamp = [n](long p) { return std::size_t(std::clamp(p, 0L, n)); };
    const std::size_t start = m_selection.location, end = start + m_selection.length;
    if (!extend) {
        // A non-empty selection collapses to its start or end by direction, whatever the size of
        // delta. Example: with {2, 3}, delta -1 gives 2 and delta +1 gives 5.
        std::size_t pos = m_selection.length ? (delta < 0 ? start : end) : clamp(long(start) + delta);
        setSelectedRange({pos, 0});
        return;
    }
    // The end away from the anchor moves.
    std::size_t anchor = m_anchor, head = anchor == start ? end : start;
    head = clamp(long(head) + delta);
    setSelectedRange({std::min(anchor, head), anchor > head ? anchor - head : head - anchor});
    // setSelectedRange moved the anchor to the range start; it is put back so that the next
    // extension keeps the same fixed end.
    m_anchor = anchor;
}

// The caret rectangle is converted out of this view's coordinates with no target view, for placing
// input-method UI.
CGRect UITextView::textInputRect() const { return convertRectToView(m_caret, nullptr); }

void UITextView::deleteBackward()
{
    if (!m_editable)
        return;
    NSRange r = m_selection;
    if (r.length == 0) {
        // With the caret at the start there is nothing to delete. Otherwise the one character
        // before the caret goes, or the whole selection if there is one.
        if (r.location == 0)
            return;
        r = {r.location - 1, 1};
    }
    replaceRange(r, "");
}

void UITextView::touchesEnded(const UITouch&)
{
    // Tapping an editable view focuses it.
    if (m_editable)
        becomeFirstResponder();
}

std::vector<CGRect> UITextView::rangeRects(std::size_t b0, std::size_t b1) const
{
    const double width = textWidth();
    const CGPoint origin = textOrigin();
    const double left = origin.x;
    CGRect a = lines().caretRect(b0).offsetBy(origin.x, origin.y);
    CGRect b = lines().caretRect(b1).offsetBy(origin.x, origin.y);
    // When both ends share a line, a single rectangle spans from a to b.
    if (a.minY() == b.minY())
        return {CGRectMake(a.minX(), a.minY(), b.minX() - a.minX(), a.height())};
    // First line to its end, whole lines between, the last line from its start.
    std::vector<CGRect> out{CGRectMake(a.minX(), a.minY(), left + width - a.minX(), a.height())};
    // A middle block is added only when whole lines lie between the first and the last.
    if (b.minY() > a.maxY())
        out.push_back(CGRectMake(left, a.maxY(), width, b.minY() - a.maxY()));
    out.push_back(CGRectMake(left, b.minY(), b.minX() - left, b.height()));
    return out;
}

void UITextView::drawRect(Canvas& canvas, const CGRect& rect)
{
    const Color tint = Color::colorWithRed(0, 122 / 255.0, 1);
    const bool focused = isFirstResponder();
    // The shown text equals m_text up to the selection start, so this one byte offset serves both
    // the selection and the composition.
    const std::size_t at = byteOffset(m_text, m_selection.location);
    // The selection is tinted only while focused and not composing.
    if (focused && m_marked.empty() && m_selection.length > 0)
        for (const CGRect& r : rangeRects(at, byteOffset(m_text, m_selection.location + m_selection.length)))
            canvas.fillRect(r, tint.colorWithAlphaComponent(0.25));
    // Only the lines in the area being painted are laid out and drawn.
    lines().draw(canvas.cairo(), textOrigin(), rect, m_textColor);
    // The composition is underlined until the input method commits it.
    if (!m_marked.empty())
        for (const CGRect& r : rangeRects(at, at + m_marked.size()))
            canvas.strokeLine({r.minX(), r.maxY() - 0.5}, {r.maxX(), r.maxY() - 0.5}, m_textColor, 1);
    // The caret is drawn only while the view is first responder.
    if (focused)
        canvas.fillRect(m_caret, tint);
}

} // namespace platform
