#pragma once
// One HTTP/1.1 request as the front end hands it to a handler, and the answer the
// handler gives back.
#include <chrono>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace server {

struct HttpRequest {
    std::string method;
    std::string target; // as sent: path, then '?' and the query
    std::string path; // the target up to '?'
    int minorVersion = 1; // HTTP/1.x
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;
    std::string remoteAddress;
    std::chrono::steady_clock::time_point arrived{}; // its first byte; unset before one came

    // The first header of that name (case-insensitive); empty when there is none.
    std::string header(std::string_view name) const;
    bool hasHeader(std::string_view name) const;
    // What the client asked for; the server may still close.
    bool wantsKeepAlive() const;
    bool acceptsGzip() const;
};

struct HttpResponse {
    int status = 200;
    std::string contentType;
    std::string body;
    bool close = false; // the connection closes after this answer

    // The whole answer on the wire. A HEAD request gets the headers only; the body is
    // gzip-compressed when `gzip` is set and its type is text or JSON.
    std::string serialize(bool headRequest, bool keepAlive, bool gzip) const;
    static const char* reason(int status);
};

bool equalsIgnoringCase(std::string_view a, std::string_view b);

} // namespace server
