/*
 * Tests the step-script language and the runner that plays it. ScriptParser turns each line into a
 * ScriptStep, or into an error that names the line. loadScript accepts only regular files up to
 * ScriptParser::kMaxBytes. playScript drives a HeadlessHost over a launched app harness.
 * ScriptedApp builds that harness with hotspots placed due north of the harness position and
 * attaches the host once the app has settled. Runner tests check the exit code (0 when every step
 * passes, 1 when a step fails, 2 when the script cannot be loaded) and the app state afterwards,
 * and expect everything a script names to be printed through escapeForTerminal.
 */
#include "shell/Script.h"
#include "platform/uikit/UIApplication.h"
#include "platform/uikit/UIGestureRecognizer.h"
#include "platform/uikit/UIPasteboard.h"
#include "platform/uikit/UITextView.h"
#include "shell/HeadlessHost.h"
#include "shell/ScriptRunner.h"
#include "shell/ShellApplication.h"
#include "shell/TerminalText.h"
#include "tests/app/AppHarness.h"
#include "tests/shell/ScriptFile.h"
#include "tests/support/Fifo.h"

#include <GeographicLib/Geodesic.hpp>
#include <gtest/gtest.h>

#include <fstream>

using namespace platform;
using shell::ScriptParser;
using shell::ScriptStep;
using K = ScriptStep::Kind;

TEST(ScriptParser, ReadsEveryStepAndNamesTheLineOfABadOne)
{
    // One line and what it must give: a step of some kind, nothing for a blank or comment line, or
    // a refusal whose message contains error.
    struct Case {
        const char* line;
        std::optional<K> kind; // nothing: a blank or comment line
        const char* error = ""; // part of the message when the line is refused
    };
    // Covers every step kind, spaces and fractions in numbers, quoted text with escaped quotes and
    // a # inside, and trailing comments. Refusals include a wrong argument count, a bad number, a
    // bad quote and an unknown word. The last case checks that an unknown step name is echoed with
    // its control bytes shown as \x escapes.
    const Case cases[] = {
        {"", {}},
        {"   # a comment", {}},
        {"wait 1.5", K::Wait},
        {"wait 0  # no time at all", K::Wait},
        {"tap 160,200", K::TapPoint},
        {"tap 160, 200.5", K::TapPoint},
        {"tap \"我知道了\"", K::TapText},
        {"tap \"#1 \\\"best\\\"\"  # quotes and # inside the text", K::TapText},
        {"tap image \"wifi_icon_nav_map\"", K::TapImage},
        {"tap \"image\"", K::TapText},
        {"swipe left", K::SwipeLeft},
        {"swipe right", K::SwipeRight},
        {"swipe up", K::SwipeUp},
        {"swipe down", K::SwipeDown},
        {"scroll 200", K::Scroll},
        {"scroll -120.5", K::Scroll},
        {"type \"凌渡 wifi\"", K::Type},
        {"backspace 3", K::Backspace},
        {"background", K::Background},
        {"activate", K::Activate},
        {"shot", K::Shot},
        {"expect \"已复制WiFi密码\"", K::Expect},
        {"expect-not \"已复制WiFi密码\"", K::ExpectNot},
        {"wait", {}, "wait needs"},
        {"wait -1", {}, "wait needs"},
        {"wait 1s", {}, "wait needs"},
        {"tap 160", {}, "tap needs"},
        {"tap 1,2,3", {}, "tap needs"},
        {"tap \"open", {}, "missing closing quote"},
        {"tap \"\"", {}, "empty"},
        {"tap \"a\" b", {}, "after the closing quote"},
        {"tap image", {}, "tap image: expected a quoted text"},
        {"tap image wifi", {}, "tap image: expected a quoted text"},
        {"tap images \"a\"", {}, "tap needs"},
        {"swipe sideways", {}, "left, right, up or down"},
        {"scroll", {}, "scroll needs"},
        {"scroll 0", {}, "scroll needs"},
        {"scroll down", {}, "scroll needs"},
        {"type hello", {}, "quoted"},
        {"backspace", {}, "whole number"},
        {"backspace 1.5", {}, "whole number"},
        {"backspace 0", {}, "whole number"},
        {"shot now", {}, "no argument"},
        {"expect", {}, "quoted"},
        {"click 1,2", {}, "unknown step \"click\""},
        {"\x1b]0;owned\x07\x1b[2J 1", {}, "unknown step \"\\x1b]0;owned\\x07\\x1b[2J\""},
    };
    for (const auto& c : cases) {
        std::string error;
        auto step = ScriptParser::parseLine(c.line, 7, error);
        EXPECT_EQ(step.has_value(), c.kind.has_value()) << c.line;
        if (step) {
            EXPECT_EQ(step->kind, *c.kind) << c.line;
            EXPECT_EQ(step->line, 7);
        }
        // An empty expected message means the line must be accepted, or skipped, with error left
        // empty.
        if (*c.error)
            EXPECT_NE(error.find(c.error), std::string::npos) << c.line << " -> " << error;
        else
            EXPECT_EQ(error, "") << c.line;
    }

    // Spot checks of parsed fields. Escaped quotes inside the text are unescaped, and the comment
    // after the closing quote is dropped.
    std::string error;
    auto tap = ScriptParser::parseLine("tap 160, 200.5", 1, error);
    EXPECT_EQ(tap->x, 160);
    EXPECT_EQ(tap->y, 200.5);
    EXPECT_EQ(ScriptParser::parseLine("tap \"#1 \\\"best\\\"\" # x", 1, error)->text, "#1 \"best\"");
    EXPECT_EQ(ScriptParser::parseLine("backspace 3", 1, error)->count, 3);
    // Extra spaces between image and the opening quote are accepted.
    EXPECT_EQ(ScriptParser::parseLine("tap image  \"icon_lp\"", 1, error)->text, "icon_lp");
    EXPECT_EQ(ScriptParser::parseLine("wait 1.5", 1, error)->seconds, 1.5);
    EXPECT_EQ(ScriptParser::parseLine("scroll -120.5", 1, error)->points, -120.5);

    auto script = ScriptParser::parse("# demo\r\nwait 1\r\n\r\nshot\r\n");
    ASSERT_FALSE(script.error);
    ASSERT_EQ(script.steps.size(), 2u);
    EXPECT_EQ(script.steps[1].kind, K::Shot);
    EXPECT_EQ(script.steps[1].line, 4);

    auto bad = ScriptParser::parse("wait 1\nshot\njump\nshot\n");
    ASSERT_TRUE(bad.error);
    EXPECT_EQ(bad.error->line, 3);
    EXPECT_TRUE(bad.steps.empty()); // nothing of a bad script is played
}

