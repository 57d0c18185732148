/*
 * Drives LDFreeWifiManager's two server flows, the nearby list and the password lookup for scanned
 * networks, through the FlowFixture helpers and a FakeHttp handler set per test. Requests are told
 * apart by their method query parameter. Configuration requests answer with a freshly sealed sign
 * key, so renewal shows in the request log and in the stored defaults. nearby() and scanAndAsk()
 * return the outcome names, which the tests compare with literal sequences. The tests cover how
 * answer shapes map to outcomes, the renewal cap per request, the in-flight flags, reachability,
 * and how passwords are assigned to networks.
 */
#include "service/LDFreeWifiNetManager.h"
#include "service/OfflineStore.h"
#include "tests/service/FreeWifiTestSupport.h"

#include <cmath>
#include <condition_variable>

using namespace service_test;
using platform::HttpRequest;
using platform::HttpResponse;
using testing_support::FakeHttp;

namespace {

// This lives at namespace scope because sentBSSIDs is a free function outside the fixture and
// needs this name to derive its key.
const std::string passwordMethodName = LDFreeWiFiNetParse::kMethodPassword;

bool isMethod(const HttpRequest& r, const std::string& method)
{
    // The trailing '&' makes the match exact, so a method whose name merely starts with another's
    // is not counted. A method parameter that ends the URL would not match at all.
    return r.url.find("method=" + method + "&") != std::string::npos;
}

int count(const std::vector<HttpRequest>& requests, const std::string& method)
{
    int n = 0;
    for (const auto& r : requests)
        n += isMethod(r, method);
    return n;
}

std::string configAnswer(const std::string& key)
{
    // A success answer whose data.url carries the key sealed for the configuration method.
    // ExpiredKeyIsRenewedOncePerExpiryAnswer shows the stored key becoming that text.
    return nlohmann::json{{"errno", 0}, {"data", {{"url", sealed(key, LDFreeWiFiNetParse::kMethodGetConfig)}}}}.dump();
}

class FreeWifiManager : public FlowFixture {
protected:
    // Answers every request of `method` with `body`, and configuration requests with a fresh key.
    void answer(const std::string& method, const std::string& body)
    {
        t.http().setHandler([=](const HttpRequest& r) {
            if (isMethod(r, LDFreeWiFiNetParse::kMethodGetConfig))
                return FakeHttp::answer(200, configAnswer("renewed-key"));
            // Any other method fails at the transfer level, so a request the test did not expect
            // surfaces as a failed outcome.
            return isMethod(r, method) ? FakeHttp::answer(200, body) : FakeHttp::failure();
        });
    }
    const std::string nearbyMethod = LDFreeWiFiNetParse::kMethodNearbyList;
    const std::string passwordMethod = LDFreeWiFiNetParse::kMethodPassword;
};

TEST_F(FreeWifiManager, NearbyAnswersOfEveryShapeLeadToTheirOutcome)
{
    auto list = nlohmann::json::array({nearbyEntry("00:11:22:33:44:01", "A", 31.23, 121.47)});
    auto sealedList = sealed(list.dump(), nearbyMethod);
    struct Case {
        const char* what;
        std::optional<std::string> body; // nothing: the transfer fails
        const char* outcome;
        std::size_t records = 0;
    };
    // There are three outcomes. An answer still succeeds when errno is missing, null, an array, an
    // object or the text "0"; only object entries that carry a position become records, and a
    // decrypted list that is not a readable array gives none. A non-zero errno, an unreadable or
    // scalar body, or a failed transfer gives "failed". An array body, or an object whose
    // data.list is missing, not text, not Base64 or sealed under another method's key, gives
    // "empty".
    const Case cases[] = {
        {"success", listAnswer(list, nearbyMethod), "succeed", 1},
        {"no errno", nlohmann::json{{"data", {{"list", sealedList}}}}.dump(), "succeed", 1},
        {"errno null", nlohmann::json{{"errno", nullptr}, {"data", {{"list", sealedList}}}}.dump(), "succeed", 1},
        {"errno array", nlohmann::json{{"errno", {1}}, {"data", {{"list", sealedList}}}}.dump(), "succeed", 1},
        {"errno object", nlohmann::json{{"errno", {{"a", 1}}}, {"data", {{"list", sealedList}}}}.dump(), "succeed", 1},
        {"errno as text", R"({"errno": "0", "data": {"list": ")" + sealedList + "\"}}", "succeed", 1},
        {"empty decrypted array", listAnswer(nlohmann::json::array(), nearbyMethod), "succeed", 0},
        {"decrypted object", nlohmann::json{{"data", {{"list", sealed("{}", nearbyMethod)}}}}.dump(), "succeed", 0},
        {"decrypted non-JSON", nlohmann::json{{"data", {{"list", sealed("nope", nearbyMethod)}}}}.dump(), "succeed", 0},
        {"decrypted non-objects", listAnswer({1, "x", nullptr, list[0]}, nearbyMethod), "succeed", 1},
        {"entry without position", listAnswer({{{"mac", "m"}, {"lat", nullptr}, {"lng", "1"}}}, nearbyMethod),
         "succeed", 0},
        {"service error", R"({"errno": 1500})", "failed"},
        {"service error as text", R"({"errno": "7"})", "failed"},
        {"empty body", "", "failed"},
        {"not JSON", "<html>busy</html>", "failed"},
        {"a bare number", "5", "failed"},
        {"a bare text", R"("x")", "failed"},
        {"null", "null", "failed"},
        {"true", "true", "failed"},
        {"nested past the reader's limit", std::string(600, '[') + std::string(600, ']'), "failed"},
        {"decrypted list nested past the limit",
         nlohmann::json{{"data", {{"list", sealed(std::string(600, '[') + std::string(600, ']'), nearbyMethod)}}}}
             .dump(),
         "succeed", 0},
        {"transfer failed", std::nullopt, "failed"},
        {"top-level array", "[1, 2]", "empty"},
        {"no data", R"({"errno": 0})", "empty"},
        {"data not object", R"({"errno": 0, "data": "x"})", "empty"},
        {"list not text", R"({"errno": 0, "data": {"list": [1]}})", "empty"},
        {"list not Base64", R"({"errno": 0, "data": {"list": "%%%"}})", "empty"},
        {"list under another key", nlohmann::json{{"data", {{"list", sealed("[]", passwordMethod)}}}}.dump(), "empty"},
    };
    storeSignKey();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        t.http().setHandler(
            [&](const HttpRequest&) { return c.body ? FakeHttp::answer(200, *c.body) : FakeHttp::failure(); });
        OfflineStore::sharedInstance()->clear(); // the Part's outcomes: nothing kept from before
        EXPECT_EQ(nearby(), c.outcome);
        if (std::string(c.outcome) == "succeed") {
            EXPECT_EQ(map->records.size(), c.records);
        }
        // Whatever the outcome, the in-flight flag must be clear again so the next case can start
        // a request.
        EXPECT_FALSE(LDFreeWifiManager::sharedInstance()->isRequestServerNearBy);
    }
}

