#pragma once
// lingdu-service: the free-WiFi endpoint "/intf.php", the version file, the jailbreak
// edition's page and the feedback endpoint, over HTTP on one listening socket.
#include "server/FaultInjector.h"
#include "server/FeedbackStore.h"
#include "server/HotspotStore.h"
#include "server/HttpFrontEnd.h"
#include "server/ServiceConfig.h"
#include "server/ServiceMetrics.h"
#include "server/ServiceProtocol.h"
#include "server/SignKeyStore.h"
#include "server/Store.h"
#include "server/TileArchive.h"

#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

namespace server {

class LingduService {
public:
    // Opens (creating or migrating when needed) the store; throws StoreError on failure.
    explicit LingduService(ServiceConfig config);
    ~LingduService();

    Store& store() { return *m_store; }
    HotspotStore& hotspots() { return *m_store; }
    FeedbackStore& feedback() { return m_feedback; }
    SignKeyStore& signKeys() { return m_keys; }
    const ServiceConfig& config() const { return m_config; }

    // Binds the listening sockets (the admin one too, when set); answers the service's
    // port (the chosen one for port 0), or -1.
    int bind();
    // Serves until stop(); blocks the calling thread.
    void serve();
    // bind() and serve() on a thread of its own; answers the port, or -1.
    int start();
    // Stops accepting, finishes the requests in progress; safe from any thread.
    void stop();
    int port() const { return m_port; }
    int adminPort() const { return m_adminPort; } // -1 without an admin listener
    // Logs a change of the store's state (once per distinct problem); answers `health`.
    const StoreHealth& noteStore(const StoreHealth& health);

private:
    HttpResponse route(HttpRequest& request);
    HttpResponse serviceRequest(ServiceRequest request);
    HttpResponse postFeedback(const HttpRequest& request);
    HttpResponse adminRoute(HttpRequest& request);
    // GET /healthz and /metrics; 404 for anything else.
    HttpResponse monitoring(const HttpRequest& request);
    HttpResponse healthz();
    HttpResponse metrics();
    HttpResponse storeFailure(const std::exception& error);
    void maintain(); // key sweep and store check, on a thread of its own while serving
    void startMaintenance();
    HttpResponse answer(const ServiceAnswer& answer);
    HttpResponse refused(const HttpRequest& request, int status);
    void logRequest(const HttpRequest& req, int status, const std::string& detail, double milliseconds);

    ServiceConfig m_config;
    std::unique_ptr<Store> m_store;
    FeedbackStore m_feedback;
    SignKeyStore m_keys;
    ServiceProtocol m_protocol;
    FaultInjector m_faults;
    std::unique_ptr<TileArchive> m_tiles;
    ServiceMetrics m_metrics;
    std::unique_ptr<HttpFrontEnd> m_http;
    std::thread m_thread;
    int m_port = -1;
    std::unique_ptr<HttpFrontEnd> m_admin; // with --admin-listen
    std::thread m_adminThread;
    int m_adminPort = -1;
    std::mutex m_maintenanceMutex;
    std::condition_variable m_maintenanceWake;
    bool m_stopping = false;
    std::thread m_maintenance;
    std::mutex m_healthMutex;
    std::string m_storeProblem; // the last one logged
};

} // namespace server
