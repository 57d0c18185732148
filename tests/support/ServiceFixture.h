#pragma once
// A real lingdu-service for integration tests: in-process, on an ephemeral loopback
// port, with a database in a temporary folder holding the given hotspots. Suites that
// link lingdu_server get this fixture.
//
//   ServiceFixture::Options options;
//   options.hotspots = {ServiceFixture::hotspot("00:11:22:33:44:55", "CMCC", "secret", 31.2305, 121.4738)};
//   ServiceFixture service(options);
//   service.pointEnvironment(environment.env());  // serviceURL, webHost, real HTTP
#include "platform/foundation/Environment.h"
#include "server/Hotspot.h"
#include "server/ServiceConfig.h"

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace server {
class LingduService;
}

namespace testing_support {

class ServiceFixture {
public:
    struct Options {
        std::vector<server::Hotspot> hotspots;
        bool seedDemo = false; // the demo hotspots of ./run as well
        server::FaultOptions faults;
        double keyLifetimeSeconds = 24 * 3600.0;
        std::string versionText; // empty: the built-in version file
        std::function<double()> clock; // key ages; the steady clock when empty
        bool accessLog = false;
        // A postgresql:// URL; a SQLite file in the temporary folder when empty.
        std::string database;
        std::vector<std::string> trustedProxies;
        // Anything else of the configuration, set last.
        std::function<void(server::ServiceConfig&)> configure;
    };

    ServiceFixture();
    explicit ServiceFixture(Options options);
    ~ServiceFixture();
    ServiceFixture(const ServiceFixture&) = delete;
    ServiceFixture& operator=(const ServiceFixture&) = delete;

    int port() const { return m_port; }
    std::string baseURL() const; // http://127.0.0.1:PORT
    std::string serviceURL() const; // http://127.0.0.1:PORT/intf.php
    std::string webHost() const; // 127.0.0.1:PORT
    // Points the environment's service URL and web host at this service and gives it
    // a real HTTP transport (curl).
    void pointEnvironment(platform::Environment& env) const;
    server::LingduService& service() { return *m_service; }
    const std::filesystem::path& databasePath() const { return m_databasePath; }

    static server::Hotspot hotspot(const std::string& mac, const std::string& ssid, const std::string& pwd, double lat,
                                   double lng, const std::string& displayName = "");

private:
    std::filesystem::path m_dir;
    std::filesystem::path m_databasePath;
    std::unique_ptr<server::LingduService> m_service;
    int m_port = -1;
};

} // namespace testing_support