TEST_F(FreeWifiManager, ANearbySearchAtAPositionThatIsNotANumberFailsWithoutARequest)
{
    storeSignKey();
    answer(nearbyMethod, listAnswer(nlohmann::json::array(), nearbyMethod));
    // A NaN latitude must stop the flow before any request is built.
    LDWifiLocationManager::sharedHelper()->setCurrentLocation(std::nan(""), 121.0, 0);
    EXPECT_EQ(nearby(), "failed");
    EXPECT_TRUE(t.http().requests().empty());
}

TEST_F(FreeWifiManager, NearbyRecordsKeepAnswerOrder)
{
    auto list = nlohmann::json::array();
    // SSIDs run from net4 down to net0 as the index rises. Records reordered by name instead of
    // kept in answer order would come out reversed.
    for (int i = 0; i < 5; ++i)
        list.push_back(
            nearbyEntry("00:11:22:33:44:0" + std::to_string(i), "net" + std::to_string(4 - i), 31.0 + i, 121.0));
    storeSignKey();
    answer(nearbyMethod, listAnswer(list, nearbyMethod));
    ASSERT_EQ(nearby(), "succeed");
    ASSERT_EQ(map->records.size(), 5u);
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(map->records[i]->m_ssid(), "net" + std::to_string(4 - i));
}

