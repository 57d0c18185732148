/*
 * Tests the shell's command line and the two hosts that show the app. parseOptions fills
 * ShellOptions from the arguments and from a variable lookup, and a flag takes precedence over its
 * LINGDU_* variable. assembleEnvironment turns those options into an Environment with profile,
 * configuration, position source, radio and user defaults; it refuses named files it cannot use,
 * and when the settings file is a pipe it moves it aside instead. HeadlessHost runs for a set time
 * with timed taps and shots, writing PNGs and dumps of the visible views. WindowHost, under SDL's
 * dummy video driver, turns mouse, wheel, key, text-input, focus and finger events into touches,
 * scrolling, text editing, pasteboard use and lifecycle notifications.
 */
#include "lingdu/SourcePaths.h"
#include "platform/foundation/NSNotificationCenter.h"
#include "platform/foundation/NSUserDefaults.h"
#include "platform/positioning/PositionSource.h"
#include "platform/uikit/UIAlertView.h"
#include "platform/uikit/UIApplication.h"
#include "platform/uikit/UINavigationController.h"
#include "platform/uikit/UIPasteboard.h"
#include "platform/uikit/UIPinchGestureRecognizer.h"
#include "platform/uikit/UITextView.h"
#include "platform/wifi/SimulatedWiFiBackend.h"
#include "shell/DemoScreen.h"
#include "shell/HeadlessHost.h"
#include "shell/LaunchEnvironment.h"
#include "shell/ShellApplication.h"
#include "shell/ShellOptions.h"
#include "shell/WindowHost.h"
#include "tests/support/Fifo.h"
#include "tests/support/TestEnvironment.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <map>
#include <sstream>

using namespace platform;

