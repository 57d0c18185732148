// The scan-and-connect screen headless: a simulated radio, a manual clock, and the
// service request failing at once (the tests mark networks shared themselves).
#include "connect/LDFWModuleMainController.h"
#include "connect/ScanWifiRowView.h"
#include "menu/LDFeedbackViewController.h"
#include "menu/LDQuestionViewController.h"
#include "menu/MyMenuView.h"
#include "platform/foundation/NSNotificationCenter.h"
#include "platform/foundation/NSUserDefaults.h"
#include "platform/uikit/UIApplication.h"
#include "platform/uikit/UIImageView.h"
#include "platform/uikit/UINavigationController.h"
#include "platform/uikit/UIWindow.h"
#include "radio/LDScanWifiManager.h"
#include "service/LDFreeWifiManager.h"
#include "service/OfflineStore.h"
#include "tests/service/FreeWifiTestSupport.h"
#include "tests/wifi/WiFiTestFixture.h"
#include "ui/CustomizedHUD.h"

#include <thread>

using namespace platform;
using wifi_test::ap;

namespace {

const std::string kCafe = "00:1c:f0:0a:06:01", kMall = "00:1c:f0:0a:06:02", kLock = "00:1c:f0:0a:06:03",
                  kHome = "00:1c:f0:0a:06:04";

SimulatedAccessPoint withStrength(SimulatedAccessPoint p, double strength)
{
    p.ap.strength = strength;
    return p;
}

constexpr double kJoinSeconds = 2.0;

class ConnectScreen : public wifi_test::WiFiFixture {
protected:
    ConnectScreen()
    {
        t.http().setHandler([](const HttpRequest&) { return testing_support::FakeHttp::failure(); });
        radio->setDelays(0, kJoinSeconds);
        radio->setAccessPoints({withStrength(ap("Cafe", kCafe), 0.5), withStrength(ap("Mall", kMall), 0.9),
                                withStrength(ap("Lock", kLock, WiFiSecurity::WPA2, "pw"), 0.6),
                                withStrength(ap("Home", kHome), 0.8)});
    }
    ~ConnectScreen() override
    {
        t.loop().runUntil([] { return !LDFreeWifiManager::sharedInstance()->isRequestNearByWifiData.load(); });
    }

    // Presents the screen at the root, or pushed over `below`.
    void present(std::shared_ptr<UIViewController> below = nullptr)
    {
        screen = std::make_shared<LDFWModuleMainController>();
        nav = UINavigationController::initWithRootViewController(below ? below : screen);
        if (below)
            nav->pushViewController(screen, false);
        window = std::make_shared<UIWindow>(CGRect{{0, 0}, {320, 568}});
        window->setRootViewController(nav);
        window->makeKeyAndVisible();
        t.loop().runUntilIdle();
    }
    // Waits for the scan cycle that the screen started to end.
    void finishCycle()
    {
        ASSERT_TRUE(t.loop().runUntil([&] { return screen->isFirstLoad() && radio->idle(); }));
        ASSERT_TRUE(
            t.loop().runUntil([] { return !LDFreeWifiManager::sharedInstance()->isRequestNearByWifiData.load(); }));
        t.loop().runUntilIdle();
    }
    // What the service would do: marks networks shared and redraws as its answer would.
    void serviceShares(std::initializer_list<std::string> bssids)
    {
        auto all = LDScanWifiManager::sharedInstance()->networksDictionary();
        for (const auto& b : bssids)
            if (auto n = all[b])
                n->setIsLDWFOpen(true);
        screen->delegateShowWifiListViewAfterServer();
        t.loop().runUntilIdle();
    }
    std::vector<std::string> section(long s) const
    {
        std::vector<std::string> names;
        for (long r = 0; r < screen->list().numberOfRowsInSection(s); ++r)
            names.push_back(screen->list().rowAt(s, r)->name);
        return names;
    }
    std::optional<std::string> hudText() const
    {
        for (auto& v : screen->view()->subviews())
            if (auto hud = std::dynamic_pointer_cast<CustomizedHUD>(v))
                return hud->labelText();
        return std::nullopt;
    }
    std::shared_ptr<UIAlertView> lastAlert() const
    {
        return screen->alerts().empty() ? nullptr : screen->alerts().back();
    }
    void tapRow(long s, long r)
    {
        screen->didSelectRowAtIndexPath(*screen->tableView(), NSIndexPath::indexPathForRow(r, s));
        t.loop().runUntilIdle();
    }
    void tapOneTap()
    {
        screen->statusHeader()->autoBtnConnect()->sendActionsForControlEvents(UIControlEventTouchUpInside);
        t.loop().runUntilIdle();
    }
    std::string pageOneText() const { return screen->statusHeader()->connectWiFiStatus()->text(); }
    std::string pageTwoText() const { return screen->statusHeader()->successInfo()->text(); }
    bool onPageTwo() const { return screen->statusHeader()->onSecondPage(); }
    // Waits for the join the radio was asked for to report back.
    void joined()
    {
        ASSERT_TRUE(t.loop().runUntil([&] { return radio->idle(); }));
        t.loop().advance(kJoinSeconds);
        ASSERT_TRUE(t.loop().runUntil([&] { return radio->idle() && !radio->isAssociating(); }));
        t.loop().runUntilIdle();
    }