TEST_F(FreeWifiManager, ExpiredKeyIsRenewedOncePerExpiryAnswer)
{
    storeSignKey("old-key");
    // Two expiry answers in a row, worked: each costs one configuration request, and the third
    // nearby request succeeds. That gives 3 nearby and 2 configuration requests.
    int expiries = 2;
    t.http().setHandler([&](const HttpRequest& r) {
        if (isMethod(r, LDFreeWiFiNetParse::kMethodGetConfig))
            return FakeHttp::answer(200, configAnswer("renewed-key"));
        if (expiries-- > 0)
            return FakeHttp::answer(200, R"({"errno": 1002})");
        return FakeHttp::answer(200, listAnswer(nlohmann::json::array(), nearbyMethod));
    });
    EXPECT_EQ(nearby(), "succeed");
    auto requests = t.http().requests();
    EXPECT_EQ(count(requests, nearbyMethod), 3);
    EXPECT_EQ(count(requests, LDFreeWiFiNetParse::kMethodGetConfig), 2);
    EXPECT_EQ(t.env().defaults->stringForKey(LDFreeWiFiNetParse::kSignKeyDefaultsKey), "renewed-key");
}

TEST_F(FreeWifiManager, RenewalsAreCappedSoAServiceThatAlwaysExpiresEndsInFailure)
{
    storeSignKey();
    // Every nearby answer is the expiry errno, so renewal keeps succeeding and only the cap ends
    // the loop. That gives 1 + kMaxRenewals nearby requests and kMaxRenewals configuration
    // requests.
    answer(nearbyMethod, R"({"errno": 1002})");
    EXPECT_EQ(nearby(), "failed");
    EXPECT_EQ(count(t.http().requests(), nearbyMethod), 1 + LDFreeWifiManager::kMaxRenewals);
    EXPECT_EQ(count(t.http().requests(), LDFreeWiFiNetParse::kMethodGetConfig), LDFreeWifiManager::kMaxRenewals);

    // The cap counts per request: the next request may renew again.
    EXPECT_EQ(nearby(), "failed");
    EXPECT_EQ(count(t.http().requests(), nearbyMethod), 2 * (1 + LDFreeWifiManager::kMaxRenewals));

    // Same for the password flow.
    radio->setAccessPoints({wifi_test::ap("A", "00:11:22:33:44:01")});
    answer(passwordMethod, R"({"errno": 1002})");
    // The password flow still reports "before" when its scan finishes, then "server failed" once
    // the cap is reached.
    EXPECT_EQ(scanAndAsk(), (std::vector<std::string>{"before", "server failed"}));
    EXPECT_EQ(count(t.http().requests(), passwordMethod), 1 + LDFreeWifiManager::kMaxRenewals);
}

TEST_F(FreeWifiManager, ExpiredKeyThatCannotBeRenewedFails)
{
    storeSignKey();
    // Configuration requests fail here, so the expired key cannot be replaced.
    t.http().setHandler([&](const HttpRequest& r) {
        return isMethod(r, nearbyMethod) ? FakeHttp::answer(200, R"({"errno": 1002})") : FakeHttp::failure();
    });
    EXPECT_EQ(nearby(), "failed");
    EXPECT_FALSE(t.env().defaults->stringForKey(LDFreeWiFiNetParse::kSignKeyDefaultsKey))
        << "the expired key was removed";
}

TEST_F(FreeWifiManager, SecondStartWhileInFlightSendsNothingAndTheOutcomeClearsTheGuard)
{
    storeSignKey();
    std::mutex gate;
    std::condition_variable opened;
    bool open = false;
    // The handler waits on the gate, holding the first request in flight until the test opens it.
    t.http().setHandler([&](const HttpRequest&) {
        std::unique_lock lock(gate);
        opened.wait(lock, [&] { return open; });
        return FakeHttp::answer(200, listAnswer(nlohmann::json::array(), nearbyMethod));
    });
    auto m = manager();
    m->doActionToRequestServerNearBy();
    ASSERT_TRUE(t.loop().runUntil([&] { return t.http().requests().size() == 1; }));
    // With one request held in the handler, this second start must add no request and must leave
    // the flag set.
    m->doActionToRequestServerNearBy();
    EXPECT_TRUE(LDFreeWifiManager::sharedInstance()->isRequestServerNearBy);
    {
        std::lock_guard lock(gate);
        open = true;
    }
    opened.notify_all();
    // Opening the gate lets the held request finish. Exactly one success is reported and only one
    // request exists, and the flag is cleared, so the following nearby() may send a second
    // request.
    ASSERT_TRUE(t.loop().runUntil([&] { return !map->seen().empty(); }));
    EXPECT_EQ(map->seen(), std::vector<std::string>{"succeed"});
    EXPECT_EQ(t.http().requests().size(), 1u);
    EXPECT_FALSE(LDFreeWifiManager::sharedInstance()->isRequestServerNearBy);
    EXPECT_EQ(nearby(), "succeed");
    EXPECT_EQ(t.http().requests().size(), 2u);
}

