// Lines kept across edits: after every edit they are the lines of laying the whole text
// out afresh, yet an edit lays out only a few of them.
#include "platform/graphics/TextLines.h"
#include "tests/support/TestEnvironment.h"

#include <gtest/gtest.h>

using namespace platform;

namespace {

// A 15-point system font style; expectSameLines always lays out afresh with the default left
// alignment.
TextStyle style(NSTextAlignment alignment = NSTextAlignment::Left)
{
    TextStyle s;
    s.font = Font::systemFontOfSize(15);
    s.alignment = alignment;
    return s;
}

// Mixed Chinese and Latin words, a long unbroken word, blank lines and CR LF.
std::string longText()
{
    std::string text;
    for (int i = 0; i < 12; ++i) {
        text += "凌渡WiFi让更多的人可以免费上网，便于人们释放和获取信息。 ";
        text += "the quick brown fox jumps over the lazy dog " + std::to_string(i) + " ";
        // Blank lines follow i = 1, 5 and 9, splitting the text into paragraphs.
        if (i % 4 == 1)
            text += "\n\n";
        // The address has no break point, so at width 270 it must be broken inside the word.
        if (i == 6)
            text += "https://example.org/a/very/long/address/without/any/break/at/all/in/it ";
        if (i == 9)
            text += "\r\n";
    }
    return text;
}

void expectSameLines(const TextLines& kept, const std::string& what)
{
    // Lays out kept.text() from scratch at the same width and compares the start, length and top
    // of every line, which is what an incremental update has to match.
    TextLines fresh;
    fresh.update(kept.text(), style(), 270);
    ASSERT_EQ(kept.lines().size(), fresh.lines().size()) << what;
    for (std::size_t i = 0; i < fresh.lines().size(); ++i) {
        const auto &a = kept.lines()[i], &b = fresh.lines()[i];
        EXPECT_EQ(a.start, b.start) << what << ", line " << i;
        EXPECT_EQ(a.length, b.length) << what << ", line " << i;
        EXPECT_DOUBLE_EQ(a.top, b.top) << what << ", line " << i;
    }
}

} // namespace

TEST(TextLines, EditsGiveTheLinesOfAFreshLayoutAndLayOutOnlyAFew)
{
    testing_support::TestEnvironment t;
    const std::string base = longText();
    TextLines lines;
    lines.update(base, style(), 270);
    // Over 40 lines, so an edit that lays out fewer than 15 is a real saving.
    ASSERT_GT(lines.lines().size(), 40u);
    expectSameLines(lines, "the whole text");

    struct Edit {
        const char* what;
        std::size_t at; // byte
        std::size_t remove;
        std::string insert;
        bool few = true; // lays out only the lines around it
    };
    // mid is the first "fox jumps" past the halfway byte, which keeps these edits well away from
    // both ends.
    const std::size_t mid = base.find("fox jumps", base.size() / 2);
    const std::size_t url = base.find("https://");
    const std::size_t blank = base.find("\n\n");
    const std::size_t crlf = base.find("\r\n");
    // mid + 1 falls inside "fox", and crlf + 1 puts a letter between CR and LF; the edits marked
    // false change how much of the text wraps, so they may lay out many lines.
    const Edit edits[] = {
        {"typing at the end", base.size(), 0, "好"},
        {"typing in the middle", mid, 0, "x"},
        {"a space splitting a word", mid + 1, 0, " "},
        {"deleting a line's first word", mid, 4, ""},
        {"shortening the long word", url + 20, 30, ""},
        {"a new paragraph", mid, 0, "\n"},
        {"joining paragraphs", blank, 2, "", false}, // the joined paragraph wraps anew
        {"splitting a CR LF", crlf + 1, 0, "z"},
        {"typing at the start", 0, 0, "啊"},
        {"pasting a long text", mid, 0, longText(), false},
        {"deleting almost everything", 3, base.size() - 6, "", false},
        {"emptying", 0, base.size(), "", false},
    };
    for (const auto& e : edits) {
        // Every edit starts again from base, and the update back to base is itself an edit that
        // gets checked.
        std::string text = base;
        lines.update(text, style(), 270);
        expectSameLines(lines, std::string("undoing before ") + e.what);
        text.replace(e.at, e.remove, e.insert);
        lines.update(text, style(), 270);
        expectSameLines(lines, e.what);
        if (e.few) {
            // linesLaidOutLastTime counts only the most recent update, so this measures the edit
            // alone.
            EXPECT_LT(lines.linesLaidOutLastTime(), 15u) << e.what << ": only the lines around the edit";
        }
    }
    // The last edit empties the text, and an empty text still has one line with a height.
    EXPECT_EQ(lines.lines().size(), 1u) << "an empty text has one empty line";
    EXPECT_GT(lines.height(), 10);
}

TEST(TextLines, CaretsSitOnTheirLines)
{
    testing_support::TestEnvironment t;
    const std::string text = "凌渡WiFi\nsecond line\n";
    TextLines lines;
    lines.update(text, style(), 270);
    ASSERT_EQ(lines.lines().size(), 3u);
    // Every line uses the same font and height, so the second and third lines begin at h and 2h.
    const double h = lines.lines()[0].height;
    EXPECT_EQ(lines.caretRect(0).origin, (CGPoint{0, 0}));
    // The caret at the newline's byte sits at the end of the first line, past its text.
    EXPECT_GT(lines.caretRect(text.find('\n')).minX(), 40) << "at the end of the first line";
    EXPECT_DOUBLE_EQ(lines.caretRect(text.find('s')).minY(), h);
    // The trailing newline makes an empty third line, and the caret at the very end sits there.
    EXPECT_EQ(lines.caretRect(text.size()).origin, (CGPoint{0, 2 * h})) << "on the empty last line";

    // Centred text: a short line's caret starts away from the left edge.
    lines.update("ab", style(NSTextAlignment::Center), 270);
    // Centred in 270 points, the line starts half the leftover width in from the left.
    EXPECT_NEAR(lines.caretRect(0).minX(), (270 - TextLayout::measure("ab", style(), {1e6, 1e6}).width) / 2, 0.5);
}
