// The request managers against a real lingdu-service on a loopback port.
#include "tests/service/FreeWifiTestSupport.h"
#include "tests/support/ServiceFixture.h"

using namespace service_test;
using testing_support::ServiceFixture;

namespace {

// Passes requests to the real transport and keeps what went and came back.
class RecordingTransport final : public platform::HttpTransport {
public:
    explicit RecordingTransport(std::shared_ptr<platform::HttpTransport> inner)
        : m_inner(std::move(inner))
    {
    }
    // Forwards first and takes the lock only afterwards, so the mutex is not held while the inner
    // transport blocks. Exchanges are stored as request and response pairs in completion order.
    platform::HttpResponse send(const platform::HttpRequest& request) override
    {
        auto response = m_inner->send(request);
        std::lock_guard lock(m_mutex);
        m_exchanges.push_back({request, response});
        return response;
    }
    // Returns a copy taken under the lock, so callers can iterate while other threads keep
    // sending.
    std::vector<std::pair<platform::HttpRequest, platform::HttpResponse>> exchanges()
    {
        std::lock_guard lock(m_mutex);
        return m_exchanges;
    }
    // Counts recorded requests whose URL contains "method=<name>&". The trailing ampersand stops a
    // name from matching a longer name it prefixes. A method sent as the last query parameter
    // would not be counted.
    int count(const std::string& method)
    {
        int n = 0;
        for (auto& [request, response] : exchanges())
            n += request.url.find("method=" + method + "&") != std::string::npos;
        return n;
    }

private:
    std::shared_ptr<platform::HttpTransport> m_inner;
    std::mutex m_mutex;
    std::vector<std::pair<platform::HttpRequest, platform::HttpResponse>> m_exchanges;
};

// Time source for every service built from options(). It is never reset, so an advance made by one
// test carries into later tests in the same process.
std::atomic<double> g_serviceClock{1000.0};

class FreeWifiService : public FlowFixture {
protected:
    // Lets the service fixture set up the test environment, then wraps the resulting HTTP
    // transport in a recorder. It must run before any flow so that every request is counted.
    void use(ServiceFixture& service)
    {
        service.pointEnvironment(t.env());
        transport = std::make_shared<RecordingTransport>(t.env().http);
        t.env().http = transport;
    }
    // Uses a 60-second key lifetime measured against g_serviceClock. The renewal test moves the
    // clock 120 ahead to pass it.
    static ServiceFixture::Options options(std::vector<server::Hotspot> hotspots)
    {
        ServiceFixture::Options o;
        o.hotspots = std::move(hotspots);
        o.keyLifetimeSeconds = 60;
        o.clock = [] { return g_serviceClock.load(); };
        return o;
    }
    std::shared_ptr<RecordingTransport> transport;
};

TEST_F(FreeWifiService, NearbyFlowDeliversTheServicesEntriesInAnswerOrder)
{
    std::vector<server::Hotspot> hotspots;
    // Eight hotspots with MACs ending 10 to 17. Latitudes repeat every four through i % 4 while
    // every longitude differs; for example, i = 5 gives 31.2314, 121.4702.
    for (int i = 0; i < 8; ++i)
        hotspots.push_back(ServiceFixture::hotspot("00:11:22:33:44:1" + std::to_string(i), "Spot" + std::to_string(i),
                                                   "pw" + std::to_string(i), 31.2304 + 0.001 * (i % 4),
                                                   121.4737 - 0.0007 * i));
    ServiceFixture service(options(hotspots));
    use(service);

    // No key yet: the unsigned request expires, a key is fetched and the request repeated.
    ASSERT_EQ(nearby(), "succeed");
    EXPECT_EQ(transport->count(LDFreeWiFiNetParse::kMethodNearbyList), 2);
    EXPECT_EQ(transport->count(LDFreeWiFiNetParse::kMethodGetConfig), 1);

    // The last exchange is the repeated nearby request, so its body holds the list that was
    // delivered. The list is decrypted with the nearby method's key and must match the records
    // entry for entry, in order.
    auto last = transport->exchanges().back().second;
    auto envelope = nlohmann::json::parse(last.body.begin(), last.body.end());
    auto clear = DESEncryptOrDecrypt::LDfwDESBase64WithECB(
        envelope["data"]["list"].get<std::string>(), true, DESEncryptOrDecrypt::kCCDecrypt,
        LDFreeWiFiNetParse::generateDesKey(LDFreeWiFiNetParse::kMethodNearbyList));
    ASSERT_TRUE(clear);
    auto entries = nlohmann::json::parse(*clear);
    ASSERT_EQ(map->records.size(), 8u);
    ASSERT_EQ(entries.size(), 8u);
    for (std::size_t i = 0; i < entries.size(); ++i) {
        EXPECT_EQ(map->records[i]->m_mac(), entries[i]["mac"].get<std::string>());
        EXPECT_EQ(map->records[i]->m_pwd(), entries[i]["pwd"].get<std::string>());
    }
}

TEST_F(FreeWifiService, ExpiredKeyIsRenewedAndTheRequestRepeated)
{
    ServiceFixture service(options({ServiceFixture::hotspot("00:11:22:33:44:01", "Near", "pw", 31.2305, 121.4738)}));
    use(service);
    ASSERT_EQ(nearby(), "succeed");
    // The key saved after the first round, which renewal must replace.
    auto firstKey = t.env().defaults->stringForKey(LDFreeWiFiNetParse::kSignKeyDefaultsKey);
    ASSERT_TRUE(firstKey);

    g_serviceClock = g_serviceClock + 120; // past the key's lifetime
    ASSERT_EQ(nearby(), "succeed");
    EXPECT_EQ(map->records.size(), 1u);
    // The counts are cumulative: each round costs one config fetch and two nearby requests, so two
    // rounds give 2 and 4.
    EXPECT_EQ(transport->count(LDFreeWiFiNetParse::kMethodGetConfig), 2);
    EXPECT_EQ(transport->count(LDFreeWiFiNetParse::kMethodNearbyList), 4);
    EXPECT_NE(t.env().defaults->stringForKey(LDFreeWiFiNetParse::kSignKeyDefaultsKey), firstKey);
}

TEST_F(FreeWifiService, PasswordFlowMarksSharedNetworks)
{
    using platform::WiFiSecurity;
    ServiceFixture service(
        options({ServiceFixture::hotspot("00:1c:f0:0a:05:01", "Shared", "open-sesame", 31.2305, 121.4738),
                 ServiceFixture::hotspot("00:1c:f0:0a:05:02", "Corp", "corp-pw", 31.2305, 121.4738)}));
    use(service);
    // Only the first two networks are among the service's hotspots. Of those, only the WPA2 one is
    // expected to end up marked open, while the Enterprise one gets its password but no mark.
    radio->setAccessPoints({wifi_test::ap("Shared", "00:1c:f0:0a:05:01", WiFiSecurity::WPA2, "open-sesame"),
                            wifi_test::ap("Corp", "00:1c:f0:0a:05:02", WiFiSecurity::Enterprise),
                            wifi_test::ap("Private", "00:1c:f0:0a:05:03", WiFiSecurity::WPA2, "mine")});

    EXPECT_EQ(scanAndAsk(), (std::vector<std::string>{"before", "after"}));
    auto byBSSID = LDScanWifiManager::sharedInstance()->networksDictionary();
    auto shared = byBSSID.at("00:1c:f0:0a:05:01");
    EXPECT_EQ(shared->password(), "open-sesame");
    EXPECT_TRUE(shared->isLDWFOpen());
    EXPECT_EQ(byBSSID.at("00:1c:f0:0a:05:02")->password(), "corp-pw");
    EXPECT_FALSE(byBSSID.at("00:1c:f0:0a:05:02")->isLDWFOpen());
    // The network unknown to the service keeps an empty password.
    EXPECT_EQ(byBSSID.at("00:1c:f0:0a:05:03")->password(), "");
    EXPECT_FALSE(byBSSID.at("00:1c:f0:0a:05:03")->isLDWFOpen());

    // The password from the service joins the network.
    auto joined = std::make_shared<bool>(false);
    // The shared flag lets the test read the result after the manager has called back through its
    // own reference to the joiner.
    struct Joiner : LDScanWifiManagerAssociateProtocol {
        std::shared_ptr<bool> joined;
        void onReciveAssociateNetworkResult(bool ok) override { *joined = ok; }
    };
    auto joiner = std::make_shared<Joiner>();
    joiner->joined = joined;
    LDScanWifiManager::sharedInstance()->setAssocaiteTarget(joiner);
    manager()->onUserDidSelectNetworkToConnect(shared);
    // The join is observed only through the callback, so the loop runs until the callback reports
    // success.
    ASSERT_TRUE(t.loop().runUntil([&] { return *joined; }));
}

TEST_F(FreeWifiService, RefusedConnectionIsAFailure)
{
    int port;
    {
        // The service is destroyed at the end of this block, leaving the environment pointed at
        // the port of a service that is gone.
        ServiceFixture service(options({}));
        port = service.port();
        use(service);
    }
    // With a key already stored, the flow's nearby request goes to the dead port, and the refused
    // connection must surface as "failed".
    storeSignKey();
    EXPECT_EQ(t.env().config.serviceURL, "http://127.0.0.1:" + std::to_string(port) + "/intf.php");
    EXPECT_EQ(nearby(), "failed");
}

} // namespace