// The scanned networks a password request carries, by BSSID.
std::vector<std::string> sentBSSIDs(const HttpRequest& r)
{
    // The body is a multipart form: the first blank line ends the part headers, and the value runs
    // to the next CRLF.
    std::string body(r.body.begin(), r.body.end());
    auto start = body.find("\r\n\r\n") + 4;
    // The value is DES-Base64 under the key that generateDesKey derives from the password method's
    // name. A value that cannot be decrypted falls back to an empty list through value_or.
    auto clear = DESEncryptOrDecrypt::LDfwDESBase64WithECB(body.substr(start, body.find("\r\n", start) - start), true,
                                                           DESEncryptOrDecrypt::kCCDecrypt,
                                                           LDFreeWiFiNetParse::generateDesKey(passwordMethodName));
    std::vector<std::string> macs;
    // An entry with no mac field contributes an empty string.
    for (const auto& entry : nlohmann::json::parse(clear.value_or("[]")))
        macs.push_back(entry.value("mac", ""));
    return macs;
}

TEST_F(FreeWifiManager, AScanFinishingWhileAPasswordRequestIsInFlightSendsNoSecond)
{
    radio->setAccessPoints({wifi_test::ap("A", "00:11:22:33:44:01")});
    storeSignKey();
    std::mutex gate;
    std::condition_variable opened;
    bool open = false;
    t.http().setHandler([&](const HttpRequest&) {
        std::unique_lock lock(gate);
        opened.wait(lock, [&] { return open; });
        return FakeHttp::answer(200, listAnswer(nlohmann::json::array(), passwordMethod));
    });
    auto m = manager();
    m->doBeginScanWifiAction();
    ASSERT_TRUE(t.loop().runUntil([&] { return t.http().requests().size() == 1; }));
    m->doBeginScanWifiAction(); // the second scan finishes while the first request waits
    ASSERT_TRUE(t.loop().runUntil([&] { return scan->seen().size() == 2; }));
    // Both scans report "before", but the second must not add a request while the first is held.
    EXPECT_EQ(scan->seen(), (std::vector<std::string>{"before", "before"}));
    EXPECT_TRUE(LDFreeWifiManager::sharedInstance()->isRequestNearByWifiData);
    {
        std::lock_guard lock(gate);
        open = true;
    }
    opened.notify_all();
    // Releasing the request gives a single "after" for the one lookup, and still only one request
    // has been sent.
    ASSERT_TRUE(t.loop().runUntil([&] { return scan->seen().size() == 3; }));
    EXPECT_EQ(scan->seen().back(), "after");
    EXPECT_EQ(t.http().requests().size(), 1u);
    EXPECT_FALSE(LDFreeWifiManager::sharedInstance()->isRequestNearByWifiData);
}

TEST_F(FreeWifiManager, ARenewedPasswordRequestIsSentAgainWithTheLiveNetworks)
{
    radio->setAccessPoints({wifi_test::ap("A", "00:11:22:33:44:01")});
    storeSignKey("old-key");
    auto later = std::make_shared<LDWifiNetwork>();
    later->setBSSID("00:11:22:33:44:02");
    later->setSSID("B");
    bool expired = false;
    // The first password answer is an expiry, and before it returns the scan manager's list is
    // replaced by network B. The retried request must carry B, not A.
    t.http().setHandler([&](const HttpRequest& r) {
        if (isMethod(r, LDFreeWiFiNetParse::kMethodGetConfig))
            return FakeHttp::answer(200, configAnswer("renewed-key"));
        if (!expired) {
            expired = true;
            // A newer scan has replaced the list by the time the key is renewed.
            LDScanWifiManager::sharedInstance()->setNetworks({later});
            return FakeHttp::answer(200, R"({"errno": 1002})");
        }
        return FakeHttp::answer(200, listAnswer(nlohmann::json::array(), passwordMethod));
    });
    EXPECT_EQ(scanAndAsk(), (std::vector<std::string>{"before", "after"}));
    auto requests = t.http().requests();
    // The order must be: password request, configuration request, retried password request.
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_EQ(sentBSSIDs(requests[0]), std::vector<std::string>{"00:11:22:33:44:01"});
    EXPECT_TRUE(isMethod(requests[1], LDFreeWiFiNetParse::kMethodGetConfig));
    EXPECT_EQ(sentBSSIDs(requests[2]), std::vector<std::string>{"00:11:22:33:44:02"});
    // The retry must still carry a sign parameter after the key has changed.
    EXPECT_NE(requests[2].url.find("&sign="), std::string::npos);
    EXPECT_EQ(t.env().defaults->stringForKey(LDFreeWiFiNetParse::kSignKeyDefaultsKey), "renewed-key");
}

