/*
 * Answers the service's HTTP traffic on one public front end and, when adminListen is set, a
 * one-thread admin front end for health and metrics. Each front end thread runs route or
 * adminRoute itself, and answer() leaves the method, errno and log detail in thread-local fields
 * that the same call reads back for metrics and the access log. Requests refused before routing go
 * to refused, shared by both front ends. bind comes before serve (which blocks) or start (which
 * returns); stop stops the front ends, joins their threads and then ends the key-sweeping
 * maintenance thread.
 */
#include "server/LingduService.h"

#include "server/ServiceError.h"
#include "server/ShareListing.h"
#include "server/WebPages.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>

namespace server {

namespace {

// Per thread, since a request is handled wholly on the thread that read it; route clears it first.
thread_local std::string t_detail;
// The method and errno of the service answer the current request got, for the metrics.
thread_local std::string t_method;
thread_local int t_errorNumber = -1;

const char* const kJson = "application/json";

HttpResponse notFound()
{
    // One shared 404 body for every unknown path, on both front ends.
    return HttpResponse{404, kJson, ServiceProtocol::dumpJson({{"errno", ServiceError::kNotFound}})};
}

// Outside text in a log line: control characters would let a request forge lines.
std::string printable(const std::string& text, std::size_t limit = 120)
{
    std::string out;
    // Only the first limit bytes are kept and control bytes become '?': "a\nb" logs as "a?b".
    for (unsigned char c : text.substr(0, limit))
        out.push_back(c < 0x20 || c == 0x7f ? '?' : static_cast<char>(c));
    if (text.size() > limit)
        out += "...";
    return out;
}

std::string rawQuery(const HttpRequest& req)
{
    auto mark = req.target.find('?');
    // Everything after the first '?', without the mark; empty when there is none.
    return mark == std::string::npos ? std::string() : req.target.substr(mark + 1);
}

// Only the names the service knows: whatever else a client put there may be a secret.
std::string loggedMethod(const std::string& method)
{
    for (const char* known :
         {"User.getConfig", "Wifi.getNearbyList", "Wifi.password", "Wifi.getArea", "Wifi.share", "Wifi.report",
          "feedback"})
        if (method == known)
            return method;
    // Any unlisted name logs as "other", an empty one as "-".
    return method.empty() ? "-" : "other";
}

// From the request's first byte to now; a request that never sent one took no time.
double millisecondsSince(const HttpRequest& req, std::chrono::steady_clock::time_point fallback)
{
    // A default arrival time means no byte came; the fallback is used, so such a request logs
    // about zero milliseconds.
    auto from = req.arrived == std::chrono::steady_clock::time_point{} ? fallback : req.arrived;
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - from).count();
}

// The address the feedback limits count: the peer, or the last address a trusted load
// balancer appended to X-Forwarded-For.
std::string clientAddress(const HttpRequest& req, const std::vector<std::string>& trustedProxies)
{
    // X-Forwarded-For is read only when the peer itself is listed; otherwise the peer address is
    // used.
    if (std::find(trustedProxies.begin(), trustedProxies.end(), req.remoteAddress) == trustedProxies.end())
        return req.remoteAddress;
    std::string forwarded = req.header("X-Forwarded-For");
    auto comma = forwarded.rfind(',');
    std::string last = comma == std::string::npos ? forwarded : forwarded.substr(comma + 1);
    last.erase(0, last.find_first_not_of(" \t"));
    last.erase(last.find_last_not_of(" \t") + 1);
    return last.empty() ? req.remoteAddress : last.substr(0, 64);
}

bool isMultipart(const HttpRequest& req)
{
    std::string type = req.header("Content-Type");
    // 19 is the length of "multipart/form-data"; a prefix match lets parameters such as a boundary
    // follow.
    return type.size() >= 19 && equalsIgnoringCase(std::string_view(type).substr(0, 19), "multipart/form-data");
}

HttpServerOptions frontEndOptions(const ServiceConfig& config, std::size_t threads)
{
    // Only these fields come from the config; write deadline, connection and queue limits, and the
    // clock keep their defaults.
    HttpServerOptions options;
    options.limits.maxBody = config.bodyLimit;
    options.limits.maxHeadBytes = config.maxHeaderBytes;
    options.limits.maxHeaders = config.maxHeaders;
    options.threads = threads;
    options.requestSeconds = config.requestSeconds;
    options.idleSeconds = config.idleSeconds;
    options.drainSeconds = config.drainSeconds;
    return options;
}

} // namespace

