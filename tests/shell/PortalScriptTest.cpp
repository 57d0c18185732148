// The scan-and-connect screen on a network behind a captive portal, end to end through
// the headless host's script steps: the portal scenario, lingdu-service with the demo
// hotspots, the manual clock and a recording URL opener.
#include "connect/LDFWModuleMainController.h"
#include "lingdu/SourcePaths.h"
#include "platform/wifi/ConnectivityMonitor.h"
#include "platform/wifi/SimulatedWiFiBackend.h"
#include "shell/HeadlessHost.h"
#include "shell/LaunchEnvironment.h"
#include "shell/ShellOptions.h"
#include "tests/app/ScenarioHarness.h"
#include "tests/shell/ScriptFile.h"

#include <gtest/gtest.h>

using namespace platform;

namespace {

// setConnectivity is keyed by this MAC when the test switches the joined network to full
// connectivity.
const std::string kMall = "28:6e:d4:88:14:02";

struct PortalRun : app_testing::ScenarioHarness {
    PortalRun()
        : ScenarioHarness("portal.json")
    {
    }
    void launchConnect()
    {
        ScenarioHarness::launchConnect();
        // The host needs the window, so it is built after the base launch and writes into the out
        // directory under the data directory. The loop then idles before any script plays.
        host = std::make_unique<shell::HeadlessHost>(delegate->window(), t.dataDir() / "out");
        t.loop().runUntilIdle();
    }
    // Plays `steps` as a script file; the exit code, and why in `err`.
    int play(const std::string& steps, std::string& err)
    {
        // A return of 0 means every step passed.
        return shell_testing::playScriptFile(*host, t.dataDir(), steps, err);
    }

    std::unique_ptr<shell::HeadlessHost> host;
};

} // namespace

TEST(PortalScript, AJoinShowsItsOutcomeThenThePortalLineWhoseLoginOpensTheCheckAddressUntilActivationFindsItFull)
{
    PortalRun r;
    ASSERT_TRUE(r.radio);
    r.launchConnect();
    ASSERT_TRUE(r.connect);
    NSUserDefaults::standardUserDefaults().setFlag("hasSelected"); // no switching warning
    // The test waits until the list shows its shared section and the screen reports a first load
    // before tapping.
    ASSERT_TRUE(r.until([&] { return r.connect->list().hasSharedSection() && r.connect->isFirstLoad(); }));
    auto header = r.connect->statusHeader();
    std::string err;

    ASSERT_EQ(r.play("tap \"HUAWEI-Mall-Free\"\n", err), 0) << err;
    ASSERT_TRUE(r.until([&] { return !r.connect->isConnecting() && header->successInfo()->text() == "连接成功！"; }));
    // The manual clock time of the join, used to check that the portal line waits at least
    // kOutcomeDelay, less 0.15 s of tolerance.
    const double joinedAt = r.t.clock().now();
    // After the join, the monitor must report Portal rather than Full.
    EXPECT_EQ(ConnectivityMonitor::sharedInstance()->state(), Connectivity::Portal);
    // The join's outcome first, as on any network.
    EXPECT_EQ(r.play("expect \"HUAWEI-Mall-Free\"\nexpect \"连接成功！\"\nexpect-not \"需要登录网页才能上网\"\n"
                     "expect-not \"去登录\"\nshot\n",
                     err),
              0)
        << err;

    // The portal line appears only once the login button stops being hidden.
    ASSERT_TRUE(r.until([&] { return !header->loginButton()->isHidden(); }));
    EXPECT_GE(r.t.clock().now() - joinedAt, LDFWModuleMainController::kOutcomeDelay - 0.15);
    EXPECT_EQ(r.play("expect \"需要登录网页才能上网\"\nshot\ntap \"去登录\"\n", err), 0) << err;
    // The tap must open exactly one address: the service's web host with /app/generate_204.
    EXPECT_EQ(r.t.urlOpener().opened(),
              std::vector<std::string>{"http://" + r.service.webHost() + "/app/generate_204"});

    // Logged in on the portal's page: the return to the application finds the internet.
    r.radio->setConnectivity(kMall, Connectivity::Full);
    // While the application is in the background, even 60 s later, the portal line stays. Only
    // activate re-checks the connection.
    EXPECT_EQ(r.play("background\nwait 60\nexpect \"需要登录网页才能上网\"\nactivate\n", err), 0) << err;
    // After activation the login button hides again and the screen is back at a first load.
    ASSERT_TRUE(r.until([&] { return header->loginButton()->isHidden() && r.connect->isFirstLoad(); }));
    EXPECT_EQ(
        r.play("expect \"连接成功！\"\nexpect-not \"需要登录网页才能上网\"\nexpect \"HUAWEI-Mall-Free\"\nshot\n", err),
        0)
        << err;
}

TEST(PortalScript, TheCheckAddressComesFromTheCommandLineOrItsVariableAndIsAWebAddress)
{
    testing_support::TestEnvironment t;
    // With no variables, only the flags can set options.
    auto none = [](const std::string&) -> std::optional<std::string> { return std::nullopt; };
    auto variable = [](const std::string& name) -> std::optional<std::string> {
        return name == "LINGDU_CONNECTIVITY_URL" ? std::optional<std::string>("http://variable.test/check")
                                                 : std::nullopt;
    };
    shell::ShellOptions flag, fromVariable, refused;
    // This parse gets a full launch set, including the simulated radio with the portal scenario, a
    // position and a data directory, because it is later assembled into an environment.
    ASSERT_FALSE(shell::parseOptions({"--connectivity-url", "https://check.test/204", "--radio", "simulated",
                                      "--scenario", std::string(LINGDU_RESOURCE_DIR) + "/scenarios/portal.json",
                                      "--position", "31.2304,121.4737", "--data-dir", t.dataDir().string()},
                                     flag, none));
    ASSERT_FALSE(shell::parseOptions({}, fromVariable, variable));
    EXPECT_EQ(fromVariable.config.connectivityURL, "http://variable.test/check");
    // A file address is refused, so parseOptions returns a message. Only the http and https forms
    // shown here pass.
    EXPECT_TRUE(shell::parseOptions({"--connectivity-url", "file:///etc/passwd"}, refused, none));

    std::string error;
    auto e = shell::assembleEnvironment(flag, error);
    ASSERT_TRUE(e) << error;
    // The assembled environment's config carries the flag's URL unchanged.
    EXPECT_EQ(e->config.connectivityURL, "https://check.test/204");
}