namespace {

// The arguments after the program name, with no LINGDU_* variable set unless given.
std::optional<std::string> parse(std::vector<std::string> args, shell::ShellOptions& o,
                                 std::map<std::string, std::string> variables = {})
{
    // Variables come only from the map, so each case sets exactly the LINGDU_* values it lists; a
    // name not in the map gives nullopt.
    return shell::parseOptions(args, o, [&](const std::string& name) -> std::optional<std::string> {
        auto it = variables.find(name);
        return it == variables.end() ? std::nullopt : std::optional<std::string>(it->second);
    });
}

// A factory that makes a fresh DemoAppDelegate on each call, for shell::launch.
shell::MakeDelegate demo()
{
    return [] { return std::make_shared<shell::DemoAppDelegate>(); };
}

// The whole file as a string; a file that cannot be opened gives an empty string.
std::string readFile(const std::filesystem::path& p)
{
    std::ifstream in(p);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

} // namespace

TEST(ShellOptions, OneTableSetsHostProfileConfigurationAndTheWorldAround)
{
    testing_support::TempDir dir;
    shell::ShellOptions o;
    // Mixes the spaced and = forms. parse returns nullopt on success, so ASSERT_FALSE means no
    // error was reported.
    ASSERT_FALSE(parse({"--headless",
                        "--out",
                        "/tmp/x",
                        "--shot-at",
                        "0,1.5",
                        "--tap",
                        "160,200@0.4",
                        "--scale=3",
                        "--system-version",
                        "6.1",
                        "--service-url",
                        "http://127.0.0.1:9/intf.php",
                        "--jailbroken",
                        "1",
                        "--position",
                        "39.9042,116.4074",
                        "--location",
                        "denied",
                        "--data-dir",
                        dir.path().string()},
                       o));
    EXPECT_TRUE(o.headless);
    EXPECT_EQ(o.outDir, "/tmp/x");
    EXPECT_EQ(o.shotTimes, (std::vector<double>{0, 1.5}));
    ASSERT_EQ(o.taps.size(), 1u);
    EXPECT_EQ(o.taps[0].x, 160);
    EXPECT_EQ(o.taps[0].at, 0.4);
    shell::ShellOptions scripted; // a script run is headless
    ASSERT_FALSE(parse({"--script", "steps.txt", "--keyboard-height", "253"}, scripted));
    EXPECT_TRUE(scripted.headless);
    EXPECT_EQ(scripted.script, "steps.txt");

    std::string error;
    // Assembly returns null with the reason in error; on success it carries the parsed profile,
    // configuration and location state.
    auto e = shell::assembleEnvironment(o, error);
    ASSERT_TRUE(e) << error;
    EXPECT_EQ(e->dataDir, dir.path());
    EXPECT_EQ(e->profile.scale, 3);
    EXPECT_EQ(e->profile.systemVersion, "6.1");
    EXPECT_TRUE(e->profile.jailbroken);
    // o set no --keyboard-height, so its profile keeps 216; the 253 above was given only to
    // scripted.
    EXPECT_EQ(e->profile.keyboardHeight, 216);
    // --jailbroken 1 makes the environment's fileExists report this application path as present.
    EXPECT_TRUE(e->fileExists("/Applications/Cydia.app"));
    EXPECT_EQ(e->config.serviceURL, "http://127.0.0.1:9/intf.php");
    EXPECT_EQ(e->config.mapKey, "0a1b2c3d4e5f60718293a4b5c6d7e8f9"); // untouched defaults stay
    ASSERT_TRUE(e->positionSource);
    EXPECT_EQ(e->positionSource->authorizationStatus(), kCLAuthorizationStatusDenied);
    EXPECT_TRUE(e->wifi) << "the demo radio by default";

    shell::ShellOptions missingFiles;
    // Parsing does not open the file; the missing fixes file is found only when the environment is
    // assembled.
    ASSERT_FALSE(parse({"--fixes", (dir.path() / "none.txt").string()}, missingFiles));
    EXPECT_FALSE(shell::assembleEnvironment(missingFiles, error));
    EXPECT_NE(error.find("cannot read fixes"), std::string::npos) << error;
}

TEST(ShellOptions, FilesNamedAtStartOpenOnlyWhenRegularAndNeverHang)
{
    testing_support::TempDir dir;
    const auto fifo = dir.path() / "fifo", data = dir.path() / "data";
    testing_support::makeFifo(fifo);
    std::filesystem::create_directory(data);
    // A data dir, the simulated radio and a fixed position, so only the file added by each case
    // can make assembly fail.
    const std::vector<std::string> common = {"--data-dir", data.string(), "--radio",
                                             "simulated",  "--position",  "31.2304,121.4737"};
    struct Case {
        std::vector<std::string> args;
        const char* error;
    };
    const Case cases[] = {
        {{"--scenario", fifo.string()}, "cannot use the scenario"},
        {{"--location-source", "replay", "--fixes", fifo.string()}, "cannot read fixes"},
    };
    for (const auto& c : cases) {
        shell::ShellOptions o;
        auto args = common;
        args.insert(args.end(), c.args.begin(), c.args.end());
        ASSERT_FALSE(parse(args, o));
        std::string error;
        std::shared_ptr<Environment> e;
        // Opening a FIFO for reading blocks until some writer opens it, so assembly must refuse
        // the pipe by its kind. The assert requires the call to return under endsWithoutAWriter.
        ASSERT_TRUE(testing_support::endsWithoutAWriter(fifo, [&] { e = shell::assembleEnvironment(o, error); }))
            << c.error;
        EXPECT_FALSE(e);
        EXPECT_NE(error.find(c.error), std::string::npos) << error;
    }
    // A FIFO where the settings live is moved aside like any unreadable file.
    const auto defaults = data / "defaults.json";
    testing_support::makeFifo(defaults);
    shell::ShellOptions o;
    ASSERT_FALSE(parse(common, o));
    std::string error;
    std::shared_ptr<Environment> e;
    // Unlike a scenario or fixes file, an unusable settings file does not stop assembly.
    ASSERT_TRUE(testing_support::endsWithoutAWriter(defaults, [&] { e = shell::assembleEnvironment(o, error); }));
    ASSERT_TRUE(e) << error;
    EXPECT_TRUE(e->defaults->movedAside());
    EXPECT_FALSE(std::filesystem::exists(defaults));
}

TEST(ShellOptions, RefusesUnknownOptionsMissingArgumentsAndUnusableValues)
{
    struct Case {
        std::vector<std::string> args;
        std::string error;
    };
    // Covers unknown words, a flag without its value, a value on a switch, and values that cannot
    // be used: scale 0, NaN, a tap without @time, a negative shot time, latitude 91, an empty
    // script path and keyboard height 0.
    const Case cases[] = {
        {{"--app-option"}, "unknown option: --app-option"},
        {{"--headless", "extra"}, "unknown option: extra"},
        {{"--out"}, "missing value for --out"},
        {{"--position"}, "missing value for --position"},
        {{"--headless=1"}, "--headless takes no value"},
        {{"--scale", "0"}, "bad value for --scale: 0"},
        {{"--scale", "x"}, "bad value for --scale: x"},
        {{"--run-for", "nan"}, "bad value for --run-for: nan"},
        {{"--tap", "1,2"}, "bad value for --tap: 1,2"},
        {{"--shot-at", "-1"}, "bad value for --shot-at: -1"},
        {{"--jailbroken", "yes"}, "bad value for --jailbroken: yes"},
        {{"--position", "91,0"}, "bad value for --position: 91,0"},
        {{"--location", "maybe"}, "bad value for --location: maybe"},
        {{"--screen", "map"}, "bad value for --screen: map"},
        {{"--radio", "wifi"}, "bad value for --radio: wifi"},
        {{"--script", ""}, "bad value for --script: "},
        {{"--keyboard-height", "0"}, "bad value for --keyboard-height: 0"},
    };
    for (const auto& c : cases) {
        shell::ShellOptions o;
        // parse returns the message itself, compared here in full.
        EXPECT_EQ(parse(c.args, o), c.error) << c.args[0];
    }
}

TEST(ShellOptions, ScreenPicksTheFirstScreenFromFlagOrVariable)
{
    shell::ShellOptions byDefault, byFlag, byVariable, back;
    ASSERT_FALSE(parse({}, byDefault));
    EXPECT_FALSE(byDefault.connectScreen);
    ASSERT_FALSE(parse({"--screen", "connect"}, byFlag));
    EXPECT_TRUE(byFlag.connectScreen);
    ASSERT_FALSE(parse({}, byVariable, {{"LINGDU_SCREEN", "connect"}}));
    EXPECT_TRUE(byVariable.connectScreen);
    // --screen=list overrides LINGDU_SCREEN=connect, so the flag wins even when it names the
    // default.
    ASSERT_FALSE(parse({"--screen=list"}, back, {{"LINGDU_SCREEN", "connect"}}));
    EXPECT_FALSE(back.connectScreen);
}

TEST(ShellOptions, LocationSourceTakesGeoClueOnlyWhenAskedForOrFoundWithNoPositionGiven)
{
    struct Case {
        std::vector<std::string> args;
        std::map<std::string, std::string> variables;
        bool onBus;
        std::string kind;
        bool asksTheBus;
    };
    // With no position, auto asks the bus and takes geoclue when found, else fixed. A position or
    // fixes file chooses fixed or replay without asking. A named source is used even alongside a
    // position. An explicit auto flag overrides a variable naming fixed and asks the bus again.
    const Case cases[] = {
        {{}, {}, true, "geoclue", true},
        {{}, {}, false, "fixed", true},
        {{"--position", "39.9042,116.4074"}, {}, true, "fixed", false},
        {{"--fixes", "walk.txt"}, {}, true, "replay", false},
        {{"--location-source", "geoclue", "--position", "1,2"}, {}, false, "geoclue", false},
        {{"--location-source=fixed"}, {}, true, "fixed", false},
        {{}, {{"LINGDU_LOCATION_SOURCE", "replay"}}, true, "replay", false},
        {{"--location-source", "auto"}, {{"LINGDU_LOCATION_SOURCE", "fixed"}}, true, "geoclue", true},
    };
    for (const auto& c : cases) {
        shell::ShellOptions o;
        ASSERT_FALSE(parse(c.args, o, c.variables));
        int asked = 0;
        // The bus probe counts its calls, so each case also checks whether the choice needed to
        // ask.
        auto choice = shell::chooseLocationSource(o, [&] {
            ++asked;
            return c.onBus;
        });
        EXPECT_EQ(choice.kind, c.kind) << testing::PrintToString(c.args);
        EXPECT_EQ(asked > 0, c.asksTheBus) << testing::PrintToString(c.args);
        // Each choice carries a non-empty reason.
        EXPECT_FALSE(choice.why.empty());
    }
    shell::ShellOptions bad, replayWithoutFixes;
    EXPECT_EQ(parse({"--location-source", "gps"}, bad), "bad value for --location-source: gps");
    testing_support::TempDir dir;
    // replay parses without --fixes; the missing file is reported only by assembleEnvironment.
    ASSERT_FALSE(parse({"--location-source", "replay", "--data-dir", dir.path().string()}, replayWithoutFixes));
    std::string error;
    EXPECT_FALSE(shell::assembleEnvironment(replayWithoutFixes, error));
    EXPECT_EQ(error, "--location-source replay needs --fixes FILE");
}

TEST(ShellOptions, RadioIsAutoUnlessTheFlagOrVariableNamesOne)
{
    shell::ShellOptions byDefault, byFlag, byVariable;
    ASSERT_FALSE(parse({}, byDefault));
    EXPECT_EQ(byDefault.radio, "auto");
    // The flag beats LINGDU_RADIO.
    ASSERT_FALSE(parse({"--radio", "networkmanager"}, byFlag, {{"LINGDU_RADIO", "simulated"}}));
    EXPECT_EQ(byFlag.radio, "networkmanager");
    // Here only the variable names the radio, and the radio-off scenario from the resource dir
    // leaves the simulated radio unpowered.
    ASSERT_FALSE(parse({"--scenario", std::string(LINGDU_RESOURCE_DIR) + "/scenarios/radio-off.json"}, byVariable,
                       {{"LINGDU_RADIO", "simulated"}}));
    EXPECT_EQ(byVariable.radio, "simulated");
    std::string error;
    auto e = shell::assembleEnvironment(byVariable, error);
    ASSERT_TRUE(e) << error;
    auto radio = std::dynamic_pointer_cast<platform::SimulatedWiFiBackend>(e->wifi);
    ASSERT_TRUE(radio) << "the simulated radio, with the scenario given";
    EXPECT_FALSE(radio->powered());
}

TEST(ShellOptions, AFlagWinsOverItsVariable)
{
    // Each flag overrides only its own variable: the service URL flag replaces the URL while the
    // system version still comes from its variable.
    const std::map<std::string, std::string> variables = {{"LINGDU_SERVICE_URL", "http://env/intf.php"},
                                                          {"LINGDU_SYSTEM_VERSION", "7.1"}};
    shell::ShellOptions fromVariables;
    ASSERT_FALSE(parse({}, fromVariables, variables));
    EXPECT_EQ(fromVariables.config.serviceURL, "http://env/intf.php");
    EXPECT_EQ(fromVariables.systemVersion, "7.1");

    shell::ShellOptions both;
    ASSERT_FALSE(parse({"--service-url", "http://flag/intf.php"}, both, variables));
    EXPECT_EQ(both.config.serviceURL, "http://flag/intf.php");
    EXPECT_EQ(both.systemVersion, "7.1");
}

TEST(ShellOptions, HelpPrintsOneUsageTextListingEveryOption)
{
    testing::internal::CaptureStdout();
    // --help prints the usage text to stdout and exits 0.
    EXPECT_EQ(shell::runApplication({"--help"}), 0);
    std::string text = testing::internal::GetCapturedStdout();
    EXPECT_EQ(text, shell::usage());
    EXPECT_EQ(text.rfind("usage: lingdu-wifi", 0), 0u);
    // Each entry is looked up as a substring, so options with placeholders are checked in the
    // exact form the usage shows them.
    for (const char* option : {"--help",
                               "--service-url URL",
                               "--web-host HOST[:PORT]",
                               "--probe-host HOST",
                               "--route-host HOST",
                               "--analytics-key",
                               "--map-key",
                               "--config-secret",
                               "--position LAT,LNG",
                               "--fixes FILE",
                               "--location STATE",
                               "--location-source auto|geoclue|fixed|replay",
                               "--scenario FILE",
                               "--data-dir DIR",
                               "--resources DIR",
                               "--width W",
                               "--height H",
                               "--scale S",
                               "--system-version V",
                               "--model",
                               "--jailbroken",
                               "--headless",
                               "--run-for S",
                               "--out DIR",
                               "--shot-at S[,S...]",
                               "--tap X,Y@S",
                               "--window-scale",
                               "--demo",
                               "LINGDU_SERVICE_URL",
                               "LINGDU_WEB_HOST",
                               "LINGDU_PROBE_HOST",
                               "LINGDU_ROUTE_HOST",
                               "LINGDU_DATA_DIR",
                               "LINGDU_SYSTEM_VERSION",
                               "LINGDU_CONFIG_SECRET"})
        EXPECT_NE(text.find(option), std::string::npos) << option;
}

TEST(HeadlessHost, WritesTheScreenAtScaleAndADumpOfTheVisibleViews)
{
    testing_support::TestEnvironment t;
    auto window = shell::launch(demo());
    ASSERT_TRUE(window);
    shell::HeadlessHost host(window, t.dataDir() / "out");
    shell::ShellOptions o;
    // runFor 0 with a shot at time 0 and a tap at time 0, so the dump shows the alert that the tap
    // raised.
    o.runFor = 0;
    o.shotTimes = {0};
    // y = 64 + 64 * 2 + 32 = 224: past the 64-point top, past two 64-point rows, then half-way
    // down the third.
    o.taps = {{0, 160, 64 + 64 * 2 + 32}}; // the third row, as the shot is taken
    ASSERT_EQ(host.run(o), 0);
    // 640 by 1136 pixels is twice the 320 by 568 point window, so the renderer draws two pixels
    // per point.
    EXPECT_EQ(host.renderer().surface().pixelWidth(), 640);
    EXPECT_EQ(host.renderer().surface().pixelHeight(), 1136);
    // More than 1000 bytes is a loose check that the PNG holds a picture and is not an empty file.
    EXPECT_TRUE(std::filesystem::file_size(t.dataDir() / "out" / "shot-1.png") > 1000);
    std::string dump = readFile(t.dataDir() / "out" / "shot-1.txt");
    // Each dump line gives class, frame in points, tag and text. An alert's text is its first
    // part, " / ", then its message, which the check at the end compares alone.
    EXPECT_NE(dump.find("UILabel (62, 0, 146, 64) tag=11 text=\"CMCC-WEB\""), std::string::npos) << dump;
    EXPECT_NE(dump.find("UIAlertView (0, 0, 320, 568) tag=111 text=\"已复制WiFi密码 / "
                        "请在设置→Wi-Fi→选择“ChinaNet”后粘贴密码完成连接\""),
              std::string::npos);
    // Hidden views are listed as hidden, without their subviews.
    EXPECT_NE(dump.find("UINavigationBar (0, 20, 320, 44) hidden\n"), std::string::npos);
    EXPECT_EQ(*UIApplication::sharedApplication().visibleAlerts()[0]->message(),
              "请在设置→Wi-Fi→选择“ChinaNet”后粘贴密码完成连接");
}

TEST(WindowHost, TurnsMouseWheelKeysAndFocusIntoTouchesScrollsTextAndActivation)
{
    testing_support::TestEnvironment t;
    // SDL's dummy video driver lets the host open a window without a display.
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    auto window = shell::launch(demo());
    shell::WindowHost host(window, 1);
    ASSERT_TRUE(host.open()) << SDL_GetError();
    t.loop().runUntilIdle();
    host.present();

    // With a window, the general pasteboard is the desktop's clipboard.
    UIPasteboard::generalPasteboard().setString("renmin2014");
    EXPECT_TRUE(SDL_HasClipboardText());
    EXPECT_EQ(UIPasteboard::generalPasteboard().string(), "renmin2014");

    auto nav = std::static_pointer_cast<UINavigationController>(window->rootViewController());
    auto screen = std::static_pointer_cast<shell::DemoScreen>(nav->topViewController());
    SDL_Event e{};
    // A motion to (160, 300) puts the pointer over the table before the wheel event.
    e.type = SDL_MOUSEMOTION;
    e.motion.x = 160;
    e.motion.y = 300;
    host.handleEvent(e);
    e = {};
    e.type = SDL_MOUSEWHEEL;
    e.wheel.y = -2; // towards the user: the list moves up
    host.handleEvent(e);
    // Two wheel notches towards the user moved the content offset by 80 points, 40 per notch.
    EXPECT_EQ(screen->tableView()->contentOffset().y, 80);
    // Reset so the click below lands on the first row.
    screen->tableView()->setContentOffset({0, 0});

    // Event coordinates are the window's (1 per point at this window scale).
    e = {};
    e.type = SDL_MOUSEBUTTONDOWN;
    e.button.button = SDL_BUTTON_LEFT;
    e.button.x = 160;
    // 64 + 32 = 96: half-way down the first row, below the 64-point top.
    e.button.y = 64 + 32;
    host.handleEvent(e);
    e.type = SDL_MOUSEBUTTONUP;
    host.handleEvent(e);
    ASSERT_EQ(UIApplication::sharedApplication().visibleAlerts().size(), 1u);
    // The row click raised the copied-password alert, tag 111.
    EXPECT_EQ(UIApplication::sharedApplication().visibleAlerts()[0]->tag(), 111);

    std::vector<std::string> seen;
    int key;
    NSNotificationCenter::defaultCenter().addObserver(&key, "", [&](const NSNotification& n) {
        if (n.name.rfind("UIApplication", 0) == 0)
            seen.push_back(n.name);
    });
    // Focus lost, minimized and focus gained must yield the four lifecycle notifications in the
    // order checked below.
    e = {};
    e.type = SDL_WINDOWEVENT;
    e.window.event = SDL_WINDOWEVENT_FOCUS_LOST;
    host.handleEvent(e);
    e.window.event = SDL_WINDOWEVENT_MINIMIZED;
    host.handleEvent(e);
    e.window.event = SDL_WINDOWEVENT_FOCUS_GAINED;
    host.handleEvent(e);
    // Removed before seen and key go out of scope, since the observer captures them by reference.
    NSNotificationCenter::defaultCenter().removeObserver(&key);
    EXPECT_EQ(seen,
              (std::vector<std::string>{
                  UIApplicationWillResignActiveNotification, UIApplicationDidEnterBackgroundNotification,
                  UIApplicationWillEnterForegroundNotification, UIApplicationDidBecomeActiveNotification}));

    // Typed text goes to the focused text view; text input is on only while one has the focus.
    EXPECT_FALSE(SDL_IsTextInputActive());
    auto text = std::make_shared<UITextView>(CGRectMake(0, 0, 200, 100));
    window->addSubview(text);
    // Taking the focus turns SDL text input on; resignFirstResponder below turns it off again.
    ASSERT_TRUE(text->becomeFirstResponder());
    EXPECT_TRUE(SDL_IsTextInputActive());
    // send fills the committed-text or the composition buffer according to the event type; press
    // sends a key-down with optional modifiers.
    auto send = [&](Uint32 type, const char* s) {
        SDL_Event ev{};
        ev.type = type;
        if (type == SDL_TEXTINPUT)
            std::snprintf(ev.text.text, sizeof ev.text.text, "%s", s);
        else
            std::snprintf(ev.edit.text, sizeof ev.edit.text, "%s", s);
        host.handleEvent(ev);
    };
    auto press = [&](SDL_Keycode sym, Uint16 mod = KMOD_NONE) {
        SDL_Event ev{};
        ev.type = SDL_KEYDOWN;
        ev.key.keysym.sym = sym;
        ev.key.keysym.mod = mod;
        host.handleEvent(ev);
    };
    send(SDL_TEXTINPUT, "凌渡");
    // Backspace removes a whole multi-byte character, turning two characters into one.
    press(SDLK_BACKSPACE);
    EXPECT_EQ(text->text(), "凌");
    // An input method composes (its backspace edits the composition, not the text), then commits.
    send(SDL_TEXTEDITING, "du");
    EXPECT_EQ(text->markedText(), "du");
    press(SDLK_BACKSPACE);
    EXPECT_EQ(text->text(), "凌");
    // An empty composition ends it before the commit arrives.
    send(SDL_TEXTEDITING, "");
    send(SDL_TEXTINPUT, "渡");
    EXPECT_EQ(text->text(), "凌渡");
    EXPECT_FALSE(text->hasMarkedText());
    // Shift-left selects, ctrl+V pastes over the selection, ctrl+A and ctrl+X cut everything.
    press(SDLK_LEFT, KMOD_LSHIFT);
    UIPasteboard::generalPasteboard().setString("WiFi");
    press(SDLK_v, KMOD_LCTRL);
    EXPECT_EQ(text->text(), "凌WiFi");
    press(SDLK_a, KMOD_LCTRL);
    press(SDLK_x, KMOD_LCTRL);
    EXPECT_EQ(text->text(), "");
    // The cut put the whole text on the pasteboard.
    EXPECT_EQ(UIPasteboard::generalPasteboard().string(), "凌WiFi");
    // The keyboard area is drawn along the window's bottom and keeps presses from the application.
    EXPECT_EQ(host.keyboardFrame(), CGRectMake(0, window->bounds().height() - 216, 320, 216));
    host.present();
    SDL_Surface* shown = SDL_GetWindowSurface(SDL_GetWindowFromID(1)); // 1 window pixel per point
    ASSERT_TRUE(shown) << SDL_GetError();
    Uint32 pixel = 0;
    // Samples one pixel 5 px above the bottom by blitting it into a 1 by 1 ARGB8888 surface, so
    // the value read does not depend on the window surface's own format.
    SDL_Rect bottom{5, shown->h - 5, 1, 1};
    SDL_Surface* one = SDL_CreateRGBSurfaceWithFormat(0, 1, 1, 32, SDL_PIXELFORMAT_ARGB8888);
    SDL_BlitSurface(shown, &bottom, one, nullptr);
    std::memcpy(&pixel, one->pixels, 4);
    SDL_FreeSurface(one);
    EXPECT_EQ(pixel, 0xFFD1D5DBu);
    struct Pad : UIView {
        using UIView::UIView;
        void touchesBegan(const UITouch&) override { ++presses; }
        int presses = 0;
    };
    // A counting view under the same frame shows where a press 100 points above the bottom goes,
    // before and after the focus is resigned.
    auto pad = std::make_shared<Pad>(CGRectMake(0, window->bounds().height() - 216, 320, 216));
    window->addSubview(pad);
    auto pressAt = [&](double y) {
        SDL_Event ev{};
        ev.type = SDL_MOUSEBUTTONDOWN;
        ev.button.button = SDL_BUTTON_LEFT;
        ev.button.x = 20;
        ev.button.y = int(y);
        host.handleEvent(ev);
        ev.type = SDL_MOUSEBUTTONUP;
        host.handleEvent(ev);
    };
    pressAt(window->bounds().height() - 100);
    EXPECT_EQ(pad->presses, 0) << "a press on the keyboard is the keyboard's";
    text->resignFirstResponder();
    EXPECT_FALSE(SDL_IsTextInputActive());
    EXPECT_TRUE(host.keyboardFrame().isEmpty());
    pressAt(window->bounds().height() - 100);
    EXPECT_EQ(pad->presses, 1);
    e = {};
    // handleEvent returns false for a quit event.
    e.type = SDL_QUIT;
    EXPECT_FALSE(host.handleEvent(e));
}

TEST(WindowHost, AResizedWindowScalesTheWholeScreenAndMapsClicksThroughTheSameTransform)
{
    testing_support::TestEnvironment t;
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    auto window = shell::launch(demo());
    shell::WindowHost host(window, 1);
    ASSERT_TRUE(host.open()) << SDL_GetError();
    t.loop().runUntilIdle();
    EXPECT_DOUBLE_EQ(host.transform().pixelsPerPoint(), 1);

    // Wider and twice as tall: the screen doubles, centred on a margin left and right.
    SDL_SetWindowSize(host.sdlWindow(), 800, 1136);
    SDL_Event e{};
    // Passes the queued resize events through the host so its transform reflects the new size.
    while (SDL_PollEvent(&e))
        host.handleEvent(e);
    // 1136 / 568 = 2 pixels per point. The picture is 2 * 320 = 640 wide, centred in 800, so it
    // starts at (800 - 640) / 2 = 80.
    EXPECT_DOUBLE_EQ(host.transform().pixelsPerPoint(), 2);
    EXPECT_EQ(host.transform().pictureX(), 80);
    EXPECT_EQ(host.transform().pictureWidth(), 640);
    host.present();
    SDL_Surface* shown = SDL_GetWindowSurface(host.sdlWindow());
    ASSERT_TRUE(shown) << SDL_GetError();
    ASSERT_EQ(shown->w, 800);
    auto pixel = [&](int x, int y) {
        Uint32 value = 0;
        SDL_Rect at{x, y, 1, 1};
        SDL_Surface* one = SDL_CreateRGBSurfaceWithFormat(0, 1, 1, 32, SDL_PIXELFORMAT_ARGB8888);
        SDL_BlitSurface(shown, &at, one, nullptr);
        std::memcpy(&value, one->pixels, 4);
        SDL_FreeSurface(one);
        return value;
    };
    EXPECT_EQ(pixel(20, 600), 0xFF262A34u) << "the margin has the navigation bar's colour";
    EXPECT_EQ(pixel(120, 20), 0xFF262A34u) << "the bar itself, scaled, at the top";

    // A click on the first row (160, 96 in points) lands there through the new transform.
    e = {};
    e.type = SDL_MOUSEBUTTONDOWN;
    e.button.button = SDL_BUTTON_LEFT;
    // Point (160, 96) maps to pixel (80 + 2 * 160, 2 * 96) = (480, 192).
    e.button.x = 80 + 2 * 160;
    e.button.y = 2 * 96;
    host.handleEvent(e);
    e.type = SDL_MOUSEBUTTONUP;
    host.handleEvent(e);
    ASSERT_EQ(UIApplication::sharedApplication().visibleAlerts().size(), 1u);
    // A click on the margin is nobody's.
    UIApplication::sharedApplication().visibleAlerts()[0]->dismissWithClickedButtonIndex(0, false);
    e.type = SDL_MOUSEBUTTONDOWN;
    // x 30 lies in the left margin, before the picture starts at 80.
    e.button.x = 30;
    host.handleEvent(e);
    e.type = SDL_MOUSEBUTTONUP;
    host.handleEvent(e);
    EXPECT_TRUE(UIApplication::sharedApplication().visibleAlerts().empty());
}

TEST(WindowHost, TwoFingersPinchTheViewUnderThem)
{
    testing_support::TestEnvironment t;
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    // A bare window with one full-size view carrying only the pinch recogniser.
    auto window = std::make_shared<UIWindow>(CGRectMake(0, 0, 320, 568));
    window->makeKeyAndVisible();
    auto view = std::make_shared<UIView>(CGRectMake(0, 0, 320, 568));
    window->addSubview(view);
    auto pinch = std::make_shared<UIPinchGestureRecognizer>();
    std::vector<std::pair<UIGestureRecognizerState, double>> seen;
    pinch->addAction([&seen](UIGestureRecognizer& g) {
        seen.emplace_back(g.state(), static_cast<UIPinchGestureRecognizer&>(g).scale());
    });
    view->addGestureRecognizer(pinch);
    shell::WindowHost host(window, 1);
    ASSERT_TRUE(host.open()) << SDL_GetError();

    // Fingers at 40 % and 60 % of the width, then the second one out to 80 %: twice as far apart.
    SDL_Event e{};
    e.type = SDL_FINGERDOWN;
    e.tfinger.fingerId = 1;
    e.tfinger.x = 0.4f;
    e.tfinger.y = 0.5f;
    host.handleEvent(e);
    EXPECT_TRUE(seen.empty()) << "one finger is no pinch";
    e.tfinger.fingerId = 2;
    e.tfinger.x = 0.6f;
    host.handleEvent(e);
    e.type = SDL_FINGERMOTION;
    e.tfinger.x = 0.8f;
    host.handleEvent(e);
    // Lifting the second finger ends the pinch, after Began and one Changed.
    e.type = SDL_FINGERUP;
    host.handleEvent(e);
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[0].first, UIGestureRecognizerState::Began);
    EXPECT_EQ(seen[1].first, UIGestureRecognizerState::Changed);
    EXPECT_NEAR(seen[1].second, 2, 1e-6);
    EXPECT_EQ(seen[2].first, UIGestureRecognizerState::Ended);
    EXPECT_FALSE(pinch->isPinching());
}
