// The window's renderer, the event log and the low-level radio library: from flags or
// variables into the options, and the library path into the environment's settings.
#include "platform/wifi/Apple80211.h"
#include "shell/LaunchEnvironment.h"
#include "shell/ShellOptions.h"
#include "tests/support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <map>

namespace {

// Runs parseOptions with variables looked up in a map instead of the process environment. The
// result is nullopt on success, or otherwise an error message.
std::optional<std::string> parse(std::vector<std::string> args, shell::ShellOptions& o,
                                 std::map<std::string, std::string> variables = {})
{
    return shell::parseOptions(args, o, [&](const std::string& name) -> std::optional<std::string> {
        auto it = variables.find(name);
        return it == variables.end() ? std::nullopt : std::optional<std::string>(it->second);
    });
}

// The library path the environment's Apple80211 settings hold.
std::string libraryPath(platform::Environment& e)
{
    // obtain receives a factory for a default Apple80211Settings, and the result shows the library
    // path the environment ended up holding.
    return e.instances
        .obtain<platform::Apple80211Settings>([] { return std::make_shared<platform::Apple80211Settings>(); })
        ->libraryPath;
}

} // namespace

TEST(DesktopOptions, RendererAndEventLogFromFlagsOrVariables)
{
    shell::ShellOptions byDefault, gl, fromVariables, flagWins, bad;
    // With no flags and no variables, both options stay off.
    ASSERT_FALSE(parse({}, byDefault));
    EXPECT_FALSE(byDefault.glRenderer) << "frames drawn by Cairo are shown by the software renderer";
    EXPECT_FALSE(byDefault.logEvents);
    ASSERT_FALSE(parse({"--renderer", "gl", "--log-events"}, gl));
    EXPECT_TRUE(gl.glRenderer);
    EXPECT_TRUE(gl.logEvents);
    ASSERT_FALSE(parse({}, fromVariables, {{"LINGDU_RENDERER", "gl"}, {"LINGDU_LOG_EVENTS", "1"}}));
    EXPECT_TRUE(fromVariables.glRenderer);
    EXPECT_TRUE(fromVariables.logEvents);
    // The "--renderer=software" form is accepted and overrides LINGDU_RENDERER.
    ASSERT_FALSE(parse({"--renderer=software"}, flagWins, {{"LINGDU_RENDERER", "gl"}}));
    EXPECT_FALSE(flagWins.glRenderer);
    // An unknown renderer value is refused with a message naming both the flag and the value.
    EXPECT_EQ(parse({"--renderer", "vulkan"}, bad), "bad value for --renderer: vulkan");
}

TEST(DesktopOptions, RadioLibraryPathReachesTheEnvironment)
{
    testing_support::TempDir dir;
    std::string error;
    shell::ShellOptions byDefault;
    ASSERT_FALSE(parse({"--data-dir", dir.path().string()}, byDefault));
    auto plain = shell::assembleEnvironment(byDefault, error);
    ASSERT_TRUE(plain) << error;
    // With neither the flag nor its variable set, the default library path applies.
    EXPECT_EQ(libraryPath(*plain), "/System/Library/SystemConfiguration/IPConfiguration.bundle/IPConfiguration");

    // One case sets only the flag and the other only LINGDU_RADIO_LIBRARY, and both must reach the
    // same path. args is a copy, so it can be extended.
    for (auto [args, variables] : {std::pair<std::vector<std::string>, std::map<std::string, std::string>>{
                                       {"--radio-library", "/opt/radio/libapple80211.so"}, {}},
                                   {{}, {{"LINGDU_RADIO_LIBRARY", "/opt/radio/libapple80211.so"}}}}) {
        shell::ShellOptions o;
        // Every run names the temporary data directory.
        args.insert(args.end(), {"--data-dir", dir.path().string()});
        ASSERT_FALSE(parse(args, o, variables));
        auto e = shell::assembleEnvironment(o, error);
        ASSERT_TRUE(e) << error;
        EXPECT_EQ(libraryPath(*e), "/opt/radio/libapple80211.so");
    }
}
