#include "server/LingduService.h"

#include "server/ServiceError.h"
#include "server/WebPages.h"

#include <httplib.h>

#include <chrono>
#include <cstdio>
#include <ctime>

namespace server {

namespace {

thread_local std::chrono::steady_clock::time_point t_started;
thread_local std::string t_detail;

// Exactly this text: the HTTP library compresses only content types it knows verbatim.
const char* const kJson = "application/json";

// Outside text in a log line: control characters would let a request forge lines.
std::string printable(const std::string& text, std::size_t limit = 120)
{
    std::string out;
    for (unsigned char c : text.substr(0, limit))
        out.push_back(c < 0x20 || c == 0x7f ? '?' : static_cast<char>(c));
    if (text.size() > limit)
        out += "...";
    return out;
}

std::string rawQuery(const httplib::Request& req)
{
    auto mark = req.target.find('?');
    return mark == std::string::npos ? std::string() : req.target.substr(mark + 1);
}

} // namespace

LingduService::LingduService(ServiceConfig config)
    : m_config(std::move(config))
    , m_database(m_config.databasePath, std::max<std::size_t>(m_config.threads, 2))
    , m_hotspots(m_database)
    , m_feedback(m_database)
    , m_keys(m_config.keyLifetimeSeconds, [this] { return now(); })
    , m_protocol(m_config, m_hotspots, m_keys)
    , m_faults(m_config.faults)
    , m_http(std::make_unique<httplib::Server>())
{
    m_hotspots.createSchema();
    m_feedback.createSchema();
    if (m_config.versionText.empty())
        m_config.versionText = ServiceConfig::defaultVersionText("http://127.0.0.1:18686/app/index.html");
    installRoutes();
}

LingduService::~LingduService() { stop(); }

double LingduService::now() const
{
    if (m_config.clock)
        return m_config.clock();
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

void LingduService::answer(httplib::Response& res, const ServiceAnswer& answer)
{
    res.status = answer.status;
    res.set_content(answer.body, kJson);
    t_detail = (answer.method.empty() ? std::string("-") : printable(answer.method)) +
        " errno=" + std::to_string(answer.errorNumber);
}

void LingduService::installRoutes()
{
    using httplib::Request;
    using httplib::Response;
    auto& http = *m_http;
    const std::size_t limit = m_config.bodyLimit;
    auto tooLarge = [limit](const Request& req) {
        return req.has_header("Content-Length") && req.get_header_value<std::uint64_t>("Content-Length") > limit;
    };

    http.new_task_queue = [threads = m_config.threads] { return new httplib::ThreadPool(threads); };
    http.set_payload_max_length(limit);
    http.set_keep_alive_timeout(5);
    // Small answers on kept-alive connections would otherwise wait for delayed ACKs.
    http.set_tcp_nodelay(true);
    http.set_read_timeout(10);
    http.set_write_timeout(10);

    // A body announced larger than the limit is refused before any of it is read.
    http.set_expect_100_continue_handler([this, tooLarge](const Request& req, Response& res) {
        if (!tooLarge(req))
            return 100;
        answer(res, ServiceProtocol::failure(413, ServiceError::kBodyTooLarge));
        res.set_header("Connection", "close");
        return 413;
    });
    http.set_pre_routing_handler([this, tooLarge](const Request& req, Response& res) {
        t_started = std::chrono::steady_clock::now();
        t_detail.clear();
        m_faults.delay();
        if (!tooLarge(req))
            return httplib::Server::HandlerResponse::Unhandled;
        answer(res, ServiceProtocol::failure(413, ServiceError::kBodyTooLarge));
        res.set_header("Connection", "close");
        return httplib::Server::HandlerResponse::Handled;
    });

    auto serviceRequest = [this](ServiceRequest request, Response& res) {
        switch (m_faults.next()) {
        case FaultInjector::Fault::Expire:
            return answer(res, ServiceProtocol::failure(200, ServiceError::kExpiredKey));
        case FaultInjector::Fault::Error:
            return answer(res, ServiceProtocol::failure(500, m_faults.options().errorCode));
        case FaultInjector::Fault::NonJson:
            res.status = 200;
            res.set_content("<html><body>Service temporarily unavailable</body></html>", "text/html; charset=utf-8");
            t_detail = "fault=non-json";
            return;
        case FaultInjector::Fault::None:
            break;
        }
        try {
            answer(res, m_protocol.handle(request));
        } catch (const std::exception&) {
            answer(res, ServiceProtocol::failure(500, ServiceError::kInternal));
        }
    };

    http.Get("/intf.php", [serviceRequest](const Request& req, Response& res) {
        ServiceRequest request;
        request.query = rawQuery(req);
        serviceRequest(std::move(request), res);
    });
    http.Post("/intf.php",
              [this, serviceRequest, limit](const Request& req, Response& res, const httplib::ContentReader& reader) {
                  ServiceRequest request;
                  request.query = rawQuery(req);
                  request.contentType = req.get_header_value("Content-Type");
                  std::size_t total = 0;
                  bool overLimit = false;
                  auto within = [&](std::size_t n) {
                      total += n;
                      overLimit = overLimit || total > limit;
                      return !overLimit;
                  };
                  bool read = false;
                  if (req.is_multipart_form_data()) {
                      std::vector<MultipartForm::Field> fields;
                      read = reader(
                          [&](const httplib::MultipartFormData& part) {
                              fields.push_back({part.name, {}});
                              return within(part.name.size());
                          },
                          [&](const char* data, std::size_t n) {
                              if (fields.empty() || !within(n))
                                  return false;
                              fields.back().content.append(data, n);
                              return true;
                          });
                      request.form = std::move(fields);
                  } else {
                      read = reader([&](const char* data, std::size_t n) {
                          if (!within(n))
                              return false;
                          request.body.append(data, n);
                          return true;
                      });
                  }
                  if (!read) {
                      answer(res,
                             overLimit ? ServiceProtocol::failure(413, ServiceError::kBodyTooLarge)
                                       : ServiceProtocol::failure(400, ServiceError::kBadBody));
                      return;
                  }
                  serviceRequest(std::move(request), res);
              });

    http.Get("/app/ldwifi_version.ini", [this](const Request&, Response& res) {
        res.set_content(m_config.versionText, "text/plain; charset=utf-8");
    });
    http.Get("/app/index.html", [](const Request&, Response& res) {
        res.set_content(WebPages::jailbreakEditionPage(), "text/html; charset=utf-8");
    });
    http.Post("/app/feedback", [this, limit](const Request& req, Response& res, const httplib::ContentReader& reader) {
        std::string body;
        bool overLimit = false;
        bool read = !req.is_multipart_form_data() && reader([&](const char* data, std::size_t n) {
            overLimit = body.size() + n > limit;
            if (!overLimit)
                body.append(data, n);
            return !overLimit;
        });
        if (!read) {
            answer(res,
                   overLimit ? ServiceProtocol::failure(413, ServiceError::kBodyTooLarge)
                             : ServiceProtocol::failure(400, ServiceError::kBadBody));
            return;
        }
        auto feedback = FeedbackStore::fromJson(nlohmann::json::parse(body, nullptr, false));
        if (!feedback) {
            answer(res, ServiceProtocol::failure(400, ServiceError::kBadPayload));
            return;
        }
        try {
            m_feedback.add(*feedback,
                           std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count());
            answer(res, ServiceAnswer{200, 0, "feedback", ServiceProtocol::dumpJson({{"errno", 0}})});
        } catch (const std::exception&) {
            answer(res, ServiceProtocol::failure(500, ServiceError::kInternal));
        }
    });

    http.set_error_handler([](const Request&, Response& res) {
        if (res.body.empty()) {
            int code = res.status == 404 ? ServiceError::kNotFound : ServiceError::kBadParameters;
            res.set_content(
                ServiceProtocol::dumpJson({{"errno", res.status == 413 ? ServiceError::kBodyTooLarge : code}}), kJson);
        }
    });
    http.set_logger([this](const Request& req, const Response& res) {
        if (!m_config.accessLog)
            return;
        double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t_started).count();
        logRequest(req, res.status, t_detail, ms);
    });
}

void LingduService::logRequest(const httplib::Request& req, int status, const std::string& detail, double milliseconds)
{
    // Method and path only: the query carries the device digest and the body secrets.
    std::time_t t = std::time(nullptr);
    std::tm tm{};
    gmtime_r(&t, &tm);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y-%m-%dT%H:%M:%SZ", &tm);
    std::fprintf(stderr, "%s %s %s %s %d %s %.1fms\n", stamp, printable(req.remote_addr, 64).c_str(),
                 printable(req.method, 16).c_str(), printable(req.path).c_str(), status,
                 detail.empty() ? "-" : detail.c_str(), milliseconds);
}

int LingduService::bind()
{
    if (m_port > 0)
        return m_port;
    if (m_config.port == 0)
        m_port = m_http->bind_to_any_port(m_config.listen);
    else
        m_port = m_http->bind_to_port(m_config.listen, m_config.port) ? m_config.port : -1;
    return m_port;
}

void LingduService::serve()
{
    if (bind() < 0)
        return;
    m_http->listen_after_bind();
}

int LingduService::start()
{
    if (bind() < 0)
        return -1;
    m_thread = std::thread([this] {
        m_http->listen_after_bind();
        m_listenEnded = true;
    });
    // stop() only takes effect once the server runs; make sure it does before returning.
    while (!m_http->is_running() && !m_listenEnded)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return m_listenEnded ? -1 : m_port;
}

void LingduService::stop()
{
    if (m_http)
        m_http->stop();
    if (m_thread.joinable())
        m_thread.join();
}

} // namespace server