LingduService::LingduService(ServiceConfig config)
    : m_config(std::move(config))
    , m_store(Store::open(m_config.databasePath, std::max<std::size_t>(m_config.requestThreads(), 2)))
    , m_feedback(*m_store, m_config.feedback)
    , m_keys(*m_store, {m_config.keyLifetimeSeconds, m_config.keyClockSkewSeconds, m_config.maxKeys},
             [this] { return m_config.now(); })
    , m_protocol(m_config, *m_store, m_keys)
    , m_faults(m_config.faults)
{
    if (!m_config.tilesPath.empty())
        m_tiles = std::make_unique<TileArchive>(m_config.tilesPath, m_config.requestThreads());
    // With no version text configured, a default one is built.
    if (m_config.versionText.empty())
        m_config.versionText = ServiceConfig::defaultVersionText("http://127.0.0.1:18686/app/index.html");
    // One refusal handler, shared by both front ends.
    auto refusal = [this](const HttpRequest& request, int status) { return refused(request, status); };
    m_http = std::make_unique<HttpFrontEnd>(frontEndOptions(m_config, m_config.requestThreads()),
                                            [this](HttpRequest& request) { return route(request); }, refusal);
    // One thread is plenty for a scraper and a load balancer's checks.
    if (!m_config.adminListen.empty())
        m_admin = std::make_unique<HttpFrontEnd>(frontEndOptions(m_config, 1),
                                                 [this](HttpRequest& request) { return adminRoute(request); }, refusal);
}

LingduService::~LingduService() { stop(); }

const StoreHealth& LingduService::noteStore(const StoreHealth& health)
{
    // Logs only on change: a new failure reason, or recovery; the same failure seen again is not
    // logged twice. The argument is returned so calls can wrap health().
    std::lock_guard lock(m_healthMutex);
    if (health.ok && !m_storeProblem.empty()) {
        std::fprintf(stderr, "lingdu-service: the store is usable again\n");
        m_storeProblem.clear();
    } else if (!health.ok && health.why != m_storeProblem) {
        std::fprintf(stderr, "lingdu-service: store: %s\n", printable(health.why, 400).c_str());
        m_storeProblem = health.why;
    }
    return health;
}

HttpResponse LingduService::healthz()
{
    StoreHealth health = noteStore(m_store->health());
    t_detail = health.ok ? "store=ok" : "store=unavailable";
    if (health.ok)
        return HttpResponse{200, kJson, R"({"store":"ok"})"};
    return HttpResponse{503, kJson, ServiceProtocol::dumpJson({{"store", "unavailable"}, {"why", health.why}})};
}

HttpResponse LingduService::metrics()
{
    MetricsSample sample;
    HttpCounters connections = m_http->counters();
    sample.connectionsAccepted = connections.accepted;
    sample.connectionsRefused = connections.refused;
    // Open connections are derived, not counted: accepted less closed.
    sample.connectionsOpen = connections.accepted - connections.closed;
    try {
        sample.storeUp = noteStore(m_store->health()).ok;
        sample.signKeys = m_store->keyCount();
        sample.feedback = m_store->feedbackCount();
        sample.hotspots = m_store->count();
        sample.shares = m_store->shareCount();
    } catch (const std::exception&) {
        // Counts read before the exception keep their values; the rest stay at their defaults.
        sample.storeUp = false; // what could be read is shown
    }
    CopyState copy;
    try {
        // A separate try, so a copyState failure leaves the counts above in place and copy at its
        // defaults.
        copy = m_store->copyState();
    } catch (const std::exception&) {
        sample.storeUp = false;
    }
    sample.copyHeld = copy.held;
    sample.copySize = copy.size;
    sample.copyLagChanges = copy.lagChanges;
    sample.copyReloads = copy.reloads;
    t_detail = sample.storeUp ? "store=ok" : "store=unavailable";
    return HttpResponse{200, ServiceMetrics::contentType(), m_metrics.render(sample)};
}

