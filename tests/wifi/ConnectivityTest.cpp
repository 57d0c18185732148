// How far the joined network reaches: the application's own probe against loopback
// servers, and the monitor over the simulated radio (the scenario's key, or the probe
// where the radio does not know) on the manual clock.
#include "platform/foundation/ForeignAnswers.h"
#include "platform/wifi/ConnectivityMonitor.h"
#include "tests/service/RawHttpServer.h"
#include "tests/wifi/WiFiTestFixture.h"

#include <atomic>

using namespace platform;
using service_test::RawHttpServer;
using testing_support::FakeHttp;

// The probe sends one real GET through curl with a 0.3 s timeout. A 204 means Full, any other
// answer (a redirect or an HTML page) means Portal, and silence until the timeout means Limited.
TEST(ConnectivityProbe, NoContentIsFullAnyOtherAnswerIsAPortalAndSilenceIsLimited)
{
    struct Case {
        const char* what;
        std::optional<std::string> reply; // nothing: the server never answers
        Connectivity expected;
    };
    const Case cases[] = {
        {"204", std::string("HTTP/1.1 204 No Content\r\nConnection: close\r\n\r\n"), Connectivity::Full},
        {"302 to a login page",
         std::string("HTTP/1.1 302 Found\r\nLocation: http://10.1.0.1/login?from=generate_204\r\n"
                     "Content-Length: 0\r\nConnection: close\r\n\r\n"),
         Connectivity::Portal},
        {"200 with HTML",
         service_test::httpAnswer("<html><form action=/login>同意并上网</form></html>", "Content-Type: text/html\r\n"),
         Connectivity::Portal},
        {"no answer", std::nullopt, Connectivity::Limited},
    };
    CurlTransport curl;
    for (const auto& c : cases) {
        // Each case gets a fresh server, so the one request the probe sends is counted and its
        // request line checked for that case alone.
        RawHttpServer server(c.reply);
        EXPECT_EQ(ConnectivityProbe::probe(curl, server.url("/app/generate_204"), 0.3), c.expected) << c.what;
        ASSERT_EQ(server.requests().size(), 1u) << c.what;
        EXPECT_EQ(server.requests()[0].rfind("GET /app/generate_204 HTTP/1.1\r\n", 0), 0u) << server.requests()[0];
    }
    // Nobody listening at all: no answer either.
    std::string closed;
    {
        // The server is destroyed at the end of this block, so its URL names a port nobody listens
        // on.
        RawHttpServer gone(std::nullopt);
        closed = gone.url("/app/generate_204");
    }
    EXPECT_EQ(ConnectivityProbe::probe(curl, closed, 0.3), Connectivity::Limited);
}

// A JSON body is the service's own answer whatever its status, even 503. A redirect, HTML or an
// empty body is foreign. A transport failure is not foreign, since nothing answered at all.
TEST(ForeignAnswers, ARedirectOrAnythingButJsonIsNotTheServicesAnswer)
{
    struct Case {
        long status;
        const char* body;
        bool failed; // the transport failed: nobody answered
        bool foreign;
    };
    const Case cases[] = {
        {200, R"({"errno":0,"data":{}})", false, false},
        {503, R"({"errno":1500})", false, false},
        {302, "", false, true},
        {200, "<html>login</html>", false, true},
        {200, "", false, true},
        {0, "", true, false},
    };
    for (const auto& c : cases) {
        HttpResponse r = c.failed ? FakeHttp::failure() : FakeHttp::answer(c.status, c.body);
        EXPECT_EQ(ForeignAnswers::isForeign(r), c.foreign) << c.status << " " << c.body;
    }
}