TEST_F(FreeWifiManager, UnreachableNetworkSendsNoRequestInEitherFlow)
{
    storeSignKey();
    // With reachability off, both flows end at "no network" before sending anything, and the
    // password flow's flag stays clear.
    reachability->reachable = false;
    radio->setAccessPoints({wifi_test::ap("A", "00:11:22:33:44:01")});
    EXPECT_EQ(nearby(), "no network");
    EXPECT_EQ(scanAndAsk(), (std::vector<std::string>{"before", "no network"}));
    EXPECT_TRUE(t.http().requests().empty());
    EXPECT_FALSE(LDFreeWifiManager::sharedInstance()->isRequestNearByWifiData);
}

TEST_F(FreeWifiManager, PasswordsApplyOnlyToUsableSharedNonEnterpriseNetworks)
{
    using platform::WiFiSecurity;
    radio->setAccessPoints({wifi_test::ap("Shared", "00:11:22:33:44:01", WiFiSecurity::WPA2, "s1"),
                            wifi_test::ap("Corp", "00:11:22:33:44:02", WiFiSecurity::Enterprise),
                            wifi_test::ap("Withheld", "00:11:22:33:44:03", WiFiSecurity::WPA2, "s3"),
                            wifi_test::ap("Blank", "00:11:22:33:44:04", WiFiSecurity::WPA2, "s4"),
                            wifi_test::ap("Unknown", "00:11:22:33:44:05", WiFiSecurity::WPA2, "s5")});
    storeSignKey();
    // Shared's entry has status 0, Corp's has no status, Withheld's has status 1, and Blank's has
    // an empty password with status as text. Unknown has no entry. The entries for MAC 99, for a
    // numeric mac and for a bare string match no network.
    auto list = nlohmann::json::array({
        {{"mac", "00:11:22:33:44:01"}, {"pwd", "s1"}, {"status", 0}},
        {{"mac", "00:11:22:33:44:02"}, {"pwd", "corp"}},
        {{"mac", "00:11:22:33:44:03"}, {"pwd", "s3"}, {"status", 1}},
        {{"mac", "00:11:22:33:44:04"}, {"pwd", ""}, {"status", "0"}},
        {{"mac", "00:11:22:33:44:99"}, {"pwd", "nobody"}, {"status", 0}},
        {{"mac", 5}, {"pwd", "x"}},
        "not an object",
    });
    answer(passwordMethod, listAnswer(list, passwordMethod));
    EXPECT_EQ(scanAndAsk(), (std::vector<std::string>{"before", "after"}));

    auto networks = LDScanWifiManager::sharedInstance()->networks();
    ASSERT_EQ(networks.size(), 5u);
    struct Expect {
        std::string password;
        bool open;
    };
    // In scan order, only Shared gets its password and is marked open. Corp keeps the password it
    // was sent but is not open, and Withheld, Blank and Unknown get neither.
    const Expect expected[] = {{"s1", true}, {"corp", false}, {"", false}, {"", false}, {"", false}};
    for (std::size_t i = 0; i < networks.size(); ++i) {
        SCOPED_TRACE(networks[i]->SSID());
        EXPECT_EQ(networks[i]->password(), expected[i].password);
        EXPECT_EQ(networks[i]->isLDWFOpen(), expected[i].open);
    }
    auto request = t.http().requests().back();
    // The password lookup is sent as a POST, with its networks in the multipart body that
    // sentBSSIDs reads.
    EXPECT_EQ(request.method, "POST");
}

