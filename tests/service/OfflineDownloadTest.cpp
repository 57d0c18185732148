// Downloading an area for offline use against the service on loopback: every page kept,
// the service's limits, and a download cut short keeping the pages that arrived.
#include "platform/foundation/Services.h"
#include "service/OfflineAreaDownload.h"
#include "service/OfflineStore.h"
#include "tests/service/FreeWifiTestSupport.h"
#include "tests/support/ServiceFixture.h"

#include <gtest/gtest.h>

using testing_support::ServiceFixture;

namespace {

// Real HTTP that fails every area request from the `failFrom`-th on, as when the service
// stops half-way.
class StoppingTransport final : public platform::HttpTransport {
public:
    // Only URLs containing "method=Wifi.getArea&" are counted, because the && short-circuits
    // before the increment. Once the count reaches failFrom, the request gets FakeHttp::failure()
    // and never reaches the service. Every other request goes through real curl. For example, with
    // failFrom = 2 the first area page is fetched and the second and every later one fail.
    platform::HttpResponse send(const platform::HttpRequest& request) override
    {
        if (request.url.find("method=Wifi.getArea&") != std::string::npos && ++areaRequests >= failFrom)
            return testing_support::FakeHttp::failure();
        return m_curl.send(request);
    }
    std::atomic<int> areaRequests{0};
    // Starts at 2^30 so that, in practice, no area request fails unless a test lowers it.
    int failFrom = 1 << 30;

private:
    platform::CurlTransport m_curl;
};

// progress collects each running count the download reports. outcome holds "finished N" or "failed
// N" from the last terminal callback, which run() returns.
struct Recorder : OfflineAreaDownloadProtocol {
    std::vector<std::size_t> progress;
    std::optional<std::string> outcome;
    void offlineDownloadProgress(std::size_t saved) override { progress.push_back(saved); }
    void offlineDownloadFinished(std::size_t saved) override { outcome = "finished " + std::to_string(saved); }
    void offlineDownloadFailed(std::size_t saved) override { outcome = "failed " + std::to_string(saved); }
};

// Covers the five S hotspots near 31.2, 121.4. It leaves out Beijing and the Fiji pair, as the
// "finished 5" in EveryPageIsKept shows.
const LDFreeWiFiNetParse::AreaBox kShanghai{31.0, 121.0, 31.5, 121.9};

// Five hotspots S0..S4 at latitudes 31.20 to 31.24, 0.01° apart, all at longitude 121.4. Two lie
// just either side of the antimeridian (179.95 and -179.9), and one is in Beijing. `configure` is
// handed on to adjust the service's config.
ServiceFixture::Options fiveInShanghai(std::function<void(server::ServiceConfig&)> configure)
{
    ServiceFixture::Options o;
    for (int i = 0; i < 5; ++i)
        o.hotspots.push_back(ServiceFixture::hotspot("00:00:00:00:03:0" + std::to_string(i), "S" + std::to_string(i),
                                                     "pw", 31.2 + 0.01 * i, 121.4));
    o.hotspots.push_back(ServiceFixture::hotspot("00:00:00:00:03:10", "Fiji", "pw", -16.5, 179.95));
    o.hotspots.push_back(ServiceFixture::hotspot("00:00:00:00:03:11", "Taveuni", "pw", -16.8, -179.9));
    o.hotspots.push_back(ServiceFixture::hotspot("00:00:00:00:03:12", "Beijing", "pw", 39.9, 116.4));
    o.configure = std::move(configure);
    return o;
}

class OfflineDownload : public testing::Test {
protected:
    // A second start while the first is running must be refused. The wait ends when isDownloading
    // clears, with 30 as the limit. runUntilIdle then drains queued callbacks so the Recorder
    // holds the final outcome before it is read.
    std::string run(const LDFreeWiFiNetParse::AreaBox& box)
    {
        auto download = OfflineAreaDownload::sharedInstance();
        EXPECT_TRUE(download->start(box, recorder));
        EXPECT_FALSE(download->start(box, recorder)) << "one download at a time";
        EXPECT_TRUE(t.loop().runUntil([&] { return !download->isDownloading.load(); }, 30));
        t.loop().runUntilIdle();
        return recorder->outcome.value_or("none");
    }
    std::int64_t kept() { return OfflineStore::sharedInstance()->statistics().hotspots; }
    // Each call builds a new service fixture. http is assigned after pointEnvironment, so whatever
    // that call set, requests go through the counting transport.
    void start(std::function<void(server::ServiceConfig&)> configure)
    {
        service = std::make_unique<ServiceFixture>(fiveInShanghai(std::move(configure)));
        service->pointEnvironment(t.env());
        t.env().http = http;
    }

