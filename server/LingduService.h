#pragma once
// lingdu-service: the free-WiFi endpoint "/intf.php", the version file, the jailbreak
// edition's page and the feedback endpoint, over HTTP on one listening socket.
#include "server/Database.h"
#include "server/FaultInjector.h"
#include "server/FeedbackStore.h"
#include "server/HotspotStore.h"
#include "server/ServiceConfig.h"
#include "server/ServiceProtocol.h"
#include "server/SignKeyStore.h"

#include <atomic>
#include <memory>
#include <thread>

namespace httplib {
class Server;
struct Request;
struct Response;
} // namespace httplib

namespace server {

class LingduService {
public:
    // Opens (creating when needed) the database; throws DatabaseError on failure.
    explicit LingduService(ServiceConfig config);
    ~LingduService();

    HotspotStore& hotspots() { return m_hotspots; }
    FeedbackStore& feedback() { return m_feedback; }
    SignKeyStore& signKeys() { return m_keys; }
    const ServiceConfig& config() const { return m_config; }

    // Binds the listening socket; answers the port (the chosen one for port 0), or -1.
    int bind();
    // Serves until stop(); blocks the calling thread.
    void serve();
    // bind() and serve() on a thread of its own; answers the port, or -1.
    int start();
    // Stops accepting, finishes the requests in progress; safe from any thread.
    void stop();
    int port() const { return m_port; }

private:
    void installRoutes();
    void answer(httplib::Response& res, const ServiceAnswer& answer);
    void logRequest(const httplib::Request& req, int status, const std::string& detail, double milliseconds);
    double now() const;

    ServiceConfig m_config;
    Database m_database;
    HotspotStore m_hotspots;
    FeedbackStore m_feedback;
    SignKeyStore m_keys;
    ServiceProtocol m_protocol;
    FaultInjector m_faults;
    std::unique_ptr<httplib::Server> m_http;
    std::thread m_thread;
    int m_port = -1;
    std::atomic<bool> m_listenEnded{false};
};

} // namespace server