namespace {

// Places a fixture hotspot metres due north of the harness position. It solves the direct geodesic
// problem on the WGS84 ellipsoid with azimuth 0, so the hotspot's distance from the harness is
// exactly metres.
server::Hotspot hotspotNorth(const std::string& mac, const std::string& ssid, double metres, const std::string& pwd)
{
    double lat, lng;
    GeographicLib::Geodesic::WGS84().Direct(app_testing::Harness::kLat, app_testing::Harness::kLng, 0, metres, lat,
                                            lng);
    return testing_support::ServiceFixture::hotspot(mac, ssid, pwd, lat, lng);
}

// Launches the app harness, records whether it settled, then attaches a HeadlessHost to the
// delegate's window. The host writes shots and dumps under dataDir()/out. The host is created only
// after launch because it takes the delegate's window.
struct ScriptedApp {
    explicit ScriptedApp(testing_support::ServiceFixture::Options o = options())
        : h(std::move(o))
    {
        h.launch();
        // Each test asserts settled before playing, so a harness that never settles fails there
        // and not in some script step.
        settled = h.settle();
        host = std::make_unique<shell::HeadlessHost>(h.delegate->window(), h.t.dataDir() / "out");
    }
    // Default fixture: two hotspots 20 m and 60 m north, each with its own password, so CafeNet
    // lies nearer than Library.
    static testing_support::ServiceFixture::Options options()
    {
        testing_support::ServiceFixture::Options o;
        o.hotspots = {hotspotNorth("00:00:00:00:00:01", "CafeNet", 20, "latte-2014"),
                      hotspotNorth("00:00:00:00:00:02", "Library", 60, "quiet-pls")};
        return o;
    }
    // Plays `text` as a script file would be played; the exit code and stderr.
    int play(const std::string& text, std::string& err)
    {
        return shell_testing::playScriptFile(*host, h.t.dataDir(), text, err);
    }
    // Declared before host, so it is destroyed after host, which holds this harness's window.
    app_testing::Harness h;
    bool settled = false;
    std::unique_ptr<shell::HeadlessHost> host;
};

} // namespace

