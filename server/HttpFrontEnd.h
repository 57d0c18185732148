#pragma once
// The service's HTTP/1.1 front end. A few threads wait together on every connection
// with epoll; the one that an event wakes reads what arrived and, once a request is
// complete, runs the handler and writes the answer itself (no hand-off between threads
// on the way). A connection that sends nothing, or sends slowly, costs a buffer and a
// timer, never a thread; reading and parsing happen outside the shared lock. Deadlines:
// an idle kept-alive connection is closed after idleSeconds; a request must arrive whole
// (head and body) within requestSeconds of its first byte, however the bytes trickle in,
// or it is answered 408 and closed; an answer must be taken within writeSeconds. A
// deadline judges the client only by what it sent: what waits unread because every
// thread was busy is read first, and a request found whole waits in a bounded queue for
// a thread (503 when the queue is full) instead of being dropped.
#include "server/HttpMessage.h"
#include "server/HttpRequestParser.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace server {

struct HttpServerOptions {
    HttpLimits limits;
    std::size_t threads = 8;
    double idleSeconds = 5;
    double requestSeconds = 10;
    double writeSeconds = 10;
    double drainSeconds = 10; // after stop(), the longest wait for requests still arriving
    std::size_t maxConnections = 1000; // the longest-waiting one is dropped past this
    std::size_t maxQueued = 256; // whole requests waiting for a thread; 503 past this
    // The time the deadlines follow; empty: the steady clock. Tests set a manual one.
    std::function<std::chrono::steady_clock::time_point()> clock;
};

// Connections since start; open = accepted - closed.
struct HttpCounters {
    std::uint64_t accepted = 0;
    std::uint64_t closed = 0;
    std::uint64_t refused = 0; // closed unserved to make room
};

class HttpFrontEnd {
public:
    using Handler = std::function<HttpResponse(HttpRequest&)>;
    // The answer to a request refused before any handler saw it (status 400, 408, 413,
    // 431, 501, 505); the request holds whatever of it was read.
    using Refusal = std::function<HttpResponse(const HttpRequest&, int status)>;

    HttpFrontEnd(HttpServerOptions options, Handler handler, Refusal refusal);
    ~HttpFrontEnd();
    HttpFrontEnd(const HttpFrontEnd&) = delete;
    HttpFrontEnd& operator=(const HttpFrontEnd&) = delete;

    // Listens on address:port (0 picks a free port); answers the port, or -1.
    int bind(const std::string& address, int port);
    // Serves until stop(), then drains: requests received or begun are answered (within
    // drainSeconds; one still waiting for a thread then is refused with 503), idle
    // connections are closed.
    void run();
    // Safe from any thread, before or during run().
    void stop();
    HttpCounters counters() const;

private:
    struct Loop;
    std::unique_ptr<Loop> m_loop;
};

} // namespace server