HttpResponse LingduService::storeFailure(const std::exception& error)
{
    // The generic error; 503 tells a load balancer that this one cannot serve now.
    const bool unavailable = dynamic_cast<const StoreUnavailable*>(&error) != nullptr;
    m_metrics.countStoreError(unavailable);
    if (unavailable) {
        noteStore({false, error.what()});
        return answer(ServiceProtocol::failure(503, ServiceError::kInternal));
    }
    std::fprintf(stderr, "lingdu-service: %s\n", printable(error.what(), 400).c_str());
    return answer(ServiceProtocol::failure(500, ServiceError::kInternal));
}

void LingduService::startMaintenance()
{
    std::lock_guard lock(m_maintenanceMutex);
    // At most one maintenance thread, and none once stopping; the mutex keeps start and serve from
    // both making one.
    if (m_maintenance.joinable() || m_stopping)
        return;
    m_maintenance = std::thread([this] { maintain(); });
}

void LingduService::maintain()
{
    // Keys past their lifetime go in the background, so no request pays for the sweep;
    // the same turn notices a store that went away while nobody asked.
    std::unique_lock lock(m_maintenanceMutex);
    while (!m_stopping) {
        // The lock is released while working so stop() can set m_stopping; the wait below then
        // ends at once on its notify, or after 15 seconds.
        lock.unlock();
        try {
            // Keys are swept only while the store reports healthy.
            if (noteStore(m_store->health()).ok)
                m_keys.sweep();
        } catch (const StoreUnavailable& e) {
            noteStore({false, e.what()});
        } catch (const std::exception&) {
            // A busy database (another process importing): the next turn sweeps.
        }
        lock.lock();
        m_maintenanceWake.wait_for(lock, std::chrono::seconds(15), [this] { return m_stopping; });
    }
}

HttpResponse LingduService::answer(const ServiceAnswer& answer)
{
    // These thread-local fields are what route later reads for metrics and the log.
    t_method = loggedMethod(answer.method);
    t_errorNumber = answer.errorNumber;
    t_detail = t_method + " errno=" + std::to_string(answer.errorNumber);
    return HttpResponse{answer.status, kJson, answer.body};
}

HttpResponse LingduService::refused(const HttpRequest& request, int status)
{
    // 404, 413, 500 and 503 get their own errno; every other refusal (400, 408, 431, 501, 505) is
    // reported as bad parameters.
    int code = status == 404 ? ServiceError::kNotFound
        : status == 413      ? ServiceError::kBodyTooLarge
        : status == 500      ? ServiceError::kInternal
        : status == 503      ? ServiceError::kInternal
                             : ServiceError::kBadParameters;
    HttpResponse response{status, kJson, ServiceProtocol::dumpJson({{"errno", code}})};
    m_metrics.countRefused(status);
    if (m_config.accessLog)
        logRequest(request, status, "-", millisecondsSince(request, std::chrono::steady_clock::now()));
    return response;
}