TEST(ScriptRunner, TapsARowByItsTextAndDismissesTheCopiedPasswordAlert)
{
    ScriptedApp a;
    ASSERT_TRUE(a.settled);
    std::string err;
    // The script taps the CafeNet row, expects the copied-password alert with the network named in
    // its message, takes a shot while the alert is up, taps the alert's button, and checks that
    // the alert is gone and the list still shows Library.
    EXPECT_EQ(a.play("# copy the nearest network's password\n"
                     "expect-not \"已复制WiFi密码\"\n"
                     "tap \"CafeNet\"\n"
                     "expect \"已复制WiFi密码\"\n"
                     "expect \"选择“CafeNet”后粘贴\"   # part of the message is enough\n"
                     "shot\n"
                     "wait 0.5\n"
                     "tap \"我知道了\"\n"
                     "wait 0.5\n"
                     "expect-not \"已复制WiFi密码\"\n"
                     "expect \"Library\"\n"
                     "shot\n",
                     err),
              0)
        << err;
    // Tapping the row copied CafeNet's password to the general pasteboard.
    EXPECT_EQ(UIPasteboard::generalPasteboard().string(), "latte-2014");
    EXPECT_TRUE(UIApplication::sharedApplication().visibleAlerts().empty());
    // Shots are numbered in the order they are taken, so the second shot step writes shot-2.png.
    // The first dump, taken while the alert showed, must contain its title.
    EXPECT_TRUE(std::filesystem::exists(a.h.t.dataDir() / "out" / "shot-2.png"));
    std::ifstream first(a.h.t.dataDir() / "out" / "shot-1.txt");
    std::string dump((std::istreambuf_iterator<char>(first)), {});
    EXPECT_NE(dump.find("已复制WiFi密码"), std::string::npos);
}

TEST(ScriptRunner, AStepThatCannotBeDoneStopsTheRunNamingItsLine)
{
    ScriptedApp a;
    ASSERT_TRUE(a.settled);
    std::string err;
    struct Case {
        std::string script;
        std::string message;
    };
    const Case cases[] = {
        {"expect \"CafeNet\"\n\nexpect \"提交成功\"\ntap \"CafeNet\"\n",
         "steps.txt:3: expected \"提交成功\" on screen, but no visible view shows it"},
        {"expect-not \"CafeNet\"\n", "steps.txt:1: expected no \"CafeNet\" on screen"},
        {"tap \"确定\"\n", "steps.txt:1: no visible view shows \"确定\" to tap"},
        {"tap image \"no_such_image\"\n", "steps.txt:1: no visible view shows the image \"no_such_image\" to tap"},
        {"type \"abc\"\n", "steps.txt:1: type: no view has the keyboard focus"},
        {"tap 400,10\n", "steps.txt:1: tap 400,10 is outside the screen"},
    };
    for (const auto& c : cases) {
        // err is overwritten by every play, so each message is checked against its own run only.
        EXPECT_EQ(a.play(c.script, err), 1) << c.script;
        EXPECT_NE(err.find(c.message), std::string::npos) << err;
    }
    // The failed expect stopped the first script before its tap.
    EXPECT_TRUE(UIApplication::sharedApplication().visibleAlerts().empty());
    EXPECT_EQ(a.play("wait 1\nswipe sideways\n", err), 2);
    EXPECT_NE(err.find("steps.txt:2: swipe needs left, right, up or down"), std::string::npos) << err;
    // What the script names is printed escaped, never as terminal controls.
    EXPECT_EQ(a.play("tap \"\x1b[2J\xc2\x9b\"\n", err), 1);
    EXPECT_NE(err.find("no visible view shows \"\\x1b[2J\\xc2\\x9b\" to tap"), std::string::npos) << err;
}