TEST_F(FreeWifiManager, PasswordFlowOutcomes)
{
    radio->setAccessPoints({wifi_test::ap("A", "00:11:22:33:44:01")});
    struct Case {
        const char* what;
        std::function<void()> setUp;
        std::vector<std::string> outcomes;
    };
    // The first four cases fail after the scan, so "before" is followed by "server failed". A
    // failed scan reports only "scan failed", with no "before".
    const Case cases[] = {
        {"service failure", [&] { answer(passwordMethod, R"({"errno": 9})"); }, {"before", "server failed"}},
        {"undecryptable",
         [&] { answer(passwordMethod, R"({"errno": 0, "data": {"list": "@@"}})"); },
         {"before", "server failed"}},
        {"not JSON", [&] { answer(passwordMethod, "oops"); }, {"before", "server failed"}},
        {"no sign key to be had",
         [&] {
             // Removing the stored key while configuration requests fail leaves the flow no key to
             // sign with.
             t.env().defaults->removeObjectForKey(LDFreeWiFiNetParse::kSignKeyDefaultsKey);
             t.http().setHandler([](const HttpRequest&) { return FakeHttp::failure(); });
         },
         {"before", "server failed"}},
        {"scan failed", [&] { radio->setScanOutcome(platform::ScanOutcome::Fail); }, {"scan failed"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A key is stored again for each case, because the fourth case removes it.
        storeSignKey();
        c.setUp();
        EXPECT_EQ(scanAndAsk(), c.outcomes);
        EXPECT_FALSE(LDFreeWifiManager::sharedInstance()->isRequestNearByWifiData);
    }
}

TEST_F(FreeWifiManager, ScanWithoutNetworksEndsAtOnceAndTheNextScanMayAsk)
{
    storeSignKey();
    answer(passwordMethod, listAnswer(nlohmann::json::array(), passwordMethod));
    auto m = manager();
    // With no networks, the success callback ends the flow at once, reporting "before" and "after"
    // without sending a request.
    LDScanWifiManager::sharedInstance()->setNetworks({});
    m->onSerarchNearbyWifiSucceed();
    EXPECT_EQ(scan->seen(), (std::vector<std::string>{"before", "after"}));
    EXPECT_TRUE(t.http().requests().empty());

    radio->setAccessPoints({wifi_test::ap("A", "00:11:22:33:44:01")});
    // Ending early must not leave the flag set: a later scan with one network sends exactly one
    // password request.
    EXPECT_EQ(scanAndAsk(), (std::vector<std::string>{"before", "after"}));
    EXPECT_EQ(count(t.http().requests(), passwordMethod), 1);
}

TEST_F(FreeWifiManager, NotificationStartsAScanExceptOnVeryOldSystems)
{
    radio->setAccessPoints({wifi_test::ap("A", "00:11:22:33:44:01")});
    // NoAnswer keeps the scan from finishing, so only the scan count is observed.
    radio->setScanOutcome(platform::ScanOutcome::NoAnswer);
    manager();
    // With system version 4.3 the notification starts no scan; with 5.0 it starts one.
    t.env().profile.systemVersion = "4.3";
    t.env().notificationCenter->postNotificationName(LDFreeWifiManager::beginFreeWifiActionNotification);
    EXPECT_EQ(radio->scanCount(), 0);
    t.env().profile.systemVersion = "5.0";
    t.env().notificationCenter->postNotificationName(LDFreeWifiManager::beginFreeWifiActionNotification);
    EXPECT_EQ(radio->scanCount(), 1);
}

TEST_F(FreeWifiManager, SelectingANetworkJoinsIt)
{
    radio->setAccessPoints({wifi_test::ap("A", "00:11:22:33:44:01")});
    storeSignKey();
    answer(passwordMethod, listAnswer(nlohmann::json::array(), passwordMethod));
    scanAndAsk();
    // The join runs asynchronously, so the test waits on the loop for one attempt and then checks
    // that it used network A's SSID.
    manager()->onUserDidSelectNetworkToConnect(LDScanWifiManager::sharedInstance()->networks().at(0));
    ASSERT_TRUE(t.loop().runUntil([&] { return radio->joinAttempts().size() == 1; }));
    EXPECT_EQ(radio->joinAttempts()[0].ssid, "A");
}

} // namespace