HttpResponse LingduService::route(HttpRequest& req)
{
    auto started = std::chrono::steady_clock::now();
    // t_method is not cleared: it is read only when t_errorNumber is set again, and answer() sets
    // both together.
    t_detail.clear();
    t_errorNumber = -1;
    // The fault injector's delay applies to every public request, before routing.
    m_faults.delay();

    // HEAD is routed like GET; serialize drops the body.
    const bool get = req.method == "GET" || req.method == "HEAD";
    HttpResponse res;
    if (req.path == "/intf.php" && get) {
        ServiceRequest request;
        request.query = rawQuery(req);
        res = serviceRequest(std::move(request));
    } else if (req.path == "/intf.php" && req.method == "POST") {
        ServiceRequest request;
        request.query = rawQuery(req);
        request.contentType = req.header("Content-Type");
        // The body is moved out, so req.body is empty afterwards.
        request.body = std::move(req.body);
        res = serviceRequest(std::move(request));
    } else if (req.path == "/app/ldwifi_version.ini" && get) {
        res = HttpResponse{200, "text/plain; charset=utf-8", m_config.versionText};
    } else if (req.path == "/app/generate_204" && get) {
        res = HttpResponse{204, "", ""}; // the application's connectivity check
    } else if (req.path == "/app/index.html" && get) {
        res = HttpResponse{200, "text/html; charset=utf-8", WebPages::jailbreakEditionPage()};
    } else if (req.path == "/app/feedback" && req.method == "POST") {
        res = postFeedback(req);
    } else if (m_tiles && get && req.path.rfind("/tiles/", 0) == 0) {
        res = m_tiles->answer(req.path);
    } else {
        // With an admin front end, /healthz and /metrics answer only there; otherwise the public
        // one serves them.
        res = m_admin ? notFound() : monitoring(req);
    }
    const double milliseconds = millisecondsSince(req, started);
    // Only answers made through answer() are counted in the metrics.
    if (t_errorNumber >= 0)
        m_metrics.countRequest(t_method, t_errorNumber, milliseconds / 1000.0);
    if (m_config.accessLog)
        logRequest(req, res.status, t_detail, milliseconds);
    return res;
}

HttpResponse LingduService::adminRoute(HttpRequest& req)
{
    auto started = std::chrono::steady_clock::now();
    t_detail.clear();
    // Unlike route, this leaves t_errorNumber alone and counts no request metrics.
    HttpResponse res = monitoring(req);
    if (m_config.accessLog)
        logRequest(req, res.status, t_detail, millisecondsSince(req, started));
    return res;
}

HttpResponse LingduService::monitoring(const HttpRequest& req)
{
    if (req.method == "GET" || req.method == "HEAD") {
        if (req.path == "/healthz")
            return healthz();
        if (req.path == "/metrics")
            return metrics();
    }
    return notFound();
}

HttpResponse LingduService::serviceRequest(ServiceRequest request)
{
    // An injected fault replaces the real answer before the protocol runs.
    switch (m_faults.next()) {
    case FaultInjector::Fault::Expire:
        return answer(ServiceProtocol::failure(200, ServiceError::kExpiredKey));
    case FaultInjector::Fault::Error:
        return answer(ServiceProtocol::failure(500, m_faults.options().errorCode));
    case FaultInjector::Fault::NonJson:
        t_detail = "fault=non-json";
        return HttpResponse{200, "text/html; charset=utf-8",
                            "<html><body>Service temporarily unavailable</body></html>"};
    case FaultInjector::Fault::None:
        break;
    }
    try {
        return answer(m_protocol.handle(request));
    } catch (const std::exception& e) {
        return storeFailure(e);
    }
}