TEST(ScriptRunner, SwipesTypesIntoTheFirstResponderAndMovesTheApplicationInAndOut)
{
    ScriptedApp a;
    ASSERT_TRUE(a.settled);
    // A text view across y 300 to 400, so the scripted tap at 160,350 lands on it and the type
    // step that follows has a focused view.
    auto text = std::make_shared<UITextView>(CGRectMake(0, 300, 320, 100));
    a.h.delegate->window()->addSubview(text);
    std::vector<std::string> seen;
    int key;
    // Keeps only notification names beginning with UIApplication, the lifecycle ones that
    // background and activate produce.
    NSNotificationCenter::defaultCenter().addObserver(&key, "", [&](const NSNotification& n) {
        if (n.name.rfind("UIApplication", 0) == 0)
            seen.push_back(n.name);
    });
    // Swipes travel across the screen through the gesture recognisers.
    int right = 0, left = 0;
    // One swipe recogniser per direction on the window, each counting its own firings, so the
    // counts show which way each scripted swipe travelled.
    for (auto [direction, count] : {std::pair{UISwipeGestureRecognizerDirectionRight, &right},
                                    std::pair{UISwipeGestureRecognizerDirectionLeft, &left}}) {
        auto swipe = std::make_shared<UISwipeGestureRecognizer>();
        swipe->setDirection(direction);
        swipe->addAction([count](UIGestureRecognizer&) { ++*count; });
        a.h.delegate->window()->addGestureRecognizer(swipe);
    }
    std::string err;
    EXPECT_EQ(a.play("swipe right\nswipe left\nswipe left\n", err), 0) << err;
    EXPECT_EQ(right, 1);
    EXPECT_EQ(left, 2);
    // backspace 2 removes the last two characters of the typed text, leaving the value that the
    // expect step and text() check.
    EXPECT_EQ(a.play("tap 160,350\ntype \"凌渡wifi\"\nbackspace 2\nexpect \"凌渡wi\"\nbackground\nactivate\n", err), 0)
        << err;
    // The observer captures locals by reference, so it is removed before they go out of scope.
    NSNotificationCenter::defaultCenter().removeObserver(&key);
    EXPECT_EQ(text->text(), "凌渡wi");
    // background then activate must post resign-active, enter-background, enter-foreground and
    // become-active, in that order.
    EXPECT_EQ(seen,
              (std::vector<std::string>{
                  UIApplicationWillResignActiveNotification, UIApplicationDidEnterBackgroundNotification,
                  UIApplicationWillEnterForegroundNotification, UIApplicationDidBecomeActiveNotification}));
}

TEST(TerminalText, ControlsAndBytesThatAreNotUtf8AreEscapedTheRestKept)
{
    // Printable ASCII and valid multi-byte UTF-8 pass through unchanged. C0 controls, DEL, the
    // two-byte C1 control, and invalid, truncated, overlong or surrogate sequences become one \xNN
    // per byte. A literal backslash-x text is kept as is, which is why escaping the result again
    // changes nothing.
    const std::pair<std::string, std::string> cases[] = {
        {"tap \"确定\" 凌渡", "tap \"确定\" 凌渡"},
        {"\x1b[31mred\x1b[0m", "\\x1b[31mred\\x1b[0m"},
        {"bell\a tab\t cr\r nl\n del\x7f", "bell\\x07 tab\\x09 cr\\x0d nl\\x0a del\\x7f"},
        {"C1 CSI \xc2\x9b"
         "2J",
         "C1 CSI \\xc2\\x9b2J"},
        {"bad \xff\xfe, cut \xe5\x87", "bad \\xff\\xfe, cut \\xe5\\x87"},
        {"overlong \xc0\xaf, surrogate \xed\xa0\x80", "overlong \\xc0\\xaf, surrogate \\xed\\xa0\\x80"},
        {"a \\x1b stays", "a \\x1b stays"},
    };
    for (const auto& [raw, shown] : cases) {
        EXPECT_EQ(shell::escapeForTerminal(raw), shown);
        EXPECT_EQ(shell::escapeForTerminal(shown), shown) << "escaping twice changes nothing more";
    }
}