namespace {

// The first scenario gives kStation portal connectivity and gives kHome no connectivity key.
const std::string kStation = "00:1c:f0:0a:07:01", kHome = "00:1c:f0:0a:07:02";

class JoinedNetworkReach : public wifi_test::WiFiFixture {
protected:
    // Every connectivity change is recorded with its thread. Every probe that reaches the fake
    // HTTP layer is counted and answered with 204 or a 302 login page, depending on `answer`,
    // which tests flip to stand for logging in.
    JoinedNetworkReach()
    {
        record(ConnectivityMonitor::didChangeNotification);
        t.http().setHandler([this](const HttpRequest&) {
            ++probes;
            return answer.load() == 204 ? FakeHttp::answer(204, "") : FakeHttp::answer(302, "<html>login</html>");
        });
    }
    void joinNow(const std::optional<std::string>& bssid)
    {
        // Settling lets the radio thread deliver the association before the test looks at the
        // monitor.
        radio->associate(bssid);
        settle();
    }
    bool reaches(Connectivity c)
    {
        // Runs the main loop until the monitor reports c, giving up at the limit of 10 passed to
        // runUntil.
        return t.loop().runUntil([&] { return monitor->state() == c; }, 10);
    }
    // Lets `seconds` pass on the manual clock, letting probes in flight answer.
    void pass(double seconds)
    {
        t.loop().advance(seconds);
        // Advancing the clock may start a recheck. Waiting until the monitor stops probing, then
        // until the loop is idle, lets that probe's answer reach the state before probes are
        // counted.
        t.loop().runUntil([&] { return !monitor->probing(); });
        t.loop().runUntilIdle();
    }

    std::shared_ptr<ConnectivityMonitor> monitor = ConnectivityMonitor::sharedInstance();
    std::atomic<int> probes{0};
    std::atomic<int> answer{302};
};

} // namespace

TEST_F(JoinedNetworkReach, TheSimulatedRadioTellsTheJoinedNetworksReachFromItsScenario)
{
    std::string error;
    auto scenario = WiFiScenario::fromJson(nlohmann::json::parse(R"({"accessPoints": [
            {"ssid": "Station-Free", "bssid": "00:1c:f0:0a:07:01", "connectivity": "portal"},
            {"ssid": "Home", "bssid": "00:1c:f0:0a:07:02"},
            {"ssid": "Lab", "bssid": "00:1c:f0:0a:07:03", "connectivity": "limited"}]})"),
                                           &error);
    ASSERT_TRUE(scenario) << error;
    radio->setAccessPoints(scenario->accessPoints);
    // "none" is refused as a scenario connectivity value.
    EXPECT_FALSE(WiFiScenario::fromJson(
        nlohmann::json::parse(R"({"accessPoints": [{"bssid": "00:1c:f0:0a:07:01", "connectivity": "none"}]})")));

    struct Step {
        std::optional<std::string> bssid;
        Connectivity expected;
    };
    // Joining with no BSSID leaves the network, which reads as None. Home has no key and reads as
    // Full.
    for (const Step& s : {Step{kStation, Connectivity::Portal}, Step{kHome, Connectivity::Full},
                          Step{"00:1c:f0:0a:07:03", Connectivity::Limited}, Step{std::nullopt, Connectivity::None}}) {
        joinNow(s.bssid);
        EXPECT_TRUE(reaches(s.expected)) << s.bssid.value_or("none") << ": " << connectivityName(monitor->state());
    }
    // Each access point here carries a connectivity value from the scenario, so the monitor takes
    // that value and the HTTP handler is never reached.
    EXPECT_EQ(probes.load(), 0) << "the radio knew: nothing to ask";
    // Every change was posted on the main thread.
    ASSERT_FALSE(seen().empty());
    for (const auto& [name, onMain] : seen())
        EXPECT_TRUE(onMain) << name;

    // A login on the portal's page is seen by the next check, not before.
    joinNow(kStation);
    ASSERT_TRUE(reaches(Connectivity::Portal));
    settle(); // the join's own check may still be with the radio: it would see the login
    // The login is shown by changing the radio's answer for the station. The monitor learns it
    // only at its next check, which becoming active triggers.
    radio->setConnectivity(kStation, Connectivity::Full);
    settle();
    EXPECT_EQ(monitor->state(), Connectivity::Portal);
    monitor->applicationDidBecomeActive();
    EXPECT_TRUE(reaches(Connectivity::Full));
}

