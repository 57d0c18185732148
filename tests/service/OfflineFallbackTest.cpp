// When the service cannot be reached, the request managers answer from the device's
// store: which failures fall back to it, and which stay failures.
#include "platform/foundation/Dispatch.h"
#include "service/OfflineStore.h"
#include "tests/service/FreeWifiTestSupport.h"

using namespace service_test;
using platform::HttpRequest;
using testing_support::FakeHttp;

namespace {

// The trailing "&" keeps a method name from matching a longer method that begins with it.
bool isMethod(const HttpRequest& r, const std::string& method)
{
    return r.url.find("method=" + method + "&") != std::string::npos;
}

// Builds a stored hotspot with a position and a password, in the shape OfflineStore::keep takes.
OfflineHotspot stored(const std::string& mac, const std::string& ssid, double lat, double lng, const std::string& pwd)
{
    OfflineHotspot h;
    h.mac = mac;
    h.ssid = ssid;
    h.pwd = pwd;
    h.lat = lat;
    h.lng = lng;
    return h;
}

class OfflineFallback : public FlowFixture {
protected:
    // The search position is 31.2304, 121.4737 with a radius of 2 km.
    void storeNearby()
    {
        // Near is 0.0002° of latitude (about 22 m) from the search position, and Far is 0.01°
        // (about 1.1 km). Both are inside 2 km, and they are expected to be shown nearest first.
        OfflineStore::sharedInstance()->keep({stored("00:11:22:33:44:01", "Far", 31.2404, 121.4737, "far-pw"),
                                              stored("00:11:22:33:44:02", "Near", 31.2306, 121.4737, "near-pw")});
    }
    void storeFarAway()
    {
        // The store is not empty, but its one hotspot is hundreds of kilometres away. This shows
        // that a fallback needs hotspots around the position, not just any data.
        OfflineStore::sharedInstance()->keep({stored("00:11:22:33:44:09", "Elsewhere", 39.9, 116.4, "x")});
    }
    // Nearby requests answered with `body` (nothing: the transfer fails); configuration
    // requests with `config` (nothing: the transfer fails).
    void serve(std::optional<std::string> body, std::optional<std::string> config = std::nullopt)
    {
        // The handler is chosen per request. Configuration requests get `config` and every other
        // request gets `body`. A nullopt answer becomes FakeHttp::failure().
        t.http().setHandler([=](const HttpRequest& r) {
            const auto& answer = isMethod(r, LDFreeWiFiNetParse::kMethodGetConfig) ? config : body;
            return answer ? FakeHttp::answer(200, *answer) : FakeHttp::failure();
        });
    }
    // map->records is read under map->mutex, so the read is not interleaved with an update of the
    // map. Each entry is shown as "ssid/pwd", with missing fields as empty strings.
    std::vector<std::string> shownNames()
    {
        std::vector<std::string> names;
        std::lock_guard lock(map->mutex);
        for (const auto& r : map->records)
            names.push_back(r->m_ssid().value_or("") + "/" + r->m_pwd().value_or(""));
        return names;
    }
};

TEST_F(OfflineFallback, NearbyFailuresThatMeanNoServiceAnswerFromTheStore)
{
    struct Case {
        const char* what;
        std::function<void()> setUp;
        const char* withHotspots; // the outcome with stored hotspots around the position
        const char* withoutHotspots; // the outcome with none there
    };
    // Three cases give "offline" when hotspots are stored nearby: no network, a transport failure
    // and a non-JSON answer. The expired key whose renewal is refused, and the refused request,
    // stay "failed" either way. With nothing nearby, "no network" keeps its own outcome and the
    // others stay "failed".
    const Case cases[] = {
        {"no network", [&] { reachability->reachable = false; }, "offline", "no network"},
        {"transport failure", [&] { serve(std::nullopt); }, "offline", "failed"},
        {"something else answered", [&] { serve("<html>login</html>"); }, "offline", "failed"},
        {"expired key, none to be had", [&] { serve(R"({"errno":1002})", R"({"errno":1007})"); }, "failed", "failed"},
        {"refused request", [&] { serve(R"({"errno":1001})"); }, "failed", "failed"},
    };
    for (const auto& c : cases) {
        for (bool withHotspots : {true, false}) {
            SCOPED_TRACE(std::string(c.what) + (withHotspots ? ", stored nearby" : ", stored far away"));
            // Each pass restores the store, reachability and sign key, so one case's setup cannot
            // leak into the next.
            OfflineStore::sharedInstance()->clear();
            reachability->reachable = true;
            storeSignKey();
            if (withHotspots)
                storeNearby();
            else
                storeFarAway();
            // setUp runs last so it overrides what the reset just set, for example turning
            // reachability off.
            c.setUp();
            EXPECT_EQ(nearby(), withHotspots ? c.withHotspots : c.withoutHotspots);
            // The shown list is checked only when the last outcome seen was "offline".
            if (map->seen().back() == "offline") {
                EXPECT_EQ(shownNames(), (std::vector<std::string>{"Near/near-pw", "Far/far-pw"}));
            }
        }
    }
}

TEST_F(OfflineFallback, ASignKeyOutOfReachAnswersFromTheStoreButARefusedOneDoesNot)
{
    storeNearby();
    auto manager = this->manager();
    serve(std::nullopt);
    // A transport failure and an HTML portal page both count as NoAnswer. Only a JSON errno reply
    // counts as Refused.
    ASSERT_EQ(LDFreeWiFiNetParse::obtainSignKey(), LDFreeWiFiNetParse::SignKeyOutcome::NoAnswer);
    serve(std::nullopt, R"({"errno":1007})");
    EXPECT_EQ(LDFreeWiFiNetParse::obtainSignKey(), LDFreeWiFiNetParse::SignKeyOutcome::Refused);
    serve(std::nullopt, "<html>portal</html>");
    EXPECT_EQ(LDFreeWiFiNetParse::obtainSignKey(), LDFreeWiFiNetParse::SignKeyOutcome::NoAnswer);

    std::atomic<bool> answered{false};
    // The store answer runs on the default queue. The wait then needs both an outcome on the map
    // and an idle queue, so `answered` has been written before it is read.
    platform::dispatchDefault([&] { answered = manager->answerNearByFromStore(); });
    ASSERT_TRUE(t.loop().runUntil([&] { return !map->seen().empty() && platform::defaultQueueIsIdle(); }));
    EXPECT_TRUE(answered.load());
    EXPECT_EQ(map->seen(), (std::vector<std::string>{"offline"}));
    // Answering from the store leaves isRequestServerNearBy false.
    EXPECT_FALSE(manager->isRequestServerNearBy);
}

TEST_F(OfflineFallback, NearbyAnswersAreKeptForLater)
{
    // The first nearby call succeeds from the service and stores the entry. The second fails at
    // the transport and is answered from that stored entry, including the password the answer
    // carried.
    auto list = nlohmann::json::array({nearbyEntry("00:11:22:33:44:05", "Kept", 31.2305, 121.4738)});
    serve(listAnswer(list, LDFreeWiFiNetParse::kMethodNearbyList));
    storeSignKey();
    EXPECT_EQ(nearby(), "succeed");
    serve(std::nullopt);
    EXPECT_EQ(nearby(), "offline");
    EXPECT_EQ(shownNames(), (std::vector<std::string>{"Kept/pw-Kept"}));
}

TEST_F(OfflineFallback, ScanMarksNetworksWhosePasswordsTheStoreKnows)
{
    using platform::WiFiSecurity;
    // Only Near's address is stored by storeNearby(), so Other has no stored password to be marked
    // with.
    radio->setAccessPoints({wifi_test::ap("Near", "00:11:22:33:44:02", WiFiSecurity::WPA2, "near-pw"),
                            wifi_test::ap("Other", "00:11:22:33:44:03", WiFiSecurity::WPA2, "o")});
    storeSignKey();
    // With nothing stored, the Part's outcomes stay.
    reachability->reachable = false;
    EXPECT_EQ(scanAndAsk(), (std::vector<std::string>{"before", "no network"}));
    serve(std::nullopt);
    reachability->reachable = true;
    // This runs before storeNearby(). Both a missing network and a transport failure keep the
    // scan's own failure outcomes.
    EXPECT_EQ(scanAndAsk(), (std::vector<std::string>{"before", "server failed"}));

    storeNearby();
    // With Near stored, "no network" and a transport failure both finish as "after". Near gets its
    // stored password and is marked open, and Other stays unmarked.
    for (bool reachable : {false, true}) {
        SCOPED_TRACE(reachable ? "transport failure" : "no network");
        reachability->reachable = reachable;
        EXPECT_EQ(scanAndAsk(), (std::vector<std::string>{"before", "after"}));
        auto networks = LDScanWifiManager::sharedInstance()->networks();
        ASSERT_EQ(networks.size(), 2u);
        EXPECT_EQ(networks[0]->password(), "near-pw");
        EXPECT_TRUE(networks[0]->isLDWFOpen());
        EXPECT_FALSE(networks[1]->isLDWFOpen());
    }
    // A refusal by the service is not answered from the store.
    serve(R"({"errno":1001})");
    EXPECT_EQ(scanAndAsk(), (std::vector<std::string>{"before", "server failed"}));
}

TEST_F(OfflineFallback, PasswordsTheServiceGivesAreKept)
{
    radio->setAccessPoints({wifi_test::ap("Shared", "00:11:22:33:44:07", platform::WiFiSecurity::WPA2, "s")});
    storeSignKey();
    // A password answer with status 0 for the scanned address. The check after the scan shows it
    // was written to the store.
    auto list = nlohmann::json::array({{{"mac", "00:11:22:33:44:07"}, {"pwd", "s"}, {"status", 0}}});
    serve(listAnswer(list, LDFreeWiFiNetParse::kMethodPassword));
    EXPECT_EQ(scanAndAsk(), (std::vector<std::string>{"before", "after"}));
    EXPECT_EQ(OfflineStore::sharedInstance()->passwordsFor({"00:11:22:33:44:07"}),
              (std::map<std::string, std::string>{{"00:11:22:33:44:07", "s"}}));
}

} // namespace