    std::shared_ptr<LDFWModuleMainController> screen;
    std::shared_ptr<UINavigationController> nav;
    std::shared_ptr<UIWindow> window;
};

TEST_F(ConnectScreen, ScanThenServiceAnswerBuildsSectionsAndRows)
{
    radio->associate(kHome);
    present();
    finishCycle();
    EXPECT_EQ(radio->scanCount(), 1);
    // Before the service: no shared section, the map button instead of the one-tap button.
    ASSERT_EQ(screen->list().numberOfSections(), 1);
    EXPECT_EQ(section(0), std::vector<std::string>{"Lock"});
    EXPECT_TRUE(screen->statusHeader()->autoBtnConnect()->isHidden());
    EXPECT_FALSE(screen->statusHeader()->autoBtnToMap()->isHidden());
    EXPECT_EQ(pageOneText(), "未发现免费WiFi，您可以通过WiFi地图查看离您最近的WiFi位置。");
    // The device is on Home: page 2 names it.
    EXPECT_TRUE(onPageTwo());
    EXPECT_EQ(screen->statusHeader()->currentWiFi()->text(), "Home");

    serviceShares({kCafe, kMall, kHome});
    ASSERT_EQ(screen->list().numberOfSections(), 2);
    EXPECT_EQ(section(0), (std::vector<std::string>{"Mall", "Cafe"})); // the joined Home is left out
    EXPECT_EQ(pageOneText(), "您也可在下方列表中自行选择连接");
    EXPECT_FALSE(screen->statusHeader()->autoBtnConnect()->isHidden());

    // Drawn rows: six tagged subviews, the separator hidden on each section's last row only.
    auto& table = *screen->tableView();
    for (long s = 0; s < 2; ++s) {
        auto header = screen->viewForHeaderInSection(table, s);
        auto label = std::dynamic_pointer_cast<UILabel>(header->viewWithTag(ScanWifiRowView::kHeaderLabelTag));
        EXPECT_EQ(label->text(), s == 0 ? "免费WiFi" : "其他WiFi");
        for (long r = 0; r < screen->list().numberOfRowsInSection(s); ++r) {
            auto cell = screen->cellForRowAtIndexPath(table, NSIndexPath::indexPathForRow(r, s));
            for (long tag : {11L, 20L, 21L, 22L, 31L, 41L})
                EXPECT_TRUE(cell->viewWithTag(tag)) << "tag " << tag;
            EXPECT_EQ(cell->viewWithTag(ScanWifiRowView::kSeparatorTag)->isHidden(),
                      r + 1 == screen->list().numberOfRowsInSection(s));
            EXPECT_EQ(cell->viewWithTag(ScanWifiRowView::kSharedTag)->isHidden(), s != 0);
        }
    }
}

TEST_F(ConnectScreen, FirstJoinWarnsThenJoinsAndShowsSuccessAfterFiveSeconds)
{
    present();
    finishCycle();
    serviceShares({kCafe, kMall});
    tapRow(0, 1); // Cafe
    auto warning = lastAlert();
    ASSERT_TRUE(warning);
    EXPECT_EQ(warning->tag(), LDFWModuleMainController::kSwitchAlertTag);
    EXPECT_TRUE(radio->joinAttempts().empty());

    warning->tapButtonAtIndex(1); // "去连接"
    t.loop().runUntilIdle();
    EXPECT_TRUE(onPageTwo());
    EXPECT_EQ(pageTwoText(), "拼命连接中...");
    tapRow(0, 0); // a second request while joining is ignored
    joined();
    ASSERT_EQ(radio->joinAttempts().size(), 1u);
    EXPECT_EQ(radio->joinAttempts()[0].ssid, "Cafe");

    t.loop().advance(4.9);
    t.loop().advance(0.2);
    EXPECT_TRUE(onPageTwo());
    EXPECT_EQ(pageTwoText(), "连接成功！");
    EXPECT_EQ(screen->statusHeader()->currentWiFi()->text(), "Cafe");
    EXPECT_FALSE(screen->statusHeader()->connectAnimation()->isAnimating());
    EXPECT_FALSE(screen->isConnecting());

    // Later requests join without a second warning.
    const auto alerts = screen->alerts().size();
    tapRow(0, 0);
    joined();
    EXPECT_EQ(screen->alerts().size(), alerts);
    EXPECT_EQ(radio->joinAttempts().size(), 2u);
}

TEST_F(ConnectScreen, FailedJoinOnAnotherNetworkShowsItThenTheFailureAfterFiveSeconds)
{
    NSUserDefaults::standardUserDefaults().setFlag("hasSelected");
    radio->associate(kHome);
    radio->setJoinOutcome(JoinOutcome::Fail);
    present();
    finishCycle();
    serviceShares({kCafe});
    tapRow(0, 0);
    joined();
    EXPECT_TRUE(onPageTwo()); // at once: the network the device is still on
    EXPECT_EQ(screen->statusHeader()->currentWiFi()->text(), "Home");
    t.loop().advance(5.0);
    t.loop().runUntilIdle();
    EXPECT_FALSE(onPageTwo());
    EXPECT_EQ(pageOneText(), "未能连接成功，可尝试再次连接");
}

TEST_F(ConnectScreen, LeavingWithinFiveSecondsDropsThePendingOutcome)
{
    NSUserDefaults::standardUserDefaults().setFlag("hasSelected");
    radio->setJoinOutcome(JoinOutcome::Fail);
    present();
    finishCycle();
    serviceShares({kCafe});
    tapRow(0, 0);
    joined();
    screen->viewWillDisappear(false);
    t.loop().advance(6.0);
    t.loop().runUntilIdle();
    EXPECT_NE(pageOneText(), "未能连接成功，可尝试再次连接");
}

TEST_F(ConnectScreen, OneTapExplainsOnceAndJoinsTheStrongestShared)
{
    NSUserDefaults::standardUserDefaults().setFlag("hasSelected");
    present();
    finishCycle();
    tapOneTap(); // no shared section yet: the explanation, then nothing to join
    auto explanation = lastAlert();
    ASSERT_TRUE(explanation);
    EXPECT_EQ(explanation->tag(), LDFWModuleMainController::kAutoConnectAlertTag);
    explanation->tapButtonAtIndex(1);
    t.loop().runUntilIdle();
    EXPECT_TRUE(radio->joinAttempts().empty());

    serviceShares({kCafe, kMall});
    const auto alerts = screen->alerts().size();
    tapOneTap();
    joined();
    EXPECT_EQ(screen->alerts().size(), alerts); // shown once only
    ASSERT_EQ(radio->joinAttempts().size(), 1u);
    EXPECT_EQ(radio->joinAttempts()[0].ssid, "Mall");
}

TEST_F(ConnectScreen, JoinChecksStopEarlyAndReleaseTheLock)
{
    NSUserDefaults::standardUserDefaults().setFlag("hasSelected");
    present();
    finishCycle();
    // A protected network the system cannot join and the service does not share.
    auto locked = screen->list().getIconObjByIndexPath(0, 0);
    ASSERT_TRUE(locked);
    locked->setCanAttemptJoin(false);
    tapRow(0, 0);
    ASSERT_TRUE(lastAlert());
    EXPECT_EQ(lastAlert()->title(), "凌渡提示");
    EXPECT_FALSE(screen->isConnecting());

    radio->setPowered(false);
    t.loop().runUntilIdle();
    locked->setCanAttemptJoin(true);
    tapRow(0, 0);
    EXPECT_EQ(hudText(), "请开启WiFi开关");
    EXPECT_FALSE(screen->isConnecting());
    EXPECT_TRUE(radio->joinAttempts().empty());
}

TEST_F(ConnectScreen, RadioOffClosesTheGateUntilTheCycleEnds)
{
    radio->setPowered(false);
    present();
    EXPECT_FALSE(screen->nothingView()->isHidden());
    EXPECT_TRUE(screen->tableView()->isHidden());
    EXPECT_EQ(hudText(), "需要开启WiFi开关才能搜索");
    // The line sits in the middle of the screen's view below the bar, not of the list.
    ASSERT_EQ(screen->nothingView()->subviews().size(), 1u);
    EXPECT_EQ(screen->nothingView()->subviews()[0]->frame(), CGRectMake(0, (568 - 20 - 64) / 2.0, 320, 20));
    t.loop().advance(1.5);

    // Back from another screen with the radio still off: no cycle, no message again.
    nav->pushViewController(std::make_shared<LDTViewController>(), false);
    t.loop().runUntilIdle();
    nav->popViewControllerAnimated(false);
    t.loop().runUntilIdle();
    EXPECT_FALSE(hudText());
    EXPECT_FALSE(screen->isFirstLoad());

    radio->setPowered(true);
    screen->viewDidAppear(false);
    t.loop().runUntilIdle();
    EXPECT_EQ(radio->scanCount(), 0); // the gate stays closed

    NSNotificationCenter::defaultCenter().postNotificationName(UIApplicationWillResignActiveNotification);
    NSNotificationCenter::defaultCenter().postNotificationName(UIApplicationDidBecomeActiveNotification);
    finishCycle();
    EXPECT_EQ(radio->scanCount(), 1);
    EXPECT_TRUE(screen->nothingView()->isHidden());
}

TEST_F(ConnectScreen, AppearanceClosesAlertsAndLinkChangesRebuildOnTheMainThread)
{
    present();
    finishCycle();
    serviceShares({kCafe, kMall});
    tapOneTap();
    ASSERT_TRUE(lastAlert());
    auto alert = lastAlert();
    EXPECT_TRUE(alert->isVisible());
    screen->viewDidAppear(false);
    EXPECT_FALSE(alert->isVisible());
    EXPECT_TRUE(screen->alerts().empty());
    finishCycle(); // the appearance started a new cycle: fresh networks
    EXPECT_EQ(radio->scanCount(), 2);
    serviceShares({kCafe, kMall});

    // The device moves onto Mall: the link change arrives off the main thread.
    radio->associate(kMall);
    t.loop().runUntil(
        [&] {
            return screen->statusHeader()->currentWiFi()->text() == "Mall" &&
                section(0) == std::vector<std::string>{"Cafe"};
        },
        3);
    EXPECT_EQ(screen->statusHeader()->currentWiFi()->text(), "Mall");
    EXPECT_EQ(section(0), std::vector<std::string>{"Cafe"});
}

TEST_F(ConnectScreen, LeavingMidScanAndComingBackScansAgain)
{
    radio->setDelays(1.0, kJoinSeconds);
    present();
    EXPECT_EQ(hudText(), "正在搜索WiFi信号...");
    nav->pushViewController(std::make_shared<LDTViewController>(), false);
    t.loop().runUntilIdle();
    EXPECT_FALSE(hudText());
    nav->popViewControllerAnimated(false);
    t.loop().runUntilIdle();
    t.loop().advance(1.0);
    finishCycle();
    EXPECT_EQ(radio->scanCount(), 2);
    EXPECT_EQ(screen->list().numberOfSections(), 1);
}

TEST_F(ConnectScreen, FailuresEndTheCycleWithTheirMessage)
{
    // The service cannot be reached: the scan's list stays, the cycle ends.
    present();
    finishCycle();
    EXPECT_TRUE(hudText() == "请连接网络后重试" || hudText() == "搜索WiFi失败,请重试") << hudText().value_or("none");
    EXPECT_EQ(screen->list().numberOfSections(), 1);
    EXPECT_TRUE(screen->nothingView()->isHidden());
    t.loop().advance(1.5);
    EXPECT_FALSE(hudText()) << "messages go after 1.5 s";

    // The radio's scan fails: the no-signal view replaces the list.
    radio->setScanOutcome(ScanOutcome::Fail);
    screen->startScanAction();
    finishCycle();
    EXPECT_EQ(hudText(), "搜索WiFi失败,请重试");
    EXPECT_FALSE(screen->nothingView()->isHidden());
    EXPECT_TRUE(screen->tableView()->isHidden());
    EXPECT_FALSE(screen->isConnecting());

    // A pull released with the radio off ends the cycle without a scan.
    radio->setPowered(false);
    t.loop().runUntilIdle();
    const int scans = radio->scanCount();
    screen->scrollViewDidEndDragging(*screen->tableView(), false);
    t.loop().runUntilIdle();
    EXPECT_EQ(radio->scanCount(), scans);
    EXPECT_TRUE(screen->isFirstLoad());

    // Leaving every network shows the failed state on page 1.
    radio->setPowered(true);
    radio->associate(std::nullopt);
    t.loop().runUntil([&] { return pageOneText() == "未能连接成功，可尝试再次连接"; }, 3);
    EXPECT_EQ(pageOneText(), "未能连接成功，可尝试再次连接");
}

TEST_F(ConnectScreen, BackDoesNothingWithAFrontController)
{
    auto front = std::make_shared<int>(0);
    EXPECT_FALSE(LDFWModuleMainController::isRunningAsFrontApp());
    present(std::make_shared<LDTViewController>());
    EXPECT_EQ(nav->topViewController(), screen);
    screen->setFrontMainController(front);
    EXPECT_TRUE(LDFWModuleMainController::isRunningAsFrontApp());
    screen->popViewControllerWithAnimated(true);
    t.loop().runUntilIdle();
    EXPECT_EQ(nav->topViewController(), screen);
}

// The service's side of the protocol for the tests below: a sign key for every
// configuration request, `password` for the password requests, `versionFile` for the
// version file. Counts what was asked.
struct FakeService {
    std::string password = R"({"errno": 1002})";
    std::optional<std::string> versionFile;
    std::atomic<int> configs{0}, passwords{0}, versions{0};