TEST_F(JoinedNetworkReach, WhereTheRadioDoesNotKnowTheCheckAddressIsProbedAndAPortalAgainEvery30Seconds)
{
    // With the connectivity key cleared the radio cannot answer, so the monitor falls back to a
    // GET of the web host's check path with a 5 s timeout.
    auto station = wifi_test::ap("Station-Free", kStation);
    station.connectivity = std::nullopt;
    radio->setAccessPoints({station});
    joinNow(kStation);
    ASSERT_TRUE(reaches(Connectivity::Portal));
    ASSERT_EQ(t.http().requests().size(), 1u);
    EXPECT_EQ(t.http().requests()[0].url, "http://" + t.env().config.webHost + "/app/generate_204");
    EXPECT_EQ(t.http().requests()[0].method, "GET");
    EXPECT_EQ(t.http().requests()[0].timeoutSeconds, 5.0);

    // While a portal is seen, rechecks come every 30 s. After 29.5 s there is none, the further
    // 0.5 s brings the second, and the third, after another 30 s, gets the 204.
    pass(29.5);
    EXPECT_EQ(probes.load(), 1) << "never more often than every 30 s";
    pass(0.5);
    EXPECT_EQ(probes.load(), 2);
    answer = 204; // logged in
    pass(30);
    EXPECT_TRUE(reaches(Connectivity::Full));
    EXPECT_EQ(probes.load(), 3);
    // Once Full, 120 s more pass without a single probe.
    pass(120);
    EXPECT_EQ(probes.load(), 3) << "no rechecks once the internet is reached";

    // --connectivity-url replaces the web host's check path.
    t.env().config.connectivityURL = "http://portal-check.test/ok";
    // check() forces a probe at once. The probe goes to the configured URL, which checkAddress
    // also reports.
    monitor->check();
    ASSERT_TRUE(t.loop().runUntil([&] { return probes.load() == 4; }));
    EXPECT_EQ(t.http().requests().back().url, "http://portal-check.test/ok");
    EXPECT_EQ(ConnectivityMonitor::checkAddress(), "http://portal-check.test/ok");
    // Lets the fourth probe's 204 be applied before the test ends.
    t.loop().runUntil([&] { return monitor->state() == Connectivity::Full; });
}

TEST_F(JoinedNetworkReach, NothingIsProbedWhileTheApplicationIsInTheBackground)
{
    auto station = wifi_test::ap("Station-Free", kStation);
    station.connectivity = std::nullopt;
    auto home = wifi_test::ap("Home", kHome);
    home.connectivity = std::nullopt;
    radio->setAccessPoints({station, home});
    joinNow(kStation);
    ASSERT_TRUE(reaches(Connectivity::Portal));
    ASSERT_EQ(probes.load(), 1);

    // In the background no probe is sent for the 30 s rechecks, the new join or an explicit
    // check(). The new network stays Unknown until one is made.
    monitor->applicationDidEnterBackground();
    pass(95); // three rechecks' worth
    joinNow(kHome); // a new network, and a join
    radio->announce(WiFiEvent::JoinSucceeded);
    settle();
    monitor->check();
    pass(1);
    EXPECT_EQ(probes.load(), 1);
    EXPECT_EQ(monitor->state(), Connectivity::Unknown) << "the new network is not known until checked";

    answer = 204;
    // Becoming active runs the deferred check: exactly one more probe, whose 204 gives Full.
    monitor->applicationDidBecomeActive();
    EXPECT_TRUE(reaches(Connectivity::Full));
    EXPECT_EQ(probes.load(), 2);
}