TEST(ScriptFile, OnlyARegularFileWithinTheCapIsPlayed)
{
    testing_support::TempDir dir;
    const auto folder = dir.path() / "folder", fifo = dir.path() / "fifo", big = dir.path() / "big.txt",
               full = dir.path() / "full.txt";
    // A directory and a named pipe, both to be refused as not regular files.
    std::filesystem::create_directory(folder);
    testing_support::makeFifo(fifo);
    // Comments only: a script of exactly the cap is read; one byte more is refused.
    std::ofstream(full) << "#" << std::string(ScriptParser::kMaxBytes - 2, 'x') << "\n";
    std::ofstream(big) << "#" << std::string(ScriptParser::kMaxBytes - 1, 'x') << "\n";
    struct Case {
        std::filesystem::path file;
        const char* why; // nothing: read
    };
    // /dev/zero is a device file and is refused like the pipe; a missing path gets its own reason.
    const Case cases[] = {
        {full, nullptr},
        {big, "larger than 1024 KiB"},
        {folder, "not a regular file"},
        {fifo, "not a regular file"},
        {"/dev/zero", "not a regular file"},
        {dir.path() / "none.txt", "no such file"},
    };
    for (const auto& c : cases) {
        std::vector<ScriptStep> steps;
        std::optional<std::string> error;
        ASSERT_TRUE(testing_support::endsWithoutAWriter(fifo, [&] { error = shell::loadScript(c.file, steps); }))
            << c.file;
        // An error must appear exactly when a reason is expected, and the message must carry the
        // path and that reason.
        EXPECT_EQ(error.has_value(), c.why != nullptr) << c.file;
        if (c.why) {
            EXPECT_NE(error->find("cannot read the script " + c.file.string() + ": " + c.why), std::string::npos)
                << *error;
        }
    }
    // Refused before the application starts, with the exit code of a script that cannot be read.
    for (const auto& file : {folder, fifo}) {
        testing::internal::CaptureStderr();
        int code = -1;
        ASSERT_TRUE(testing_support::endsWithoutAWriter(fifo, [&] {
            code = shell::runApplication({"--script", file.string(), "--out", dir.path().string()});
        }));
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(code, 2) << file;
        EXPECT_NE(err.find("not a regular file"), std::string::npos) << err;
    }
}

TEST(ScriptRunner, SwipesUpAndDownAndScrollsReachRowsBelowTheFold)
{
    // Twenty hotspots, 10 m apart: the list runs well past the screen's foot.
    testing_support::ServiceFixture::Options o;
    // Names are zero-padded to two digits, and hotspot i sits 10*i m north; for example i = 7
    // gives Net07 at 70 m with address ending 07, so every address differs.
    for (int i = 1; i <= 20; ++i) {
        const std::string two = (i < 10 ? "0" : "") + std::to_string(i), name = "Net" + two;
        o.hotspots.push_back(hotspotNorth("00:00:00:00:01:" + two, name, 10.0 * i, "pw-" + name));
    }
    ScriptedApp a(std::move(o));
    ASSERT_TRUE(a.settled);
    std::string err;
    // Net20 is off-screen at first, so the tap fails with 1 and names the text that no visible
    // view shows.
    EXPECT_EQ(a.play("expect \"Net01\"\n"
                     "expect-not \"Net20\"\n"
                     "tap \"Net20\"\n",
                     err),
              1);
    EXPECT_NE(err.find("no visible view shows \"Net20\""), std::string::npos) << err;
    // Four upward swipes bring Net20 into view and push Net01 out. Four downward swipes and the
    // wait return to the top. Scrolling 5000 points either way reaches the bottom, then the top
    // again.
    EXPECT_EQ(a.play("swipe up\nswipe up\nswipe up\nswipe up\n"
                     "expect \"Net20\"\n"
                     "expect-not \"Net01\"\n"
                     "tap \"Net20\"\n"
                     "expect \"选择“Net20”后粘贴\"\n"
                     "tap \"我知道了\"\n"
                     "swipe down\nswipe down\nswipe down\nswipe down\n"
                     "wait 2\n" // a pull past the top refreshes the list
                     "expect \"Net01\"\n"
                     "expect-not \"Net20\"\n"
                     "scroll 5000\n"
                     "expect \"Net20\"\n"
                     "scroll -5000\n"
                     "expect \"Net01\"\n",
                     err),
              0)
        << err;
    // The last row tapped was Net20, so its password is on the pasteboard.
    EXPECT_EQ(UIPasteboard::generalPasteboard().string(), "pw-Net20");
}