    testing_support::TestEnvironment t;
    std::unique_ptr<ServiceFixture> service;
    std::shared_ptr<StoppingTransport> http = std::make_shared<StoppingTransport>();
    std::shared_ptr<Recorder> recorder = std::make_shared<Recorder>();
};

TEST_F(OfflineDownload, EveryPageIsKept)
{
    // With a page size of 2, the five hotspots come as pages of 2, 2 and 1. That gives progress at
    // 2 and 4, then "finished 5" after three area requests.
    start([](server::ServiceConfig& c) { c.areaPageSize = 2; });
    EXPECT_EQ(run(kShanghai), "finished 5");
    EXPECT_EQ(recorder->progress, (std::vector<std::size_t>{2, 4}));
    EXPECT_EQ(http->areaRequests, 3);
    EXPECT_EQ(kept(), 5);
    // A radius of 100 around S0 leaves out S1, which is 0.01° of latitude (about 1.1 km) away.
    auto around = OfflineStore::sharedInstance()->recordsWithin(31.2, 121.4, 100, 10);
    ASSERT_EQ(around.size(), 1u);
    EXPECT_EQ(around[0]->m_ssid(), "S0");
    EXPECT_EQ(around[0]->m_pwd(), "pw");
}

TEST_F(OfflineDownload, ABoxAcrossTheAntimeridian)
{
    start({});
    // The box runs east from 179.0 across 180 to -179.0. It holds Fiji (179.95) and Taveuni
    // (-179.9), so 2 are kept.
    EXPECT_EQ(run({-17.0, 179.0, -16.0, -179.0}), "finished 2");
    EXPECT_EQ(kept(), 2);
}

TEST_F(OfflineDownload, TheServiceStoppingHalfWayKeepsThePagesThatArrived)
{
    start([](server::ServiceConfig& c) { c.areaPageSize = 2; });
    // The first page of 2 arrives. The second area request fails, so the download reports "failed
    // 2" and keeps those 2.
    http->failFrom = 2;
    EXPECT_EQ(run(kShanghai), "failed 2");
    EXPECT_EQ(kept(), 2);
}

TEST_F(OfflineDownload, TheServiceBoundsAPageAnAreaAndADevice)
{
    start([](server::ServiceConfig& c) {
        c.areaPageSize = 2;
        // The service caps the area at 3 of the 5 hotspots. That counts as a normal finish, not a
        // failure.
        c.areaMaxHotspots = 3;
    });
    EXPECT_EQ(run(kShanghai), "finished 3");

    // The store and recorder are reset so the second run's counts start from zero. start() then
    // replaces the service fixture with the new config.
    OfflineStore::sharedInstance()->clear();
    recorder = std::make_shared<Recorder>();
    start([](server::ServiceConfig& c) {
        c.areaPageSize = 2;
        // Two pages per device give 2 + 2 = 4 hotspots. The third page request is refused, so the
        // result is "failed 4" with 4 kept.
        c.areaPagesPerDevice = 2;
    });
    EXPECT_EQ(run(kShanghai), "failed 4") << "the third page is refused";
    EXPECT_EQ(kept(), 4);
}

} // namespace
