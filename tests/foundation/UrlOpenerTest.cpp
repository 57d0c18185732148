// The desktop's URL opener: started from an argument vector, never waited for on the
// main thread, reaped once it ends.
#include "platform/foundation/Services.h"
#include "tests/support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>

#include <chrono>
#include <fstream>
#include <optional>
#include <thread>

using testing_support::TempDir;
using testing_support::TestEnvironment;

namespace {

// Waits (real time, up to 10 s) for `done`; the other program runs at its own pace.
bool eventually(const std::function<bool()>& done)
{
    for (int i = 0; i < 1000; ++i) {
        if (done())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return done();
}

// The state letter of a process ('S' sleeping, 'Z' not yet reaped); nothing once it has gone.
std::optional<char> processState(pid_t pid)
{
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(stat, line))
        return std::nullopt;
    auto close = line.rfind(')');
    if (close == std::string::npos || close + 2 >= line.size())
        return std::nullopt;
    return line[close + 2];
}

} // namespace

TEST(XdgUrlOpener, ReturnsWhileTheOpenerStaysRunningAndReapsItWhenItEnds)
{
    TempDir dir;
    // An opener that stays in the foreground, as some desktops' xdg-open does.
    const auto program = dir.path() / "opener", started = dir.path() / "started";
    std::ofstream(program) << "#!/bin/sh\necho \"$$ $1\" > '" << started.string() << ".tmp'\nmv '" << started.string()
                           << ".tmp' '" << started.string() << "'\nexec sleep 60\n";
    std::filesystem::permissions(program, std::filesystem::perms::owner_all);
    TestEnvironment t;
    t.env().urlOpener = std::make_shared<platform::XdgUrlOpener>(program.string());

    const std::string url = "http://127.0.0.1:1/get?a=1&b=$(reboot)";
    bool opened = false;
    int turns = 0;
    t.loop().post([&] {
        opened = t.env().urlOpener->openURL(url);
        t.loop().post([&] { ++turns; });
    });
    t.loop().runUntilIdle(); // the old opener sat here for the whole minute
    EXPECT_TRUE(opened);
    EXPECT_EQ(turns, 1);

    ASSERT_TRUE(eventually([&] { return std::filesystem::exists(started); }));
    std::ifstream in(started);
    pid_t pid = 0;
    std::string argument;
    in >> pid;
    in.get();
    std::getline(in, argument);
    EXPECT_EQ(argument, url) << "one argument, passed as it is";
    const auto state = processState(pid);
    EXPECT_TRUE(state && *state != 'Z') << "still running when openURL had returned";

    ::kill(pid, SIGTERM);
    EXPECT_TRUE(eventually([&] { return !processState(pid); }))
        << "left as a zombie: " << processState(pid).value_or('?');
}

TEST(XdgUrlOpener, RefusesOtherSchemesAndProgramsThatCannotStart)
{
    TempDir dir;
    platform::XdgUrlOpener missing((dir.path() / "no-such-opener").string());
    EXPECT_FALSE(missing.openURL("http://127.0.0.1/"));
    platform::XdgUrlOpener opener("/bin/true");
    for (const char* url : {"file:///etc/passwd", "javascript:alert(1)", " http://127.0.0.1/"})
        EXPECT_FALSE(opener.openURL(url)) << url;
    EXPECT_TRUE(opener.openURL("https://127.0.0.1/"));
}
