#pragma once
// Synchronous HTTP: one exchange per call with the caller's time-out. The transport
// is an interface so tests can answer without a network; the application uses curl.
#include "platform/foundation/Bytes.h"

#include <atomic>
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace platform {

// Answers larger than this fail unless the request allows more.
constexpr std::size_t kDefaultMaxResponseBytes = 4 * 1024 * 1024;

struct HttpRequest {
    std::string method = "GET";
    std::string url;
    // Exactly the header lines sent, apart from Host and Content-Length. An
    // "Accept-Encoding" naming gzip also has the answer decoded.
    std::vector<std::pair<std::string, std::string>> headers;
    Bytes body;
    double timeoutSeconds = 30.0;
    // Cap on the answer's body after decoding; beyond it the exchange fails.
    std::size_t maxResponseBytes = kDefaultMaxResponseBytes;
    // When set and it turns true, the exchange ends early with an error ("cancelled").
    std::shared_ptr<const std::atomic<bool>> cancel;
};

struct HttpResponse {
    long status = 0; // 0 when no answer came
    std::vector<std::pair<std::string, std::string>> headers; // names as sent
    Bytes body; // already decoded from gzip
    std::optional<std::string> error; // transport failure, time-out included
    bool timedOut = false;

    bool ok() const { return !error && status >= 200 && status < 300; }
    std::optional<std::string> header(const std::string& name) const;
};

class HttpTransport {
public:
    virtual ~HttpTransport() = default;
    virtual HttpResponse send(const HttpRequest& request) = 0;
    // Ends every exchange in flight at once (each answers an error) and refuses new ones.
    virtual void abandon() { }
};

class CurlTransport final : public HttpTransport {
public:
    CurlTransport();
    HttpResponse send(const HttpRequest& request) override;
    void abandon() override;

    struct State;

private:
    std::shared_ptr<State> m_state;
};

// The environment's transport.
HttpResponse sendSynchronousRequest(const HttpRequest& request);

// The process is ending: every curl transport abandons what it has in flight, so that
// no request thread holds up exit or wakes later into a half-destroyed process.
void abandonAllRequests();

} // namespace platform