    void install(testing_support::FakeHttp& http)
    {
        http.setHandler([this](const HttpRequest& r) {
            using testing_support::FakeHttp;
            if (r.url.find("method=" + LDFreeWiFiNetParse::kMethodGetConfig + "&") != std::string::npos) {
                ++configs;
                return FakeHttp::answer(200,
                                        nlohmann::json{{"errno", 0},
                                                       {"data",
                                                        {{"url",
                                                          service_test::sealed("key-" + std::to_string(configs.load()),
                                                                               LDFreeWiFiNetParse::kMethodGetConfig)}}}}
                                            .dump());
            }
            if (r.url.find("method=" + LDFreeWiFiNetParse::kMethodPassword + "&") != std::string::npos) {
                ++passwords;
                return FakeHttp::answer(200, password);
            }
            if (r.url.ends_with("/app/ldwifi_version.ini")) {
                ++versions;
                return versionFile ? FakeHttp::answer(200, *versionFile) : FakeHttp::failure();
            }
            return FakeHttp::failure();
        });
    }
};

class ConnectScreenWithService : public ConnectScreen {
protected:
    ConnectScreenWithService()
    {
        t.env().reachability = reachability;
        service.install(t.http());
    }
    std::shared_ptr<service_test::FixedReachability> reachability = std::make_shared<service_test::FixedReachability>();
    FakeService service;
};

TEST_F(ConnectScreenWithService, ServiceAnsweringExpiredKeyEveryTimeEndsTheCycleAndTheNextOneTriesAgain)
{
    present();
    finishCycle();
    // The first key, then one renewal per expiry answer up to the cap, then a failure.
    EXPECT_EQ(service.passwords.load(), 1 + LDFreeWifiManager::kMaxRenewals);
    EXPECT_EQ(service.configs.load(), 1 + LDFreeWifiManager::kMaxRenewals);
    EXPECT_EQ(hudText(), "请连接网络后重试");
    // The scan's own list stays, nothing is shown as shared, the lock and the gate are free.
    ASSERT_EQ(screen->list().numberOfSections(), 1);
    EXPECT_EQ(section(0), std::vector<std::string>{"Lock"});
    EXPECT_FALSE(screen->isConnecting());
    EXPECT_TRUE(screen->isFirstLoad());
    EXPECT_FALSE(LDFreeWifiManager::sharedInstance()->isRequestNearByWifiData.load());

    // Coming back to the application starts a new cycle, which asks again within the same cap.
    NSNotificationCenter::defaultCenter().postNotificationName(UIApplicationDidBecomeActiveNotification);
    finishCycle();
    EXPECT_EQ(radio->scanCount(), 2);
    EXPECT_EQ(service.passwords.load(), 2 * (1 + LDFreeWifiManager::kMaxRenewals));
    EXPECT_TRUE(screen->isFirstLoad());
}

TEST_F(ConnectScreen, ActivationMidCycleStartsNoSecondScanUntilTheCycleIsEnded)
{
    radio->setDelays(1.0, kJoinSeconds);
    present();
    EXPECT_EQ(hudText(), "正在搜索WiFi信号...");
    EXPECT_FALSE(screen->isFirstLoad());

    // Becoming active while the scan runs: the gate is closed, no second scan.
    NSNotificationCenter::defaultCenter().postNotificationName(UIApplicationDidBecomeActiveNotification);
    t.loop().runUntilIdle();
    t.loop().advance(1.0);
    finishCycle();
    EXPECT_EQ(radio->scanCount(), 1);

    // Resigning mid-scan stops it and ends the cycle; becoming active again scans afresh.
    screen->startScanAction();
    EXPECT_EQ(hudText(), "正在搜索WiFi信号...");
    NSNotificationCenter::defaultCenter().postNotificationName(UIApplicationWillResignActiveNotification);
    t.loop().runUntilIdle();
    EXPECT_FALSE(hudText()) << "the stopped scan will not report: its indicator goes";
    EXPECT_TRUE(screen->isFirstLoad());
    EXPECT_FALSE(screen->isConnecting());
    NSNotificationCenter::defaultCenter().postNotificationName(UIApplicationDidBecomeActiveNotification);
    t.loop().runUntilIdle();
    EXPECT_EQ(hudText(), "正在搜索WiFi信号...");
    t.loop().advance(1.0);
    finishCycle();
    EXPECT_EQ(radio->scanCount(), 3);
    EXPECT_NE(hudText(), "正在搜索WiFi信号...") << "the cycle ended";
    EXPECT_EQ(section(0), std::vector<std::string>{"Lock"});

    // Deactivation while a failed join's outcome is pending drops it and frees the lock.
    NSUserDefaults::standardUserDefaults().setFlag("hasSelected");
    radio->setJoinOutcome(JoinOutcome::Fail);
    serviceShares({kCafe});
    tapRow(0, 0);
    joined();
    NSNotificationCenter::defaultCenter().postNotificationName(UIApplicationWillResignActiveNotification);
    NSNotificationCenter::defaultCenter().postNotificationName(UIApplicationDidBecomeActiveNotification);
    t.loop().runUntilIdle();
    EXPECT_FALSE(screen->isConnecting());
    t.loop().advance(1.0);
    finishCycle();
    t.loop().advance(LDFWModuleMainController::kOutcomeDelay + 1);
    t.loop().runUntilIdle();
    EXPECT_NE(pageOneText(), "未能连接成功，可尝试再次连接") << "the join's outcome went with the deactivation";
}

TEST_F(ConnectScreen, SideMenuOffersFeedbackHelpAndUpdateCheck)
{
    present();
    finishCycle();
    screen->rightGesture();
    t.loop().runUntilIdle();
    auto menu = screen->sideMenu();
    ASSERT_TRUE(menu);
    std::vector<std::string> tags;
    for (const auto& entry : menu->dataArray())
        tags.push_back(entry.at("tag"));
    EXPECT_EQ(tags, (std::vector<std::string>{"0", "1", "3", "5", "4"}));
    EXPECT_EQ(menu->frame().x(), 0);
    EXPECT_EQ(menu->frame().width(), 320 - SideMenuSlider::kMenuStrip);
    EXPECT_FALSE(screen->tableView()->isUserInteractionEnabled());
    // With the menu open a pull starts no scan, and a second right swipe changes nothing.
    const int scans = radio->scanCount();
    screen->startScanAction();
    screen->rightGesture();
    t.loop().runUntilIdle();
    EXPECT_EQ(radio->scanCount(), scans);
    EXPECT_EQ(menu->frame().x(), 0);

    screen->menuView(*menu, 1);
    t.loop().runUntilIdle();
    auto help = std::dynamic_pointer_cast<LDQuestionViewController>(nav->topViewController());
    ASSERT_TRUE(help);
    EXPECT_EQ(help->curSection(), 0);
    nav->popViewControllerAnimated(false);
    screen->menuView(*menu, 0);
    t.loop().runUntilIdle();
    EXPECT_TRUE(std::dynamic_pointer_cast<LDFeedbackViewController>(nav->topViewController()));
    nav->popViewControllerAnimated(false);
    t.loop().runUntilIdle();
    screen->menuView(*menu, 2); // the jailbreak edition is the list screen's
    t.loop().runUntilIdle();
    EXPECT_EQ(nav->topViewController(), screen);

    // A tap on the catcher closes the menu; the list takes touches again.
    screen->singleTap();
    t.loop().runUntilIdle();
    EXPECT_LT(menu->frame().x(), 0);
    EXPECT_TRUE(screen->tableView()->isUserInteractionEnabled());
    EXPECT_TRUE(screen->responseToTap()->isHidden());
}

TEST_F(ConnectScreenWithService, UpdateCheckReadsLineFeedsAndAnswersWithMessagesOrTheAlert)
{
    present();
    finishCycle();
    t.loop().advance(1.5);
    auto check = [&] {
        screen->checkAppNewVersion();
        // The flag drops on the request's thread just before the outcome is posted to the
        // main loop: wait for the spinner to go as well.
        EXPECT_TRUE(t.loop().runUntil(
            [&] { return !screen->isCheckingVersion() && hudText() != std::optional<std::string>("检测更新中..."); }));
        t.loop().runUntilIdle();
    };
    struct Case {
        const char* what;
        std::optional<std::string> file;
        std::optional<long> alertTag; // else the message "已经是最新版本"
    };
    const Case cases[] = {
        {"newer, with an address", "major=9\nminor=0\nbuild=0\nurl=http://127.0.0.1/get\n", 1111},
        {"newer, without an address", "major=9\nminor=0\nbuild=0\n", std::nullopt},
        {"not newer in plain string order", "major=10\nminor=0\nbuild=0\nurl=http://127.0.0.1/get\n", std::nullopt},
        {"no file", std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        service.versionFile = c.file;
        const auto alerts = screen->alerts().size();
        check();
        if (c.alertTag) {
            ASSERT_EQ(screen->alerts().size(), alerts + 1) << c.what;
            EXPECT_EQ(screen->alerts().back()->tag(), *c.alertTag) << c.what;
            EXPECT_EQ(screen->newVersionAddress(), "http://127.0.0.1/get") << c.what;
        } else {
            EXPECT_EQ(screen->alerts().size(), alerts) << c.what;
            EXPECT_EQ(hudText(), "已经是最新版本") << c.what;
            t.loop().advance(1.5);
        }
    }
    // The update alert's cancel button "立即更新" opens the address; it closes with the others.
    service.versionFile = "major=9\nminor=0\nbuild=0\nurl=http://127.0.0.1/get\n";
    check();
    ASSERT_TRUE(lastAlert());
    lastAlert()->tapButtonAtIndex(0);
    t.loop().runUntilIdle();
    EXPECT_EQ(t.urlOpener().opened(), std::vector<std::string>{"http://127.0.0.1/get"});
    check();
    auto update = lastAlert();
    NSNotificationCenter::defaultCenter().postNotificationName(UIApplicationDidEnterBackgroundNotification);
    EXPECT_FALSE(update->isVisible());
    EXPECT_TRUE(screen->alerts().empty());

    // Without a reachable probe host nothing is asked.
    const int asked = service.versions.load();
    reachability->reachable = false;
    screen->checkAppNewVersion();
    t.loop().runUntilIdle();
    EXPECT_EQ(hudText(), "请连接网络后重试");
    EXPECT_FALSE(screen->isCheckingVersion());
    EXPECT_EQ(service.versions.load(), asked);
}

} // namespace

TEST_F(ConnectScreen, WithoutTheServiceNetworksWhosePasswordsAreKeptShowAsShared)
{
    OfflineHotspot kept;
    kept.mac = "0:1c:f0:a:6:1"; // Cafe, as another source wrote it
    kept.pwd = "cafe-pw";
    OfflineStore::sharedInstance()->keep({kept});
    present();
    finishCycle();
    ASSERT_EQ(screen->list().numberOfSections(), 2);
    EXPECT_EQ(section(0), std::vector<std::string>{"Cafe"});
    EXPECT_EQ(LDScanWifiManager::sharedInstance()->networksDictionary()[kCafe]->password(), "cafe-pw");
    EXPECT_EQ(pageOneText(), "您也可在下方列表中自行选择连接");
    EXPECT_NE(hudText(), "请连接网络后重试");
}
