// The real lingdu-wifi binary, headless, against lingdu-service on loopback: the dump
// it writes must list the shared hotspots nearest first, and a scripted run through the
// side menu's feedback screen must leave the message in the service's store.
#include "server/LingduService.h"
#include "lingdu/SourcePaths.h"
#include "tests/support/ServiceFixture.h"
#include "tests/support/TestEnvironment.h"

#include <GeographicLib/Geodesic.hpp>
#include <gtest/gtest.h>

#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>

// Declared here so the spawned program inherits this test's whole environment through posix_spawn.
extern char** environ;

using testing_support::ServiceFixture;

namespace {

// The user position passed to the binary with --position; hotspots below are placed relative to
// it.
constexpr double kLat = 31.2304, kLng = 121.4737;

// Places a hotspot the given distance due north of kLat,kLng: Direct with azimuth 0 on the WGS84
// ellipsoid gives the end point, and the password is built from the name as pw-<ssid>.
server::Hotspot northOf(const std::string& mac, const std::string& ssid, double metres)
{
    double lat, lng;
    GeographicLib::Geodesic::WGS84().Direct(kLat, kLng, 0, metres, lat, lng);
    return ServiceFixture::hotspot(mac, ssid, "pw-" + ssid, lat, lng);
}

// Runs a program and waits for it, returning its exit code, or -1 when it could not be spawned or
// did not exit normally, for example when killed by a signal. argv[0] is used as a path as given,
// with no search of PATH.
int runProgram(const std::vector<std::string>& args)
{
    std::vector<char*> argv;
    // The pointers borrow from args, which outlives the call; the const_cast only fits
    // posix_spawn's parameter type.
    for (auto& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid;
    if (posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0)
        return -1;
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// "name distance" of each list row in the dump, top to bottom.
std::vector<std::string> rowsOnScreen(const std::string& dump)
{
    // Each row is paired with its cell's vertical position, so sorting puts rows in screen order
    // whatever order the dump walks the cells in.
    std::vector<std::pair<double, std::string>> rows;
    std::istringstream lines(dump);
    std::string line;
    double cellY = 0;
    // Text between text=" and the line's last quote; a line without a text attribute gives an
    // empty string.
    auto quoted = [](const std::string& l) {
        auto a = l.find("text=\""), b = l.rfind('"');
        return a == std::string::npos ? std::string() : l.substr(a + 6, b - a - 6);
    };
    // A cell line sets the position for the labels after it, read with stod from just past its
    // first ", ". A tag 11 label starts a row and a tag 21 label appends its text after a space,
    // so a row reads like "Cafe-Guest 25m"; a tag 21 line before any row is ignored.
    while (std::getline(lines, line)) {
        if (line.find("UITableViewCell (") != std::string::npos)
            cellY = std::stod(line.substr(line.find(", ") + 2));
        else if (line.find("tag=11 ") != std::string::npos)
            rows.emplace_back(cellY, quoted(line));
        else if (line.find("tag=21 ") != std::string::npos && !rows.empty())
            rows.back().second += " " + quoted(line);
    }
    // Pairs sort by position first and by text only on a tie.
    std::sort(rows.begin(), rows.end());
    std::vector<std::string> names;
    for (auto& r : rows)
        names.push_back(r.second);
    return names;
}

std::filesystem::path builtBinary()
{
    // The binary is looked for only under LINGDU_BUILD_DIR/shell; an unset variable or a missing
    // file gives an empty path, which each test takes as a reason to skip.
    const char* build = std::getenv("LINGDU_BUILD_DIR");
    std::filesystem::path binary = build ? std::filesystem::path(build) / "shell" / "lingdu-wifi" : "";
    return !binary.empty() && std::filesystem::exists(binary) ? binary : std::filesystem::path();
}

} // namespace

TEST(EndToEnd, HeadlessBinaryListsTheServiceHotspotsNearestFirst)
{
    const std::filesystem::path binary = builtBinary();
    if (binary.empty())
        GTEST_SKIP() << "lingdu-wifi is not built in this build folder";

    ServiceFixture::Options options;
    // Listed out of distance order, so the expected order has to come from the app's sorting; 25.4
    // m is expected to show as 25m, 75.4 m as 75m and 180.4 m as 180m.
    options.hotspots = {northOf("00:00:00:00:01:01", "Library-Free", 180.4),
                        northOf("00:00:00:00:01:02", "Cafe-Guest", 25.4),
                        northOf("00:00:00:00:01:03", "Mall-WiFi", 75.4)};
    ServiceFixture service(options);
    testing_support::TempDir dir;

    // The dump and screenshot go under out and the app's state under data, both inside a fresh
    // temporary folder, so nothing carries over from another test.
    int rc = runProgram({binary.string(), "--headless", "--run-for", "10", "--out", (dir.path() / "out").string(),
                         "--data-dir", (dir.path() / "data").string(), "--service-url", service.serviceURL(),
                         "--web-host", service.webHost(), "--probe-host", "127.0.0.1", "--position", "31.2304,121.4737",
                         "--location", "authorized"});
    ASSERT_EQ(rc, 0);
    std::ifstream in(dir.path() / "out" / "shot-1.txt");
    std::stringstream text;
    text << in.rdbuf();
    const std::string dump = text.str();
    EXPECT_EQ(rowsOnScreen(dump), (std::vector<std::string>{"Cafe-Guest 25m", "Mall-WiFi 75m", "Library-Free 180m"}))
        << dump;
    EXPECT_TRUE(std::filesystem::exists(dir.path() / "out" / "shot-1.png"));
}

TEST(EndToEnd, ScriptedFeedbackThroughTheSideMenuReachesTheService)
{
    const std::filesystem::path binary = builtBinary();
    if (binary.empty())
        GTEST_SKIP() << "lingdu-wifi is not built in this build folder";

    ServiceFixture service;
    testing_support::TempDir dir;
    // A non-ASCII message with a marker, so the stored text must match it byte for byte.
    const std::string message = "地图上的热点位置不准 #e2e";
    const std::filesystem::path script = dir.path() / "feedback.txt";
    {
        std::ofstream out(script);
        // The script opens the side menu with a right swipe, taps the feedback entry by its title,
        // checks for the prompt, types the message, submits and waits for the confirmation before
        // a shot; a failing expect stops the script and the program exits nonzero.
        out << "wait 1\n"
               "swipe right\n"
               "wait 0.5\n"
               "tap \"意见反馈\"\n"
               "wait 1\n"
               "expect \"请输入您的宝贵意见\"\n"
               "type \""
            << message
            << "\"\n"
               "tap \"提交\"\n"
               "wait 3\n"
               "expect \"提交成功\"\n"
               "shot\n";
    }
    // The store starts empty, so exactly one entry afterwards can only have come from this run.
    ASSERT_EQ(service.service().feedback().count(), 0);

    int rc = runProgram({binary.string(), "--script", script.string(), "--out", (dir.path() / "out").string(),
                         "--data-dir", (dir.path() / "data").string(), "--service-url", service.serviceURL(),
                         "--web-host", service.webHost(), "--probe-host", "127.0.0.1", "--position", "31.2304,121.4737",
                         "--location", "authorized"});
    ASSERT_EQ(rc, 0) << "the script stopped; see the test output for FILE:LINE";

    auto stored = service.service().feedback().all();
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(stored[0].content, message);
    EXPECT_EQ(stored[0].type, "user_reply");
    EXPECT_TRUE(std::filesystem::exists(dir.path() / "out" / "shot-1.png"));
}

namespace {

std::string readFile(const std::filesystem::path& file)
{
    std::ifstream in(file);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The texts of the labels under the first view of class `className` in a dump.
std::vector<std::string> textsUnder(const std::string& dump, const std::string& className)
{
    std::vector<std::string> texts;
    std::istringstream lines(dump);
    std::string line;
    // npos means the class line has not been found yet; afterwards it holds that line's
    // indentation.
    std::size_t depth = std::string::npos;
    while (std::getline(lines, line)) {
        const std::size_t indent = line.find_first_not_of(' ');
        if (depth == std::string::npos) {
            // The class name must be followed by a space at the first non-blank column, so a
            // longer class name that starts with the same text does not match.
            if (line.compare(indent, className.size() + 1, className + " ") == 0)
                depth = indent;
            continue;
        }
        // The subtree ends at the first line indented no deeper than the class line, so labels of
        // sibling views are not collected.
        if (indent <= depth)
            break;
        auto a = line.find("text=\"");
        if (line.compare(indent, 8, "UILabel ") == 0 && a != std::string::npos)
            texts.push_back(line.substr(a + 6, line.rfind('"') - a - 6));
    }
    return texts;
}

} // namespace

TEST(EndToEnd, ScriptedMapTourShowsTheDemoHotspotsAndAMarkersCallout)
{
    const std::filesystem::path binary = builtBinary();
    if (binary.empty())
        GTEST_SKIP() << "lingdu-wifi is not built in this build folder";

    ServiceFixture::Options options;
    options.seedDemo = true; // what `lingdu-service --seed-demo` serves
    ServiceFixture service(options);
    testing_support::TempDir dir;
    const auto script = std::filesystem::path(LINGDU_SOURCE_DIR) / "resources" / "scripts" / "map-tour.txt";

    int rc = runProgram({binary.string(), "--script", script.string(), "--out", (dir.path() / "out").string(),
                         "--data-dir", (dir.path() / "data").string(), "--service-url", service.serviceURL(),
                         "--web-host", service.webHost(), "--probe-host", "127.0.0.1", "--position", "31.2304,121.4737",
                         "--location", "authorized"});
    ASSERT_EQ(rc, 0) << "the script stopped; see the test output for FILE:LINE";

    // The map with a marker per hotspot found around the user.
    const std::string map = readFile(dir.path() / "out" / "shot-1.txt");
    // Counts MAAnnotationView lines whose text attribute names one of the four marker images.
    int markers = 0;
    std::istringstream lines(map);
    for (std::string line; std::getline(lines, line);)
        for (const char* image : {"id_map_yd", "id_map_lt", "id_map_dx", "wifi_icon_locate"})
            if (line.find("MAAnnotationView ") != std::string::npos &&
                line.find("text=\"image:" + std::string(image) + "\"") != std::string::npos)
                ++markers;
    EXPECT_GE(markers, 5) << map;
    EXPECT_EQ(textsUnder(map, "WifiAnnotationCalloutView").size(), 0u) << "no callout before a tap";

    // The tapped marker's callout: its name, its distance in whole metres, its place.
    const std::string callout = readFile(dir.path() / "out" / "shot-2.txt");
    auto texts = textsUnder(callout, "WifiAnnotationCalloutView");
    ASSERT_EQ(texts.size(), 3u) << callout;
    EXPECT_FALSE(texts[0].empty());
    EXPECT_NE(texts[0], "WiFi1234") << "the placeholder is replaced by the hotspot's name";
    // The distance must be at least one digit followed by m, as in 42m; a decimal point or any
    // other unit fails the digit check.
    ASSERT_GE(texts[1].size(), 2u);
    EXPECT_EQ(texts[1].back(), 'm');
    EXPECT_TRUE(std::all_of(texts[1].begin(), texts[1].end() - 1, [](char c) { return c >= '0' && c <= '9'; }))
        << texts[1];
    EXPECT_TRUE(std::filesystem::exists(dir.path() / "out" / "shot-2.png"));
}

TEST(EndToEnd, ANetworkSharedAfterAJoinIsFoundByAnotherDevice)
{
    const std::filesystem::path binary = builtBinary();
    if (binary.empty())
        GTEST_SKIP() << "lingdu-wifi is not built in this build folder";

    ServiceFixture::Options options;
    options.seedDemo = true; // knows nothing of the network the device saved a password for
    ServiceFixture service(options);
    testing_support::TempDir dir;
    const auto resources = std::filesystem::path(LINGDU_SOURCE_DIR) / "resources";
    // Both runs get the same service and the same position, so the network shared by the first run
    // is expected at 0m from the second.
    const std::vector<std::string> common = {"--service-url", service.serviceURL(), "--web-host", service.webHost(),
                                             "--probe-host", "127.0.0.1", "--position", "31.2304,121.4737",
                                             "--location", "authorized"};
    // Puts the binary first and the shared options last around each run's own options.
    auto run = [&](std::vector<std::string> args) {
        args.insert(args.begin(), binary.string());
        args.insert(args.end(), common.begin(), common.end());
        return runProgram(args);
    };

    // The sharer runs on the connect screen with the share scenario and a script that joins a
    // network there; since the demo seed does not know that network, the finder can list it only
    // if this run shared it with the service.
    ASSERT_EQ(run({"--screen", "connect", "--scenario", (resources / "scenarios" / "share.json").string(), "--script",
                   (resources / "scripts" / "share-join.txt").string(), "--out", (dir.path() / "sharer").string(),
                   "--data-dir", (dir.path() / "sharer-data").string()}),
              0)
        << "the script stopped; see the test output for FILE:LINE";

    // The finder has its own data folder, so it starts with none of the sharer's saved passwords
    // or state and can see the network only through the service.
    ASSERT_EQ(run({"--headless", "--run-for", "10", "--out", (dir.path() / "finder").string(), "--data-dir",
                   (dir.path() / "finder-data").string()}),
              0);
    const auto rows = rowsOnScreen(readFile(dir.path() / "finder" / "shot-1.txt"));
    ASSERT_FALSE(rows.empty());
    EXPECT_EQ(rows.front(), "TP-LINK_3E1042 0m") << "shared where the sharer stood, so nearest of all";
}
