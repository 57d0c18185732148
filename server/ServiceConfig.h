#pragma once
// Everything an operator (or a test) can set on the service.
#include "server/Store.h"

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace server {

struct FaultOptions {
    double delaySeconds = 0.0; // before every answer
    unsigned errorEvery = 0; // every Nth service request fails with errorCode
    int errorCode = 1500;
    unsigned nonJsonEvery = 0; // every Nth service request gets a page that is not JSON
    unsigned expireEvery = 0; // every Nth service request gets the expiry code

    bool any() const { return delaySeconds > 0 || errorEvery || nonJsonEvery || expireEvery; }
};

struct ServiceConfig {
    std::string listen = "127.0.0.1";
    int port = 18686; // 0 picks a free port
    // Where GET /metrics and /healthz answer: a listener of their own when set (port 0
    // picks a free one), else the service's own.
    std::string adminListen;
    int adminPort = -1;
    // A SQLite file, or a postgresql:// URL for a database several instances share.
    std::string databasePath = "lingdu-service.db";
    // Request threads, also the store's connections; 0 chooses by the store (requestThreads).
    std::size_t threads = 0;
    double keyLifetimeSeconds = 24 * 3600.0;
    double keyClockSkewSeconds = 60.0; // most the clocks of instances may differ
    std::size_t maxKeys = 1000000;
    FeedbackLimits feedback;
    // Load balancers whose X-Forwarded-For names the client (for the feedback limits);
    // from anyone else the header is ignored, since a client could write any address.
    std::vector<std::string> trustedProxies;
    std::size_t bodyLimit = 1024 * 1024;
    // HTTP: a request must arrive whole within requestSeconds of its first byte, however
    // slowly it trickles; a kept-alive connection without a request closes after
    // idleSeconds. The request line and headers are capped in size and count.
    double requestSeconds = 10.0;
    double idleSeconds = 5.0;
    double drainSeconds = 10.0; // on stop, for requests already received or begun
    std::size_t maxHeaderBytes = 16 * 1024;
    std::size_t maxHeaders = 64;
    // The secret that signs configuration requests; the clients' built-in value by default.
    std::string configSecret = "9e8d7c6b5a4938271605f4e3d2c1b0a9";
    std::size_t maxCount = 200; // entries per nearby answer
    double maxRadius = 100000.0; // metres searched at most
    // Areas downloaded for offline use ("Wifi.getArea"): hotspots per page and per area,
    // and the pages one device may fetch within a window.
    std::size_t areaPageSize = 2000;
    std::size_t areaMaxHotspots = 50000;
    std::size_t areaPagesPerDevice = 100;
    double areaWindowSeconds = 3600.0;
    // Hotspots users share ("Wifi.share") and their join reports ("Wifi.report").
    ShareLimits shares;
    // The version file's content; empty means the built-in one (CR LF lines).
    std::string versionText;
    // An MBTiles file served under /tiles/; empty serves no tiles.
    std::string tilesPath;
    bool accessLog = true;
    // Where access-log lines go (without their line end); standard error when empty.
    std::function<void(const std::string&)> accessLogSink;
    FaultOptions faults;
    // Wall-clock seconds for key ages, shared by instances; the system clock when empty.
    std::function<double()> clock;
    // Seconds since 1970 by `clock`.
    double now() const;

    // The request threads to run: `threads` when set; else, with SQLite, one per core and
    // at least two, so that a request waiting on another process's write leaves another
    // thread serving (more threads than cores only take turns at the CPU); with
    // PostgreSQL 8, as requests mostly wait for the database and each holds a connection
    // of its own.
    std::size_t requestThreads() const;
    static std::string defaultVersionText(const std::string& url, const std::string& lineEnd = "\r\n");
};

} // namespace server
