// The list screen on a network behind a captive portal: the header's line and login
// button, a search the portal answered in the service's place, and the refresh once the
// user comes back logged in. Against lingdu-service, with a transport that lets the
// "portal" answer instead while the test says so.
#include "service/OfflineStore.h"
#include "tests/app/AppHarness.h"

#include "platform/wifi/ConnectivityMonitor.h"
#include "platform/wifi/SimulatedWiFiBackend.h"
#include "ui/ConnectivityLine.h"

#include <gtest/gtest.h>

using app_testing::Harness;
using namespace platform;
using testing_support::FakeHttp;

namespace {

const std::string kMall = "28:6e:d4:88:14:02";

// What answers the application's requests: the service, or a portal in its place.
class PortalTransport final : public HttpTransport {
public:
    enum class Answer { Service, Redirect, LoginPage, ServiceError };
    explicit PortalTransport(std::shared_ptr<HttpTransport> service)
        : m_service(std::move(service))
    {
    }
    HttpResponse send(const HttpRequest& request) override
    {
        switch (answer.load()) {
        case Answer::Redirect: {
            auto r = FakeHttp::answer(302, "");
            r.headers = {{"Location", "http://10.1.0.1/portal/login"}};
            return r;
        }
        case Answer::LoginPage:
            return FakeHttp::answer(200, "<html><body><form>同意条款并上网</form></body></html>");
        case Answer::ServiceError:
            return FakeHttp::answer(503, R"({"errno":1500})");
        case Answer::Service:
            break;
        }
        return m_service->send(request);
    }
    std::atomic<Answer> answer{Answer::Service};

private:
    std::shared_ptr<HttpTransport> m_service;
};

struct PortalList : Harness {
    PortalList()
        : Harness([] {
            testing_support::ServiceFixture::Options o;
            o.hotspots = {
                testing_support::ServiceFixture::hotspot("00:11:22:33:44:01", "CafeNet", "latte", kLat + 0.0002, kLng)};
            return o;
        }())
    {
        auto mall = SimulatedAccessPoint{};
        mall.ap.ssid = "HUAWEI-Mall-Free";
        mall.ap.bssid = kMall;
        mall.connectivity = Connectivity::Portal;
        WiFiScenario scenario;
        scenario.accessPoints = {mall};
        scenario.current = kMall;
        radio = SimulatedWiFiBackend::make(scenario);
        t.env().wifi = radio;
        t.env().http = portal;
    }
    ~PortalList()
    {
        t.loop().runUntil([&] { return radio->idle(); });
    }
    // The answer to every request from now on, and a new search with it.
    void searchWith(PortalTransport::Answer answer)
    {
        portal->answer = answer;
        screen->refreshNearWifi();
        settle();
    }
    void reach(Connectivity c)
    {
        radio->setConnectivity(kMall, c);
        ConnectivityMonitor::sharedInstance()->check();
        t.loop().runUntil([&] { return radio->idle(); });
        t.loop().runUntilIdle();
    }

    std::shared_ptr<SimulatedWiFiBackend> radio;
    std::shared_ptr<PortalTransport> portal = std::make_shared<PortalTransport>(http);
};

} // namespace

TEST(PortalSearch, APortalsAnswerEndsTheSearchWithThePortalLineAndLoggingInRefreshesTheList)
{
    PortalList h;
    h.portal->answer = PortalTransport::Answer::Redirect;
    h.launch();
    ASSERT_TRUE(h.settle());
    auto header = h.screen->headerView();
    EXPECT_EQ(header->nameLabel()->text(), "HUAWEI-Mall-Free");
    EXPECT_EQ(header->infoLabel()->text(), ConnectivityLine::kPortal);
    EXPECT_FALSE(header->loginButton()->isHidden());
    // The sign key's request met the portal.
    EXPECT_EQ(h.hudText(), ConnectivityLine::kPortal);

    // "去登录" opens the check address in the browser, where the portal shows its page.
    header->loginButton()->sendActionsForControlEvents(UIControlEventTouchUpInside);
    EXPECT_EQ(h.t.urlOpener().opened(),
              std::vector<std::string>{"http://" + h.service.webHost() + "/app/generate_204"});

    // Logged in there; coming back to the application checks again and searches again.
    h.radio->setConnectivity(kMall, Connectivity::Full);
    h.portal->answer = PortalTransport::Answer::Service;
    auto& app = UIApplication::sharedApplication();
    app.resignActive();
    app.enterBackground();
    h.t.loop().advance(1.5);
    app.enterForeground();
    app.becomeActive();
    h.t.loop().runUntil([&] { return h.radio->idle(); });
    ASSERT_TRUE(h.settle());
    EXPECT_EQ(header->infoLabel()->text(), "连接成功！");
    EXPECT_TRUE(header->loginButton()->isHidden());
    EXPECT_EQ(h.rowNames(), std::vector<std::string>{"CafeNet"});
    EXPECT_FALSE(h.hudText());
}

TEST(PortalSearch, OnlyAnAnswerThatIsNotTheServicesOnABehindPortalNetworkGetsThePortalLine)
{
    PortalList h;
    h.launch();
    ASSERT_TRUE(h.settle()); // the sign key is stored: failures below are the nearby request's
    ASSERT_EQ(h.rowNames(), std::vector<std::string>{"CafeNet"});
    struct Case {
        Connectivity reach;
        PortalTransport::Answer answer;
        std::string message;
    };
    const Case cases[] = {
        {Connectivity::Portal, PortalTransport::Answer::Redirect, ConnectivityLine::kPortal},
        {Connectivity::Portal, PortalTransport::Answer::LoginPage, ConnectivityLine::kPortal},
        {Connectivity::Portal, PortalTransport::Answer::ServiceError, "请连接网络后重试"},
        {Connectivity::Full, PortalTransport::Answer::LoginPage, "请连接网络后重试"},
        {Connectivity::Limited, PortalTransport::Answer::Redirect, "请连接网络后重试"},
    };
    for (const auto& c : cases) {
        h.reach(c.reach);
        ASSERT_EQ(ConnectivityMonitor::sharedInstance()->state(), c.reach);
        OfflineStore::sharedInstance()->clear(); // what the screen says with nothing kept for offline use
        h.searchWith(c.answer);
        EXPECT_EQ(h.hudText(), c.message) << connectivityName(c.reach) << " " << int(c.answer);
        EXPECT_EQ(h.screen->headerView()->infoLabel()->text(), ConnectivityLine::text(c.reach).value_or("连接成功！"));
        h.t.loop().advance(1.5);
    }
}
