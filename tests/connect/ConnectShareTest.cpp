// Sharing a joined network's password and telling the service how joins with its
// passwords went, on the scan-and-connect screen: a simulated radio, a manual clock and
// a fake service that answers the password, share and report requests.
#include "connect/LDFWModuleMainController.h"
#include "menu/MyMenuView.h"
#include "platform/foundation/NSNotificationCenter.h"
#include "platform/foundation/NSUserDefaults.h"
#include "platform/positioning/FixedPositionSource.h"
#include "platform/uikit/UIApplication.h"
#include "platform/uikit/UINavigationController.h"
#include "platform/uikit/UIWindow.h"
#include "service/LDFreeWifiManager.h"
#include "service/OfflineStore.h"
#include "service/ShareOffer.h"
#include "service/WifiShareManager.h"
#include "tests/service/FreeWifiTestSupport.h"
#include "tests/wifi/WiFiTestFixture.h"
#include "ui/CustomizedHUD.h"

using namespace platform;
using wifi_test::ap;

namespace {

// Each BSSID keys the radio's access points, the service's `shared` map and the offline store
// alike, so a test names a network by one of these four strings throughout.
const std::string kHome = "00:1c:f0:0a:07:01", kCafe = "00:1c:f0:0a:07:02", kOpen = "00:1c:f0:0a:07:03",
                  kLock = "00:1c:f0:0a:07:04";

// The service's side: a sign key, the passwords of `shared`, and every share and report
// it was sent, decrypted.
struct ShareService {
    // setUp fills only Cafe and Lock; Lock's entry differs from the radio's "lock-pw", so a join
    // with the service's password for Lock ends as a wrong password.
    std::map<std::string, std::string> shared; // BSSID → password
    // Returned unchanged to every share request; a test sets it to errno 1014 to drive the
    // screen's failure message.
    std::string shareAnswer = R"({"errno":0})";
    // Guards `shares` and `reports`, which the handler appends to on request threads while the
    // test reads them through sharesSeen and reportsSeen; `shared` is read without it.
    std::mutex mutex;
    std::vector<nlohmann::json> shares, reports;

    // Takes the body text after the first blank line up to the next CRLF, Base64-decodes and
    // DES-ECB-decrypts it with the key derived from `method`, then parses the result as JSON;
    // yields nullopt when decryption gives nothing.
    static std::optional<nlohmann::json> params(const HttpRequest& r, const std::string& method)
    {
        std::string body(r.body.begin(), r.body.end());
        auto start = body.find("\r\n\r\n") + 4;
        auto clear = DESEncryptOrDecrypt::LDfwDESBase64WithECB(body.substr(start, body.find("\r\n", start) - start),
                                                               true, DESEncryptOrDecrypt::kCCDecrypt,
                                                               LDFreeWiFiNetParse::generateDesKey(method));
        // nlohmann::json::parse throws on text that decrypts but is not JSON, so only a failed
        // decryption becomes nullopt.
        return clear ? std::optional(nlohmann::json::parse(*clear)) : std::nullopt;
    }
    void install(testing_support::FakeHttp& http)
    {
        // Requests are routed by the "method=<name>&" marker in the URL; the trailing '&' stops a
        // method name from matching a longer name it prefixes.
        http.setHandler([this](const HttpRequest& r) {
            using testing_support::FakeHttp;
            auto is = [&](const std::string& m) { return r.url.find("method=" + m + "&") != std::string::npos; };
            if (is(LDFreeWiFiNetParse::kMethodGetConfig))
                return FakeHttp::answer(
                    200,
                    nlohmann::json{
                        {"errno", 0},
                        {"data", {{"url", service_test::sealed("key", LDFreeWiFiNetParse::kMethodGetConfig)}}}}
                        .dump());
            // Answers only for asked networks found in `shared`, each with status 0; an
            // undecryptable body counts as an empty ask, giving an empty list rather than a
            // failure.
            if (is(LDFreeWiFiNetParse::kMethodPassword)) {
                nlohmann::json list = nlohmann::json::array();
                auto asked = params(r, LDFreeWiFiNetParse::kMethodPassword).value_or(nlohmann::json::array());
                for (const auto& n : asked)
                    if (auto found = shared.find(n["mac"]); found != shared.end())
                        list.push_back({{"mac", found->first}, {"pwd", found->second}, {"status", 0}});
                return FakeHttp::answer(200, service_test::listAnswer(list, LDFreeWiFiNetParse::kMethodPassword));
            }
            // Held only for the share and report branches, the two that append to vectors the test
            // reads.
            std::lock_guard lock(mutex);
            if (is(LDFreeWiFiNetParse::kMethodShare)) {
                // Each share is kept decrypted and in arrival order before the canned
                // `shareAnswer` goes back.
                shares.push_back(*params(r, LDFreeWiFiNetParse::kMethodShare));
                return FakeHttp::answer(200, shareAnswer);
            }
            if (is(LDFreeWiFiNetParse::kMethodReport)) {
                reports.push_back(*params(r, LDFreeWiFiNetParse::kMethodReport));
                return FakeHttp::answer(200, R"({"errno":0})");
            }
            // Every method not routed above gets FakeHttp::failure().
            return FakeHttp::failure();
        });
    }
    // Returns a copy taken under the lock, so the caller inspects a stable snapshot while reports
    // may still be arriving.
    std::vector<nlohmann::json> sharesSeen()
    {
        std::lock_guard lock(mutex);
        return shares;
    }
    std::vector<nlohmann::json> reportsSeen()
    {
        std::lock_guard lock(mutex);
        return reports;
    }
};

// The constructor runs setUp and the destructor waits in quiet() until the radio, nearby-data
// requests and shares are idle, so no thread outlives the test's environment.
class ConnectShare : public wifi_test::WiFiFixture {
protected:
    ConnectShare() { setUp(); }
    ~ConnectShare() override { quiet(); }

