/*
 * Builds a LingduService in-process from Options: loopback, port 0, and a database in a fresh
 * temporary folder unless one is given. It loads any hotspots, starts the service and throws if no
 * usable port results. baseURL, serviceURL and webHost all derive from the port start() returned,
 * and pointEnvironment hands them to an environment with a curl transport.
 */
#include "tests/support/ServiceFixture.h"

#include "platform/foundation/Http.h"
#include "server/HotspotSeeder.h"
#include "server/LingduService.h"

#include <random>
#include <stdexcept>

namespace testing_support {

ServiceFixture::ServiceFixture()
    : ServiceFixture(Options{})
{
}

ServiceFixture::ServiceFixture(Options options)
{
    std::random_device random;
    // Two random_device draws make the folder name unique per fixture; create_directories makes it
    // along with any missing parents.
    m_dir = std::filesystem::temp_directory_path() /
        ("lingdu-service-" + std::to_string(random()) + std::to_string(random()));
    std::filesystem::create_directories(m_dir);
    m_databasePath = m_dir / "hotspots.db";

    server::ServiceConfig config;
    config.listen = "127.0.0.1";
    // Port 0 lets the system pick a free port; the one picked comes back from start() below.
    config.port = 0;
    config.threads = 4;
    config.databasePath = options.database.empty() ? m_databasePath.string() : options.database;
    config.keyLifetimeSeconds = options.keyLifetimeSeconds;
    config.faults = options.faults;
    config.versionText = options.versionText;
    config.clock = options.clock;
    config.accessLog = options.accessLog;
    config.trustedProxies = options.trustedProxies;
    // It runs after every field above is set, so anything it changes wins over the Options fields.
    if (options.configure)
        options.configure(config);
    m_service = std::make_unique<server::LingduService>(config);
    // The demo data is written before the given hotspots, which are put afterwards.
    if (options.seedDemo) {
        server::HotspotSeeder::seed(m_service->hotspots(), server::SeedPlan{});
        m_service->hotspots().put(server::HotspotSeeder::demoRadio(server::SeedPlan{}));
    }
    if (!options.hotspots.empty())
        m_service->hotspots().put(options.hotspots);
    m_port = m_service->start();
    if (m_port <= 0)
        throw std::runtime_error("lingdu-service did not start");
}

ServiceFixture::~ServiceFixture()
{
    // The service is destroyed first, so it is gone before its database folder is removed.
    m_service.reset();
    std::error_code ignored;
    std::filesystem::remove_all(m_dir, ignored);
}

std::string ServiceFixture::baseURL() const { return "http://" + webHost(); }

std::string ServiceFixture::serviceURL() const { return baseURL() + "/intf.php"; }

std::string ServiceFixture::webHost() const { return "127.0.0.1:" + std::to_string(m_port); }

void ServiceFixture::pointEnvironment(platform::Environment& env) const
{
    env.config.serviceURL = serviceURL();
    env.config.webHost = webHost();
    env.config.probeHost = "127.0.0.1";
    env.http = std::make_shared<platform::CurlTransport>();
}

server::Hotspot ServiceFixture::hotspot(const std::string& mac, const std::string& ssid, const std::string& pwd,
                                        double lat, double lng, const std::string& displayName)
{
    server::Hotspot h;
    h.mac = mac;
    h.ssid = ssid;
    h.pwd = pwd;
    h.lat = lat;
    h.lng = lng;
    h.displayName = displayName;
    return h;
}

} // namespace testing_support
