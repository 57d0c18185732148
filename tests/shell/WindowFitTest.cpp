// The window on the desktop: the fit chosen for a display, the picture's place and the
// way back from window coordinates after a resize, the frame remembered across runs, and
// which keys are commands.
#include "shell/WindowFit.h"
#include "shell/KeyCommand.h"
#include "shell/WindowMemory.h"
#include "tests/support/TestEnvironment.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <fstream>
#include <sys/stat.h>

using namespace platform;
using shell::DisplayInfo;
using shell::KeyCommand;

namespace {
const CGSize kPhone{320, 568};
} // namespace

TEST(WindowFit, LargestScaleThatFitsWithTheTitleBarNeverAboveTheDisplaysOwn)
{
    const struct {
        const char* screen;
        DisplayInfo display;
        double pixelsPerPoint;
        CGRect frame;
    } cases[] = {
        // A common laptop: the phone at its own size, centred below a title bar.
        {"1366 x 768", {CGRectMake(0, 0, 1366, 768), 1, 1}, 1, CGRectMake(523, 116, 320, 568)},
        // A desktop panel of 40 at the top: still its own size, below the panel.
        {"1920 x 1080, panel", {CGRectMake(0, 40, 1920, 1040), 1, 1}, 1, CGRectMake(800, 292, 320, 568)},
        // A desktop that scales by 2: the same size on the desktop, drawn at twice the pixels.
        {"2560 x 1600 at 2x", {CGRectMake(0, 0, 1280, 800), 2, 2}, 2, CGRectMake(480, 132, 320, 568)},
        // Dense but not scaled by the desktop (its fonts say 2): twice the pixels each way.
        {"2560 x 1600, fonts at 2x", {CGRectMake(0, 27, 2560, 1573), 1, 2}, 2, CGRectMake(960, 261, 640, 1136)},
        // Too small for the phone: shrunk until it and the title bar fit.
        {"800 x 600, panel", {CGRectMake(0, 24, 800, 576), 1, 1}, 544.0 / 568, CGRectMake(247, 56, 306, 544)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.screen);
        auto fit = shell::fitWindow(kPhone, c.display, 32);
        EXPECT_DOUBLE_EQ(fit.pixelsPerPoint, c.pixelsPerPoint);
        EXPECT_EQ(fit.frame, c.frame) << fit.frame.description();
        // The whole window and its title bar are on the usable area.
        EXPECT_GE(fit.frame.minY() - 32, c.display.usable.minY());
        EXPECT_LE(fit.frame.maxY(), c.display.usable.maxY());
        EXPECT_LE(fit.frame.maxX(), c.display.usable.maxX());
    }
}

TEST(WindowFit, ARememberedFrameIsKeptOnTheDisplay)
{
    const DisplayInfo laptop{CGRectMake(0, 0, 1366, 768), 1, 1};
    // Where it was: as it was.
    EXPECT_EQ(shell::keepOnDisplay(CGRectMake(100, 50, 400, 700), laptop, 32), CGRectMake(100, 50, 400, 700));
    // Taller than the display (from a larger one): shortened, moved below the top.
    EXPECT_EQ(shell::keepOnDisplay(CGRectMake(100, 0, 640, 1136), laptop, 32), CGRectMake(100, 32, 640, 736));
    // On a display that is no longer there: centred.
    EXPECT_EQ(shell::keepOnDisplay(CGRectMake(3000, 200, 320, 568), laptop, 32), CGRectMake(523, 116, 320, 568));
}