    // Home has the system's saved password; the service has Cafe's (wrongly for Lock).
    void setUp()
    {
        // The fixed position 30.5/114.25 reappears as "lat"/"lng" in the share the service
        // receives.
        t.env().reachability = std::make_shared<service_test::FixedReachability>();
        t.env().positionSource = std::make_shared<FixedPositionSource>(CLLocation(30.5, 114.25));
        service.shared = {{kCafe, "cafe-pw"}, {kLock, "not-it"}};
        service.install(t.http());
        // Scans answer at once, while a join takes kJoinSeconds of the manual clock, which join()
        // advances.
        radio->setDelays(0, kJoinSeconds);
        radio->setAccessPoints({ap("Home", kHome, WiFiSecurity::WPA2, "home-pw"),
                                ap("Cafe", kCafe, WiFiSecurity::WPA2, "cafe-pw"), ap("Open", kOpen),
                                ap("Lock", kLock, WiFiSecurity::WPA2, "lock-pw")});
        // Only Home has a password saved by the system, which makes it the only network the share
        // question can be about.
        radio->setSavedPassword("Home", "home-pw");
        NSUserDefaults::standardUserDefaults().setFlag("hasSelected"); // no switching warning
    }
    // Until nothing is left to run: a scan the radio still reports starts a request
    // thread, which must end before the environment is renewed under it.
    void quiet()
    {
        // Idle means the radio has no pending work, no nearby-data request is running and the
        // share manager has nothing in flight.
        const auto idle = [&] {
            return radio->idle() && !LDFreeWifiManager::sharedInstance()->isRequestNearByWifiData.load() &&
                WifiShareManager::sharedInstance()->idle();
        };
        // Draining the loop can start new work, such as a request thread for a scan the radio
        // reports late, so idleness is checked again after each round; after ten rounds the test
        // fails instead of hanging.
        for (int round = 0; round < 10; ++round) {
            t.loop().runUntil(idle);
            t.loop().runUntilIdle();
            if (idle())
                return;
        }
        ADD_FAILURE() << "the radio, a request or a share never went idle";
    }
    void present()
    {
        // The screen sits inside a navigation controller in a 320x568 key window; the first load
        // must finish with the radio idle before the test acts.
        screen = std::make_shared<LDFWModuleMainController>();
        nav = UINavigationController::initWithRootViewController(screen);
        window = std::make_shared<UIWindow>(CGRect{{0, 0}, {320, 568}});
        window->setRootViewController(nav);
        window->makeKeyAndVisible();
        t.loop().runUntilIdle();
        ASSERT_TRUE(t.loop().runUntil([&] { return screen->isFirstLoad() && radio->idle(); }));
        quiet();
        t.loop().runUntilIdle();
    }
    std::shared_ptr<LDWifiNetwork> network(const std::string& bssid)
    {
        return LDScanWifiManager::sharedInstance()->networksDictionary()[bssid];
    }
    // Joins `bssid` and lets the join's answer arrive; the 5-second outcome is still due.
    void join(const std::string& bssid)
    {
        // Starts the join, waits for the radio to take it, advances the 2-second join delay, then
        // waits until association has ended; the controller's own outcome delay is left for
        // outcome().
        screen->beginAssociateWifi(network(bssid));
        ASSERT_TRUE(t.loop().runUntil([&] { return radio->idle(); }));
        t.loop().advance(kJoinSeconds);
        ASSERT_TRUE(t.loop().runUntil([&] { return radio->idle() && !radio->isAssociating(); }));
        t.loop().runUntilIdle();
    }
    void outcome()
    {
        // Only after this delay can the share question or a report follow a join.
        t.loop().advance(LDFWModuleMainController::kOutcomeDelay);
        t.loop().runUntilIdle();
    }
    std::shared_ptr<UIAlertView> shareQuestion() const
    {
        // Matches by WifiSharePrompt's tag, so other visible alerts, such as the one a case opens,
        // are not mistaken for the question.
        for (const auto& a : UIApplication::sharedApplication().visibleAlerts())
            if (a->tag() == WifiSharePrompt::kAlertTag)
                return a;
        return nullptr;
    }
    std::optional<std::string> hudText() const
    {
        // Uses the first CustomizedHUD among the screen's subviews; nullopt when none is shown.
        for (auto& v : screen->view()->subviews())
            if (auto hud = std::dynamic_pointer_cast<CustomizedHUD>(v))
                return hud->labelText();
        return std::nullopt;
    }
    // Waits for the message a share or a look-up ends with.
    std::string messageAfterRequests()
    {
        // Waits until the share manager is idle, so the HUD shows the final message; an absent HUD
        // reads as "".
        EXPECT_TRUE(t.loop().runUntil([] { return WifiShareManager::sharedInstance()->idle(); }));
        t.loop().runUntilIdle();
        return hudText().value_or("");
    }