HttpResponse LingduService::postFeedback(const HttpRequest& req)
{
    // Multipart bodies are refused before any JSON parse.
    if (isMultipart(req))
        return answer(ServiceProtocol::failure(400, ServiceError::kBadBody));
    // With exceptions off, nlohmann::json::parse returns a discarded value for bad JSON instead of
    // throwing.
    auto feedback = FeedbackStore::fromJson(nlohmann::json::parse(req.body, nullptr, false));
    if (!feedback)
        return answer(ServiceProtocol::failure(400, ServiceError::kBadPayload));
    try {
        switch (m_feedback.add(*feedback, clientAddress(req, m_config.trustedProxies), m_config.now())) {
        case FeedbackVerdict::Stored:
            return answer(ServiceAnswer{200, 0, "feedback", ServiceProtocol::dumpJson({{"errno", 0}})});
        case FeedbackVerdict::ClientLimit:
            return answer(ServiceProtocol::failure(429, ServiceError::kFeedbackTooOften));
        case FeedbackVerdict::StoreFull:
            return answer(ServiceProtocol::failure(507, ServiceError::kFeedbackFull));
        case FeedbackVerdict::TooLarge:
            return answer(ServiceProtocol::failure(413, ServiceError::kBodyTooLarge));
        }
    } catch (const std::exception& e) {
        return storeFailure(e);
    }
    // Reached only if add returns a verdict not listed above.
    return answer(ServiceProtocol::failure(500, ServiceError::kInternal));
}

void LingduService::logRequest(const HttpRequest& req, int status, const std::string& detail, double milliseconds)
{
    // Method and path only: the query carries the device digest and the body secrets.
    const std::string stamp = ShareListing::formatTime(double(std::time(nullptr)));
    char line[512];
    // snprintf truncates at 511 characters, so a long path or detail cannot overrun the line.
    std::snprintf(line, sizeof line, "%s %s %s %s %d %s %.1fms", stamp.c_str(),
                  req.remoteAddress.empty() ? "-" : printable(req.remoteAddress, 64).c_str(),
                  req.method.empty() ? "-" : printable(req.method, 16).c_str(),
                  req.path.empty() ? "-" : printable(req.path).c_str(), status, detail.empty() ? "-" : detail.c_str(),
                  milliseconds);
    if (m_config.accessLogSink)
        m_config.accessLogSink(line);
    else
        std::fprintf(stderr, "%s\n", line);
}

int LingduService::bind()
{
    // Once the public port is bound, later calls return it without binding again.
    if (m_port > 0)
        return m_port;
    // The admin listener is bound first; if it fails, the public one is not tried, and a port
    // already bound is kept for the next call.
    if (m_admin && m_adminPort < 0) {
        m_adminPort = m_admin->bind(m_config.adminListen, m_config.adminPort);
        if (m_adminPort < 0)
            return -1;
    }
    m_port = m_http->bind(m_config.listen, m_config.port);
    return m_port;
}

void LingduService::serve()
{
    if (bind() < 0)
        return;
    startMaintenance();
    if (m_admin && !m_adminThread.joinable())
        m_adminThread = std::thread([this] { m_admin->run(); });
    // Blocks this thread until stop(); the admin front end runs on its own thread.
    m_http->run();
}

int LingduService::start()
{
    if (bind() < 0)
        return -1;
    try {
        // A store that cannot warm up is logged, not fatal.
        m_store->warm();
    } catch (const std::exception& e) {
        // The first request tries again, and answers the error if it persists.
        std::fprintf(stderr, "lingdu-service: %s\n", printable(e.what(), 400).c_str());
    }
    startMaintenance();
    if (m_admin)
        m_adminThread = std::thread([this] { m_admin->run(); });
    // Unlike serve, the public front end also runs on its own thread, so this returns the port at
    // once.
    m_thread = std::thread([this] { m_http->run(); });
    return m_port;
}

void LingduService::stop()
{
    // The front ends are stopped and their threads joined before the maintenance thread is woken
    // and joined.
    if (m_http)
        m_http->stop();
    if (m_admin)
        m_admin->stop();
    if (m_thread.joinable())
        m_thread.join();
    if (m_adminThread.joinable())
        m_adminThread.join();
    {
        std::lock_guard lock(m_maintenanceMutex);
        m_stopping = true;
    }
    m_maintenanceWake.notify_all();
    if (m_maintenance.joinable())
        m_maintenance.join();
}

} // namespace server
