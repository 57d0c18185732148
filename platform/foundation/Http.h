#pragma once
// Synchronous HTTP: one exchange per call with the caller's time-out. The transport
// is an interface so tests can answer without a network; the application uses curl.
#include "platform/foundation/Bytes.h"

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace platform {

struct HttpRequest {
    std::string method = "GET";
    std::string url;
    std::vector<std::pair<std::string, std::string>> headers;
    Bytes body;
    double timeoutSeconds = 30.0;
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
};

class CurlTransport final : public HttpTransport {
public:
    CurlTransport();
    HttpResponse send(const HttpRequest& request) override;
};

// The environment's transport.
HttpResponse sendSynchronousRequest(const HttpRequest& request);

} // namespace platform