    // Shared by setDelays in setUp and by join(), which advances exactly this much.
    static constexpr double kJoinSeconds = 2.0;
    ShareService service;
    std::shared_ptr<LDFWModuleMainController> screen;
    std::shared_ptr<UINavigationController> nav;
    std::shared_ptr<UIWindow> window;
};

TEST_F(ConnectShare, AJoinWithTheSystemsPasswordAsksOnceAfterTheOutcomeAndSharesOnlyOnYes)
{
    present();
    join(kHome);
    // The question waits for the controller's outcome delay, not just the radio's join.
    EXPECT_FALSE(shareQuestion()) << "not before the join's 5-second outcome";
    outcome();
    auto question = shareQuestion();
    ASSERT_TRUE(question);
    EXPECT_EQ(question->title(), "分享WiFi");
    EXPECT_EQ(question->message(), "把“Home”的密码分享给附近的人吗？分享后他们可以免费连接。");
    EXPECT_EQ(question->buttonTitleAtIndex(0), "不了");
    EXPECT_EQ(question->buttonTitleAtIndex(1), "分享");
    EXPECT_TRUE(service.sharesSeen().empty()) << "nothing is sent before the answer";

    // Index 1 is the share button; index 0 declines.
    question->tapButtonAtIndex(1);
    EXPECT_EQ(messageAfterRequests(), "分享成功，谢谢！");
    auto shares = service.sharesSeen();
    ASSERT_EQ(shares.size(), 1u);
    // WPA2 is sent as "wpa", with the fixed position from setUp.
    EXPECT_EQ(shares[0],
              (nlohmann::json{{"mac", kHome},
                              {"ssid", "Home"},
                              {"pwd", "home-pw"},
                              {"security", "wpa"},
                              {"lat", 30.5},
                              {"lng", 114.25}}));
    // A successful share also stores the password in the offline store.
    EXPECT_EQ(OfflineStore::sharedInstance()->passwordsFor({kHome}),
              (std::map<std::string, std::string>{{kHome, "home-pw"}}));
    // Home joined with the system's saved password, so no report is due.
    EXPECT_TRUE(service.reportsSeen().empty()) << "the system's own password is not the service's to judge";

    // Asked once per network, across launches.
    NSUserDefaults::standardUserDefaults().synchronize();
    // The asked-before record must survive the defaults being reloaded; joining Open first makes
    // the next Home join a fresh one.
    t.restartDefaults();
    radio->associate(kOpen);
    settle();
    join(kHome);
    outcome();
    EXPECT_FALSE(shareQuestion());
}

TEST_F(ConnectShare, NoSendsNothingAndAFailedShareSaysSo)
{
    present();
    join(kHome);
    outcome();
    ASSERT_TRUE(shareQuestion());
    // Declining sends nothing, and quiet() lets any stray request finish before checking.
    shareQuestion()->tapButtonAtIndex(0); // 不了
    t.loop().runUntilIdle();
    quiet();
    EXPECT_TRUE(service.sharesSeen().empty());

    // The service refuses (too many shares): the failure message, nothing kept.
    service.shareAnswer = R"({"errno":1014})";
    // Clearing the asked record lets the question appear for Home again.
    NSUserDefaults::standardUserDefaults().removeObjectForKey(ShareOffer::kAskedKey);
    radio->associate(kOpen);
    settle();
    join(kHome);
    outcome();
    ASSERT_TRUE(shareQuestion());
    shareQuestion()->tapButtonAtIndex(1);
    EXPECT_EQ(messageAfterRequests(), "分享失败，请稍后再试");
    EXPECT_EQ(service.sharesSeen().size(), 1u);
    // A refused share keeps nothing in the offline store.
    EXPECT_TRUE(OfflineStore::sharedInstance()->passwordsFor({kHome}).empty());
}

TEST_F(ConnectShare, TheQuestionIsNotAskedWhenItShouldNotBe)
{
    struct Case {
        const char* what;
        std::string bssid;
        std::function<void()> before; // before the join
        std::function<void()> during; // between the join and its outcome
    };
    // Each case joins once, then checks twice: after the outcome and, for Home, again after the
    // app becomes active, so a question deferred to reactivation is caught.
    const Case cases[] = {
        {"an open network", kOpen, nullptr, nullptr},
        {"a network the service shared", kCafe, nullptr, nullptr},
        {"no saved password", kLock, [this] { service.shared.erase(kLock); }, nullptr},
        {"asked before", kHome, [] { ShareOffer::rememberAsked(kHome); }, nullptr},
        {"another alert open", kHome, nullptr,
         [] { UIAlertView::make(std::string("x"), std::string("y"), {}, std::string("ok"))->show(); }},
        {"the application in the background", kHome, nullptr,
         [this] {
             auto& centre = NSNotificationCenter::defaultCenter();
             centre.postNotificationName(UIApplicationWillResignActiveNotification);
             centre.postNotificationName(UIApplicationDidEnterBackgroundNotification);
             t.loop().runUntilIdle();
         }},
    };
    bool first = true;
    for (const auto& c : cases) {
        // From the second case on, the fixture is reset and setUp reinstalls the service and the
        // radio, so cases do not leak state into each other.
        if (!first) {
            quiet();
            startOver();
            setUp();
        }
        first = false;
        if (c.before)
            c.before();
        present();
        join(c.bssid);
        if (c.during)
            c.during();
        outcome();
        EXPECT_FALSE(shareQuestion()) << c.what;
        if (c.bssid == kHome)
            NSNotificationCenter::defaultCenter().postNotificationName(UIApplicationDidBecomeActiveNotification);
        outcome();
        EXPECT_FALSE(shareQuestion()) << c.what << ", later";
        // Leftover alerts, such as the one a case opens, are dismissed so the next case starts
        // with none.
        for (const auto& a : UIApplication::sharedApplication().visibleAlerts())
            a->dismissWithClickedButtonIndex(0, false);
    }
}

TEST_F(ConnectShare, JoinsWithTheServicesPasswordAreReportedUnlessTurnedOff)
{
    present();
    // Waiting until idle after each join keeps the reports in join order.
    auto joinOne = [&](const std::string& bssid) { // reports go on threads of their own: one at a time
        join(bssid);
        quiet();
    };
    joinOne(kLock); // the service's password is wrong
    joinOne(kCafe); // the service's password is right
    // From here the radio fails joins for a reason other than the password.
    radio->setJoinOutcome(JoinOutcome::Fail);
    joinOne(kLock); // fails for another reason
    joinOne(kHome); // the system's own password: not reported
    auto reports = service.reportsSeen();
    ASSERT_EQ(reports.size(), 3u);
    EXPECT_EQ(reports[0], (nlohmann::json{{"mac", kLock}, {"result", "wrong_password"}}));
    EXPECT_EQ(reports[1], (nlohmann::json{{"mac", kCafe}, {"result", "joined"}}));
    EXPECT_EQ(reports[2], (nlohmann::json{{"mac", kLock}, {"result", "failed"}}));
    outcome();
    // Reports never produce an alert, even after the outcome delay.
    EXPECT_TRUE(UIApplication::sharedApplication().visibleAlerts().empty()) << "a report is never shown";

    // With reportJoins off, a join with the service's password adds no report.
    t.env().config.reportJoins = false;
    radio->setJoinOutcome(JoinOutcome::Password);
    join(kLock);
    quiet();
    EXPECT_EQ(service.reportsSeen().size(), 3u);
}

TEST_F(ConnectShare, TheMenuSharesTheCurrentNetworkOrSaysWhyNot)
{
    struct Case {
        const char* what;
        std::optional<std::string> current;
        std::string message;
    };
    // Without Lock in the service, the "no saved password" case has no password from either side.
    service.shared.erase(kLock);
    const Case cases[] = {
        {"not joined", std::nullopt, "当前未连接WiFi"},
        {"open", kOpen, "当前WiFi无需密码"},
        {"shared by the service", kCafe, "当前WiFi已被共享"},
        {"no saved password", kLock, "未找到此WiFi的密码"},
    };
    for (const auto& c : cases) {
        // The current network is set before present(), so the screen's scan sees it.
        radio->associate(c.current);
        settle();
        present();
        // Sends the menu's share tag, as tapping the menu's share item would.
        screen->menuView(*MyMenuView::initWithFrame(CGRectMake(0, 0, 276, 568)), MyMenuView::kShareTag);
        EXPECT_EQ(messageAfterRequests(), c.message) << c.what;
        EXPECT_FALSE(shareQuestion()) << c.what;
    }
    // The service is asked when the screen's own scan does not know: it has had Lock's
    // password since the scan.
    radio->setSavedPassword("Lock", "lock-pw");
    service.shared[kLock] = "lock-pw";
    screen->menuView(*MyMenuView::initWithFrame(CGRectMake(0, 0, 276, 568)), MyMenuView::kShareTag);
    EXPECT_EQ(messageAfterRequests(), "当前WiFi已被共享");

    // Home: the service lacks it, the system has its password.
    radio->associate(kHome);
    settle();
    screen->menuView(*MyMenuView::initWithFrame(CGRectMake(0, 0, 276, 568)), MyMenuView::kShareTag);
    messageAfterRequests();
    auto question = shareQuestion();
    ASSERT_TRUE(question);
    EXPECT_EQ(question->message(), "把“Home”的密码分享给附近的人吗？分享后他们可以免费连接。");
    // The question is kept among the screen's alerts, so it closes along with them.
    EXPECT_EQ(screen->alerts().back(), question) << "closed with the screen's other alerts";
    question->tapButtonAtIndex(1);
    EXPECT_EQ(messageAfterRequests(), "分享成功，谢谢！");
    ASSERT_EQ(service.sharesSeen().size(), 1u);
    EXPECT_EQ(service.sharesSeen()[0]["mac"], kHome);
}

} // namespace
