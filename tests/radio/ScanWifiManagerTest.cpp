/*
 * Tests LDScanWifiManager, the shared scan-and-join service, against the simulated Wi-Fi backend
 * of WiFiFixture. Each test points the shared instance at a Delegate that counts scan reports and
 * join results under a mutex and notes any report made off the main thread, which the fixture's
 * destructor then fails. Scans are driven by calling scan() and pumping the main loop until the
 * delegate's count rises; joins run against the backend's chosen JoinOutcome while test time is
 * advanced up to or past the 15-second join time-out. Other tests cover current-network marks,
 * relayed notifications, stopping, and observer cleanup.
 */
#include "platform/wifi/DarwinNotifyCenter.h"
#include "radio/LDScanWifiManager.h"
#include "tests/wifi/WiFiTestFixture.h"

using namespace platform;
using wifi_test::ap;

namespace {

// Serves both delegate roles, so one object sees scan and join reports; every callback goes
// through note().
struct Delegate : LDScanWifiManagerProtocol, LDScanWifiManagerAssociateProtocol {
    std::mutex mutex;
    int succeeded = 0;
    int failed = 0;
    std::vector<bool> joins;
    bool offMain = false;

    void onSerarchNearbyWifiSucceed() override
    {
        note([&] { ++succeeded; });
    }
    void onSerarchNearbyWifiFailed() override
    {
        note([&] { ++failed; });
    }
    void onReciveAssociateNetworkResult(bool joined) override
    {
        note([&] { joins.push_back(joined); });
    }
    // Records, under the mutex, whether the call came off the main thread before applying the
    // update; offMain never goes back to false.
    template <class F> void note(F f)
    {
        std::lock_guard lock(mutex);
        offMain |= !MainLoop::isMainThread();
        f();
    }
    // Counts success and failure together, used to tell when a started scan has answered at all.
    int scans()
    {
        std::lock_guard lock(mutex);
        return succeeded + failed;
    }
    std::vector<bool> joinResults()
    {
        std::lock_guard lock(mutex);
        return joins;
    }
};

const std::string cafe1 = "00:1c:f0:0a:05:01";
const std::string cafe2 = "00:1c:f0:0a:05:02";
const std::string shop = "00:1c:f0:0a:05:03";

class ScanWifiManager : public wifi_test::WiFiFixture {
protected:
    ScanWifiManager()
    {
        // Two networks share the name Cafe on different BSSIDs, and Shop is WPA2 with password
        // "pw"; the join cases rely on both.
        radio->setAccessPoints({ap("Cafe", cafe1), ap("Cafe", cafe2), ap("Shop", shop, WiFiSecurity::WPA2, "pw")});
    }
    ~ScanWifiManager() override { EXPECT_FALSE(delegate->offMain) << "a report was made off the main thread"; }
    std::shared_ptr<LDScanWifiManager> manager()
    {
        // The manager is one shared instance, so each call re-points its targets at this test's
        // delegate.
        auto m = LDScanWifiManager::sharedInstance();
        m->setActionTarget(delegate);
        m->setAssocaiteTarget(delegate);
        return m;
    }
    // Scans and waits for the report.
    void scanned(LDScanWifiManager& m)
    {
        // Comparing with the count taken before scan() keeps an earlier report from ending the
        // wait.
        int before = delegate->scans();
        m.scan();
        // An ASSERT in a helper only leaves the helper, so the calling test goes on after a failed
        // wait.
        ASSERT_TRUE(t.loop().runUntil([&] { return delegate->scans() > before; }));
    }
    std::shared_ptr<LDWifiNetwork> find(LDScanWifiManager& m, const std::string& bssid)
    {
        auto d = m.networksDictionary();
        // Gives nullptr for an unknown BSSID instead of letting at() throw.
        return d.count(bssid) ? d.at(bssid) : nullptr;
    }
    std::shared_ptr<Delegate> delegate = std::make_shared<Delegate>();
};

TEST_F(ScanWifiManager, ScanWithoutAWorkingRadioStartsNothingAndReportsNothing)
{
    struct Case {
        const char* what;
        std::function<void(SimulatedWiFiBackend&)> setUp;
    };
    const Case cases[] = {
        {"radio off", [](SimulatedWiFiBackend& r) { r.setPowered(false); }},
        {"no device", [](SimulatedWiFiBackend& r) { r.setInterfaces({}); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        startOver();
        c.setUp(*radio);
        auto m = manager();
        EXPECT_FALSE(m->isWiFiEnabled());
        m->scan();
        settle();
        // Thirty seconds of test time show that no scan starts later either, not only at once.
        t.loop().advance(30);
        EXPECT_EQ(radio->scanCount(), 0);
        EXPECT_EQ(delegate->scans(), 0);
        EXPECT_FALSE(m->isScanning());
    }

    startOver();
    // With no Wi-Fi component the calls still return empty answers; the component is put back
    // before the test ends.
    t.env().wifi = nullptr; // no component at all
    auto m = manager();
    EXPECT_FALSE(m->isWiFiEnabled());
    m->scan();
    EXPECT_FALSE(m->getCurrentNetworkName());
    EXPECT_TRUE(m->networks().empty());
    t.env().wifi = radio;
}

TEST_F(ScanWifiManager, ListKeepsEveryRecordWhileTheMapKeepsTheLaterOfASharedBSSID)
{
    // Two records share cafe1 and one is blank in both SSID and BSSID, covering duplicates and the
    // empty case.
    radio->setAccessPoints({ap("First", cafe1), ap("Second", cafe1), ap("Third", cafe2), ap("", "")});
    auto m = manager();
    scanned(*m);
    EXPECT_EQ(delegate->succeeded, 1);
    auto list = m->networks();
    ASSERT_EQ(list.size(), 4u);
    // A blank SSID shows as the placeholder name "未知".
    EXPECT_EQ(list[3]->SSID(), "未知");
    EXPECT_EQ(list[3]->BSSID(), "") << "a record without a hardware address stays in the list only";
    EXPECT_EQ(list[0]->SSID(), "First");
    EXPECT_EQ(list[0]->BSSID(), cafe1) << "normalised from the platform's short form";
    auto dict = m->networksDictionary();
    ASSERT_EQ(dict.size(), 2u);
    // For a shared BSSID the map keeps the later record, and it is the same object the list holds.
    EXPECT_EQ(dict.at(cafe1)->SSID(), "Second");
    EXPECT_EQ(dict.at(cafe1), list[1]) << "the map shares the list's networks";
    EXPECT_FALSE(m->isScanning());

    // A fresh scan builds a fresh list; a list handed out earlier stays as it was.
    radio->setAccessPoints({ap("Only", shop)});
    scanned(*m);
    // `list` was taken before this scan and keeps its four entries, so each scan replaces the list
    // instead of editing it.
    EXPECT_EQ(list.size(), 4u);
    EXPECT_EQ(m->networks().size(), 1u);
    EXPECT_EQ(m->networksDictionary().count(cafe1), 0u);
}

TEST_F(ScanWifiManager, EmptyOrFailedScanReportsFailureAndKeepsThePreviousLists)
{
    auto m = manager();
    scanned(*m);
    ASSERT_EQ(m->networks().size(), 3u);
    // Empty and Fail outcomes each report failure and leave the lists from the last good scan in
    // place.
    radio->setScanOutcome(ScanOutcome::Empty);
    scanned(*m);
    radio->setScanOutcome(ScanOutcome::Fail);
    scanned(*m);
    EXPECT_EQ(delegate->succeeded, 1);
    EXPECT_EQ(delegate->failed, 2);
    EXPECT_EQ(m->networks().size(), 3u);
    EXPECT_EQ(m->networksDictionary().size(), 3u);
}

TEST_F(ScanWifiManager, MarksCurrentNetworksByNameAndByBSSID)
{
    // "Renamed" shares cafe1's BSSID, so the marks come out as: both Cafe records by name, Shop
    // none, Renamed by BSSID.
    radio->setAccessPoints({ap("Cafe", cafe1), ap("Cafe", cafe2), ap("Shop", shop), ap("Renamed", cafe1)});
    radio->associate(cafe1);
    settle();
    auto m = manager();
    scanned(*m);
    EXPECT_EQ(m->getCurrentNetworkName(), "Cafe");
    EXPECT_EQ(m->getCurrentNetworkBSSID(), cafe1);
    std::vector<bool> marks;
    for (auto& n : m->networks())
        marks.push_back(n->isCurrentNetwork());
    EXPECT_EQ(marks, (std::vector<bool>{true, true, false, true}));
}

TEST_F(ScanWifiManager, LinkChangesMoveMarksByNameButADisconnectionKeepsThem)
{
    radio->associate(cafe1);
    settle();
    auto m = manager();
    scanned(*m);
    record(LDScanWifiManager::linkDidChangeNotification);

    radio->associate(std::nullopt); // disconnected
    ASSERT_TRUE(waitFor(2)); // the component's network change and the Darwin link change
    settle();
    auto list = m->networks();
    // After the disconnection the Cafe records keep their marks; only the current BSSID goes away.
    EXPECT_TRUE(list[0]->isCurrentNetwork());
    EXPECT_TRUE(list[1]->isCurrentNetwork());
    EXPECT_FALSE(m->getCurrentNetworkBSSID());

    radio->associate(shop);
    // The count runs on from the earlier two, so this waits for two more.
    ASSERT_TRUE(waitFor(4));
    settle();
    // The join to shop moves the marks by name: both Cafe records lose theirs and Shop gains one.
    EXPECT_FALSE(list[0]->isCurrentNetwork());
    EXPECT_FALSE(list[1]->isCurrentNetwork());
    EXPECT_TRUE(list[2]->isCurrentNetwork());
}

TEST_F(ScanWifiManager, PowerChangesAndDisassociationAreRelayed)
{
    auto m = manager();
    record(LDScanWifiManager::powerStateDidChangeNotification);
    record(LDScanWifiManager::didDisassociateNotification);
    m->setWiFiEnabled(false);
    EXPECT_FALSE(radio->powered());
    ASSERT_TRUE(waitFor(1));
    EXPECT_EQ(seen()[0], std::make_pair(LDScanWifiManager::powerStateDidChangeNotification, true));
    m->setWiFiEnabled(true);
    m->disassociate();
    ASSERT_TRUE(waitFor(3));
    EXPECT_EQ(seen()[1].first, LDScanWifiManager::didDisassociateNotification);
}

TEST_F(ScanWifiManager, RefusedJoinsReportNoAtOnceAndAttemptNothing)
{
    radio->associate(cafe1);
    settle();
    auto m = manager();
    scanned(*m);
    // Each case edits a fresh copy of the cafe2 record with a password set, so the manager's own
    // records stay unchanged.
    auto base = [&] {
        auto n = std::make_shared<LDWifiNetwork>(*find(*m, cafe2));
        n->setPassword("pw");
        return n;
    };
    struct Case {
        const char* what;
        std::function<void(LDWifiNetwork&)> make;
    };
    const Case cases[] = {
        {"enterprise", [](LDWifiNetwork& n) { n.setIsEnterprise(true); }},
        {"current", [](LDWifiNetwork& n) { n.setIsCurrentNetwork(true); }},
        {"ad hoc", [](LDWifiNetwork& n) { n.setIsAdHoc(true); }},
        {"needs a user name", [](LDWifiNetwork& n) { n.setRequiresUsername(true); }},
        {"no password, cannot join",
         [&](LDWifiNetwork& n) {
             n.setPassword("");
             n.setSysWiFiNetwork(find(*m, shop)->sysWiFiNetwork()); // secured, nothing saved
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto n = base();
        c.make(*n);
        delegate->joins.clear();
        m->associateWithNetwork(n);
        // A refused join reports false at once, inside the call, with no loop pumping needed.
        EXPECT_EQ(delegate->joinResults(), std::vector<bool>{false});
    }
    t.loop().advance(20);
    settle();
    // No refused join reached the platform, and 20 seconds past the time-out add no late report:
    // the single false is still the last case's.
    EXPECT_TRUE(radio->joinAttempts().empty());
    EXPECT_EQ(delegate->joinResults(), std::vector<bool>{false});
}

TEST_F(ScanWifiManager, JoinWithoutAnAnswerReportsNoAfterFifteenSeconds)
{
    radio->setJoinOutcome(JoinOutcome::NoAnswer);
    auto m = manager();
    scanned(*m);
    m->associateWithNetwork(find(*m, cafe2));
    settle();
    ASSERT_EQ(radio->joinAttempts().size(), 1u);
    // The time-out is 15 seconds: nothing at 14.9, false once the clock reaches 15.
    t.loop().advance(14.9);
    EXPECT_TRUE(delegate->joinResults().empty());
    t.loop().advance(0.1);
    EXPECT_EQ(delegate->joinResults(), std::vector<bool>{false});
}

TEST_F(ScanWifiManager, JoinOutcomes)
{
    struct Case {
        const char* what;
        JoinOutcome outcome;
        std::string bssid;
        std::string password;
        std::vector<bool> reports;
        std::optional<std::string> sent; // the password the platform was given
    };
    // Rows share one backend and run in order. "saved password wins" follows a successful join to
    // Shop with "pw", and expects "pw" sent although the record holds "nope"; an Other outcome
    // reports nothing.
    const Case cases[] = {
        {"joined", JoinOutcome::Password, cafe2, "", {true}, std::nullopt},
        {"wrong password", JoinOutcome::Password, shop, "nope", {false}, "nope"},
        {"service password gets the secured one", JoinOutcome::Password, shop, "pw", {true}, "pw"},
        {"platform failure", JoinOutcome::Fail, cafe2, "", {false}, std::nullopt},
        // A saved password stays on the record; the network's own one is not forced on it.
        {"saved password wins", JoinOutcome::Password, shop, "nope", {true}, "pw"},
        {"ended up on another BSSID", JoinOutcome::Other, cafe2, "", {}, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        radio->associate(std::nullopt);
        radio->setJoinOutcome(c.outcome);
        settle();
        auto m = manager();
        scanned(*m);
        auto n = find(*m, c.bssid);
        n->setPassword(c.password);
        delegate->joins.clear();
        m->associateWithNetwork(n);
        // Waits until the backend has a join attempt and has finished associating, that is, until
        // the join has its answer.
        ASSERT_TRUE(t.loop().runUntil([&] { return radio->joinAttempts().size() > 0 && !radio->isAssociating(); }));
        settle();
        // Passing 15 seconds after the answer checks that no time-out report comes on top of it.
        t.loop().advance(16); // the time-out was cancelled by the answer
        EXPECT_EQ(delegate->joinResults(), c.reports);
        EXPECT_EQ(radio->joinAttempts().back().password, c.sent);
    }
}

TEST_F(ScanWifiManager, StopScanningDropsTheOutcomeOfAScanStillUnderWay)
{
    // A two-second scan delay leaves the scan under way when stopScanning runs.
    radio->setDelays(2, 0);
    auto m = manager();
    m->scan();
    settle();
    ASSERT_EQ(radio->scanCount(), 1);
    m->stopScanning();
    t.loop().advance(3);
    settle();
    EXPECT_EQ(delegate->scans(), 0) << "the stopped scan reported";
    EXPECT_TRUE(m->networks().empty());

    radio->setDelays(0, 0);
    // After stopping, the manager still takes a new scan, and that scan's report is the first one
    // to arrive.
    scanned(*m);
    EXPECT_EQ(delegate->succeeded, 1);
}

TEST_F(ScanWifiManager, StopScanningAbandonsAPendingJoin)
{
    radio->setJoinOutcome(JoinOutcome::Succeed);
    // A five-second join delay keeps the join pending when stopScanning runs.
    radio->setDelays(0, 5);
    auto m = manager();
    scanned(*m);
    m->associateWithNetwork(find(*m, cafe2));
    settle();
    ASSERT_EQ(radio->joinAttempts().size(), 1u);
    m->stopScanning();
    t.loop().advance(6); // the platform joins after all
    settle();
    EXPECT_TRUE(delegate->joinResults().empty()) << "an abandoned join reported its late success";
    t.loop().advance(10);
    settle();
    EXPECT_TRUE(delegate->joinResults().empty()) << "the platform's network change ended the time-out";
}

TEST_F(ScanWifiManager, AJoinThatTimesOutAndThenSucceedsReportsNoThenYes)
{
    radio->setJoinOutcome(JoinOutcome::Succeed);
    radio->setDelays(0, 20);
    auto m = manager();
    scanned(*m);
    m->associateWithNetwork(find(*m, cafe2));
    settle();
    // At 15 seconds the time-out reports false while the delayed join, due at 20, is still
    // pending.
    t.loop().advance(15);
    settle();
    EXPECT_EQ(delegate->joinResults(), std::vector<bool>{false});
    t.loop().advance(5); // the time-out left the join in place, so its success still counts
    settle();
    EXPECT_EQ(delegate->joinResults(), (std::vector<bool>{false, true}));
}

TEST_F(ScanWifiManager, NetworkChangeEndsAJoinOnlyOnOldSystems)
{
    // Under "6.1.3" a move to the joined BSSID reports success; under "8.1" it reports nothing.
    for (const char* version : {"6.1.3", "8.1"}) {
        SCOPED_TRACE(version);
        t.env().profile.systemVersion = version;
        radio->associate(std::nullopt);
        radio->setJoinOutcome(JoinOutcome::NoAnswer);
        settle();
        auto m = manager();
        scanned(*m);
        delegate->joins.clear();
        m->associateWithNetwork(find(*m, cafe2));
        settle();
        radio->associate(cafe2); // the platform moves without a join answer
        settle();
        // Passing the time-out shows that no false follows in either version.
        t.loop().advance(16);
        bool old = std::string(version) == "6.1.3";
        EXPECT_EQ(delegate->joinResults(), old ? std::vector<bool>{true} : std::vector<bool>{})
            << "a network change cancels the time-out either way";
    }
}

TEST_F(ScanWifiManager, MapReadsOnTheMainThreadMeetScanCompletionsSafely)
{
    auto m = manager();
    // Thirty scans in a row while every loop turn reads both the map and the list on the main
    // thread; seenSize only keeps those reads from being dropped.
    for (int i = 0; i < 30; ++i) {
        int before = delegate->scans();
        m->scan();
        std::size_t seenSize = 0;
        ASSERT_TRUE(t.loop().runUntil([&] {
            seenSize += m->networksDictionary().size() + m->networks().size();
            return delegate->scans() > before;
        }));
    }
    EXPECT_EQ(delegate->succeeded, 30);
}

TEST_F(ScanWifiManager, DestructionLeavesNoObserversBehind)
{
    auto before = t.env().notificationCenter->observerCount();
    // make() builds a separate manager instead of the shared instance, so its destruction can be
    // watched.
    auto m = LDScanWifiManager::make();
    // A live manager holds two Darwin observers; destruction must bring that count to zero and put
    // the app-wide center back to its earlier count.
    EXPECT_EQ(DarwinNotifyCenter::center()->observerCount(), 2u);
    m.reset();
    EXPECT_EQ(DarwinNotifyCenter::center()->observerCount(), 0u);
    EXPECT_EQ(t.env().notificationCenter->observerCount(), before);
}

} // namespace
