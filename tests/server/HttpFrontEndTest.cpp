// The front end when every request thread is busy: requests that arrived whole meanwhile
// are answered, not dropped, however long they waited, and stopping answers them until
// the drain deadline. The handler waits at a gate the test opens; the deadlines follow a
// manual clock, so no test waits for one.
#include "server/HttpFrontEnd.h"
#include "tests/server/LoopbackSocket.h"

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <unistd.h>

#include <condition_variable>
#include <mutex>
#include <thread>

using server::HttpFrontEnd;
using server::HttpRequest;
using server::HttpResponse;
using server::HttpServerOptions;
using SteadyClock = std::chrono::steady_clock;
using testing_support::connectLoopback;

namespace {

// Requests for "/slow" wait here until the test lets one through.
class Gate {
public:
    void pass()
    {
        std::unique_lock lock(m_mutex);
        ++m_entered;
        m_changed.notify_all();
        m_changed.wait(lock, [this] { return m_tokens > 0; });
        --m_tokens;
    }
    // False if it never comes (a broken front end dropped the request).
    bool waitForEntered(int count)
    {
        std::unique_lock lock(m_mutex);
        return m_changed.wait_for(lock, std::chrono::seconds(20), [&] { return m_entered >= count; });
    }
    void open(int count)
    {
        std::lock_guard lock(m_mutex);
        m_tokens += count;
        m_changed.notify_all();
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    int m_entered = 0;
    int m_tokens = 0;
};

class FrontEnd {
public:
    explicit FrontEnd(HttpServerOptions options)
    {
        options.clock = [this] { return m_start + std::chrono::seconds(m_seconds.load()); };
        m_frontEnd = std::make_unique<HttpFrontEnd>(
            options,
            [this](HttpRequest& request) {
                if (request.path == "/slow")
                    m_gate.pass();
                return HttpResponse{200, "text/plain", request.path};
            },
            [](const HttpRequest&, int status) {
                return HttpResponse{status, "text/plain", "refused"};
            });
        m_port = m_frontEnd->bind("127.0.0.1", 0);
        m_thread = std::thread([this] { m_frontEnd->run(); });
    }
    ~FrontEnd()
    {
        m_gate.open(1000);
        m_frontEnd->stop();
        if (m_thread.joinable())
            m_thread.join();
    }
    int port() const { return m_port; }
    Gate& gate() { return m_gate; }
    void advance(int seconds) { m_seconds += seconds; }
    void stop() { m_frontEnd->stop(); }
    // Waits for run() to return after stop().
    void join() { m_thread.join(); }

private:
    const SteadyClock::time_point m_start = SteadyClock::now();
    std::atomic<int> m_seconds{0};
    Gate m_gate;
    std::unique_ptr<HttpFrontEnd> m_frontEnd;
    std::thread m_thread;
    int m_port = -1;
};

HttpServerOptions options(std::size_t maxQueued = 16)
{
    HttpServerOptions o;
    o.threads = 1;
    o.idleSeconds = 5;
    o.requestSeconds = 10;
    o.drainSeconds = 10;
    o.maxQueued = maxQueued;
    return o;
}

void sendAll(int fd, const std::string& bytes) { ASSERT_TRUE(testing_support::sendAll(fd, bytes)); }

std::string get(const std::string& path) { return "GET " + path + " HTTP/1.1\r\nConnection: close\r\n\r\n"; }

// Everything until the server closes; "reset" when it reset the connection instead.
std::string answer(int fd)
{
    std::string text;
    char buffer[4096];
    for (;;) {
        ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        if (n < 0)
            return errno == ECONNRESET ? "reset" : "timed out: " + text;
        if (n == 0)
            break;
        text.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(fd);
    return text.substr(0, 12);
}

std::string readExactly(int fd, std::size_t size)
{
    std::string text(size, '\0');
    std::size_t got = 0;
    while (got < size) {
        ssize_t n = ::recv(fd, text.data() + got, size - got, 0);
        if (n <= 0)
            break;
        got += static_cast<std::size_t>(n);
    }
    return text.substr(0, got);
}

} // namespace

// While the one thread runs a slow handler, an idle connection sends a whole request and
// another finishes the body of one it had begun; both deadlines pass before the thread
// is free. Neither is reset or blamed with 408: both are answered, or, past the queue's
// bound, refused with 503.
TEST(HttpFrontEnd, RequestsThatArrivedWhileEveryThreadWasBusyAreAnswered)
{
    struct Case {
        std::size_t maxQueued;
        const char* idle;
        const char* begun;
    };
    for (const Case& c : {Case{16, "HTTP/1.1 200", "HTTP/1.1 200"}, Case{1, "HTTP/1.1 200", "HTTP/1.1 503"}}) {
        SCOPED_TRACE("queue of " + std::to_string(c.maxQueued));
        FrontEnd server(options(c.maxQueued));
        int idle = connectLoopback(server.port());
        int begun = connectLoopback(server.port());
        int slow = connectLoopback(server.port());
        ASSERT_GE(idle, 0);
        ASSERT_GE(begun, 0);
        ASSERT_GE(slow, 0);
        sendAll(begun,
                "POST /begun HTTP/1.1\r\nConnection: close\r\nExpect: 100-continue\r\nContent-Length: 4\r\n\r\n");
        ASSERT_EQ(readExactly(begun, 25), "HTTP/1.1 100 Continue\r\n\r\n"); // its head was read
        sendAll(slow, get("/slow"));
        ASSERT_TRUE(server.gate().waitForEntered(1));

        sendAll(idle, get("/idle"));
        sendAll(begun, "body");
        server.advance(60); // past the idle and the request deadlines
        server.gate().open(1);

        EXPECT_EQ(answer(slow), "HTTP/1.1 200");
        EXPECT_EQ(answer(idle), c.idle);
        EXPECT_EQ(answer(begun), c.begun);
    }
}

// Stopping while the thread is busy: the requests that arrived meanwhile are answered
// after the idle deadline has passed, until the drain deadline; one still waiting for the
// thread then gets 503, never a reset; and run() returns.
TEST(HttpFrontEnd, StoppingAnswersWhatArrivedUntilTheDrainDeadline)
{
    FrontEnd server(options());
    int second = connectLoopback(server.port());
    int third = connectLoopback(server.port());
    int first = connectLoopback(server.port());
    ASSERT_GE(second, 0);
    ASSERT_GE(third, 0);
    ASSERT_GE(first, 0);
    sendAll(first, get("/slow"));
    ASSERT_TRUE(server.gate().waitForEntered(1));
    sendAll(second, get("/slow"));
    sendAll(third, get("/third"));

    server.stop();
    server.advance(6); // past the idle deadline, within the drain
    server.gate().open(1);
    ASSERT_TRUE(server.gate().waitForEntered(2)); // the second request runs
    server.advance(5); // past the drain deadline, which counts from the stop
    server.gate().open(1);

    EXPECT_EQ(answer(first), "HTTP/1.1 200");
    EXPECT_EQ(answer(second), "HTTP/1.1 200");
    EXPECT_EQ(answer(third), "HTTP/1.1 503");
    server.join();
}