TEST(WindowTransform, AResizedWindowScalesThePictureKeepingItsProportionsAndMapsEventsBack)
{
    const struct {
        const char* what;
        CGSize window, drawable;
        double pixelsPerPoint;
        int x, y, width, height;
    } cases[] = {
        {"as fitted", {320, 568}, {320, 568}, 1, 0, 0, 320, 568},
        {"wider: margins left and right", {800, 568}, {800, 568}, 1, 240, 0, 320, 568},
        {"taller and wider", {700, 1136}, {700, 1136}, 2, 30, 0, 640, 1136},
        {"shorter: margins above and below", {320, 300}, {320, 300}, 300.0 / 568, 75, 0, 169, 300},
        {"on a desktop that scales by 2", {400, 568}, {800, 1136}, 2, 80, 0, 640, 1136},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        shell::WindowTransform t(kPhone, c.window, c.drawable);
        EXPECT_DOUBLE_EQ(t.pixelsPerPoint(), c.pixelsPerPoint);
        EXPECT_EQ(t.pictureX(), c.x);
        EXPECT_EQ(t.pictureY(), c.y);
        EXPECT_EQ(t.pictureWidth(), c.width);
        EXPECT_EQ(t.pictureHeight(), c.height);
        // The screen's corners and middle, shown in the window, come back as themselves.
        for (CGPoint p : {CGPoint{0, 0}, CGPoint{160, 284}, CGPoint{319, 567}}) {
            CGRect w = t.toWindow({p, {0, 0}});
            CGPoint back = t.toPoint(w.origin);
            EXPECT_NEAR(back.x, p.x, 1e-9);
            EXPECT_NEAR(back.y, p.y, 1e-9);
        }
    }
    // A click on the margin lies outside the screen.
    shell::WindowTransform wide(kPhone, {800, 568}, {800, 568});
    EXPECT_FALSE(CGRectMake(0, 0, 320, 568).contains(wide.toPoint({100, 300})));
    EXPECT_EQ(wide.toPoint({400, 284}), (CGPoint{160, 284}));
}

TEST(WindowMemory, TheFrameComesBackFromThePrivateFileAndNothingFromABadOne)
{
    testing_support::TestEnvironment t;
    const auto dir = t.dataDir() / "data";
    shell::WindowMemory memory(dir);
    EXPECT_FALSE(memory.load());
    ASSERT_TRUE(memory.save(CGRectMake(120, 80, 400.4, 710)));
    EXPECT_EQ(memory.load(), CGRectMake(120, 80, 400, 710));
    struct stat st { };
    ASSERT_EQ(stat(memory.file().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    for (const char* bad : {"", "not json", "[1,2,3,4]", R"({"x":1,"y":2,"width":0,"height":5})",
                            R"({"x":1,"y":2,"width":"3","height":5})", R"({"x":1e300,"y":2,"width":3,"height":5})"}) {
        std::ofstream(memory.file()) << bad;
        EXPECT_FALSE(memory.load()) << bad;
    }
}

TEST(KeyCommand, TheKeysADesktopUserExpects)
{
    const struct {
        SDL_Keycode key;
        Uint16 modifiers;
        std::optional<KeyCommand> command;
    } cases[] = {
        {SDLK_ESCAPE, KMOD_NONE, KeyCommand::Back},
        {SDLK_F5, KMOD_NONE, KeyCommand::Refresh},
        {SDLK_r, KMOD_LCTRL, KeyCommand::Refresh},
        {SDLK_r, KMOD_NONE, std::nullopt},
        {SDLK_q, KMOD_RCTRL, KeyCommand::Quit},
        {SDLK_w, KMOD_LCTRL, KeyCommand::Quit},
        {SDLK_q, KMOD_NONE, std::nullopt},
        {SDLK_PAGEUP, KMOD_NONE, KeyCommand::PageUp},
        {SDLK_PAGEDOWN, KMOD_NONE, KeyCommand::PageDown},
        {SDLK_UP, KMOD_NONE, KeyCommand::Up},
        {SDLK_LEFT, KMOD_NONE, KeyCommand::Left},
        {SDLK_EQUALS, KMOD_LSHIFT, KeyCommand::ZoomIn},
        {SDLK_KP_PLUS, KMOD_NONE, KeyCommand::ZoomIn},
        {SDLK_MINUS, KMOD_NONE, KeyCommand::ZoomOut},
        {SDLK_F4, KMOD_LALT, std::nullopt},
        {SDLK_a, KMOD_NONE, std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(shell::keyCommandFor(c.key, c.modifiers), c.command) << SDL_GetKeyName(c.key);
    EXPECT_EQ(shell::keyCommandNamed("Ctrl+R"), KeyCommand::Refresh);
    EXPECT_EQ(shell::keyCommandNamed("pagedown"), KeyCommand::PageDown);
    EXPECT_FALSE(shell::keyCommandNamed("hyper"));
}
