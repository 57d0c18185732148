// The service's HTTP front end against clients that send slowly, nothing, or too much:
// real loopback sockets, generous deadlines.
#include "server/LingduService.h"
#include "tests/server/LoopbackSocket.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <thread>

using server::LingduService;
using server::ServiceConfig;
using testing_support::connectLoopback;
using testing_support::readUntilClosed;
using testing_support::sendAll;

namespace {

class Service {
public:
    // Forces loopback, an ephemeral port (0) and no access log over whatever the caller set, and
    // puts the database in this instance's own directory; the port that `start()` returns is what
    // every test connects to.
    explicit Service(ServiceConfig config)
        : m_dir(std::filesystem::temp_directory_path() /
                ("lingdu-slow-" + std::to_string(::getpid()) + "-" + std::to_string(s_next++)))
    {
        std::filesystem::create_directories(m_dir);
        config.listen = "127.0.0.1";
        config.port = 0;
        config.accessLog = false;
        config.databasePath = (m_dir / "hotspots.db").string();
        m_service = std::make_unique<LingduService>(config);
        m_port = m_service->start();
    }
    ~Service()
    {
        // The service is destroyed before its directory is removed, so it lets go of the database
        // files before they are deleted.
        m_service.reset();
        // The `error_code` overload keeps a failed removal from throwing out of the destructor.
        std::error_code ignored;
        std::filesystem::remove_all(m_dir, ignored);
    }
    int port() const { return m_port; }
    void stop() { m_service->stop(); }

private:
    // Counts instances in this process; together with the pid it keeps parallel test processes and
    // successive tests in separate directories.
    static inline int s_next = 0;
    std::filesystem::path m_dir;
    std::unique_ptr<LingduService> m_service;
    int m_port = -1;
};

// How long a read waits for the service.
constexpr int kReadSeconds = 10;

// A default config in which only the worker count differs.
ServiceConfig config(std::size_t threads)
{
    ServiceConfig c;
    c.threads = threads;
    return c;
}

} // namespace

TEST(SlowClients, PostWithoutLengthIsAnsweredAtOnceAndHoldsNoWorker)
{
    Service service(config(2));
    // More such requests than workers, none of them closing its side.
    std::vector<int> sockets;
    // Six half-finished POSTs against two workers: if each one held a worker, the later ones would
    // never be answered.
    for (int i = 0; i < 6; ++i) {
        int fd = connectLoopback(service.port(), kReadSeconds);
        ASSERT_GE(fd, 0);
        // The head ends with no Content-Length, so the service has to answer 400 with errno 1006
        // without waiting for a body.
        ASSERT_TRUE(sendAll(fd, "POST /app/feedback HTTP/1.1\r\nHost: x\r\nContent-Type: application/json\r\n\r\n"));
        sockets.push_back(fd);
    }
    for (int fd : sockets) {
        std::string answer;
        char buffer[512];
        // The service is not required to close the connection, so reading stops at the expected
        // body, or at end of stream or an error.
        while (answer.find("{\"errno\":1006}") == std::string::npos) {
            ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
            if (n <= 0)
                break;
            answer.append(buffer, static_cast<std::size_t>(n));
        }
        EXPECT_EQ(answer.substr(0, 12), "HTTP/1.1 400") << answer;
        EXPECT_NE(answer.find("{\"errno\":1006}"), std::string::npos) << answer;
        ::close(fd);
    }
}

TEST(SlowClients, IdleAndTricklingConnectionsLeaveTheWorkersFree)
{
    // Deadlines far beyond the test, so only the front end's design can let the request through.
    ServiceConfig c = config(2);
    // Both deadlines are 60 s, longer than the client's 5 s timeouts below, so no deadline can be
    // what frees a worker.
    c.idleSeconds = 60;
    c.requestSeconds = 60;
    Service service(c);
    std::vector<int> sockets;
    // There are 200 silent connections and 8 trickling ones, against 2 workers.
    for (int i = 0; i < 200; ++i) {
        int fd = connectLoopback(service.port(), kReadSeconds);
        ASSERT_GE(fd, 0);
        sockets.push_back(fd);
    }
    for (int i = 0; i < 8; ++i) {
        int fd = connectLoopback(service.port(), kReadSeconds);
        ASSERT_GE(fd, 0);
        // Each one declares 100 body bytes but sends only 7 of them, so the request stays open
        // mid-body.
        ASSERT_TRUE(sendAll(fd, "POST /intf.php HTTP/1.1\r\nHost: x\r\nContent-Length: 100\r\n\r\npartial"));
        sockets.push_back(fd);
    }
    httplib::Client client("127.0.0.1", service.port());
    client.set_connection_timeout(5);
    client.set_read_timeout(5);
    auto res = client.Get("/app/ldwifi_version.ini");
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 200);
    // `rfind` from position 0 returns 0 only when the body begins with "major=".
    EXPECT_EQ(res->body.rfind("major=", 0), 0u);
    // Stopping does not wait for them either: each is closed.
    service.stop();
    for (int fd : sockets) {
        bool closed = false;
        readUntilClosed(fd, &closed);
        EXPECT_TRUE(closed);
        ::close(fd);
    }
}

TEST(SlowClients, TricklingSenderIsCutOffAtTheRequestDeadline)
{
    ServiceConfig c = config(2);
    // The request deadline is 1 s, measured over the whole request and not per read.
    c.requestSeconds = 1.0;
    Service service(c);
    int fd = connectLoopback(service.port(), kReadSeconds);
    ASSERT_GE(fd, 0);
    ASSERT_TRUE(sendAll(fd, "GET /app/ldwifi_version.ini HTTP/1.1\r\n"));
    const auto started = std::chrono::steady_clock::now();
    // A header byte every 50 ms: each one would renew a per-read time-out.
    std::atomic<bool> done{false};
    // The trickler stops when `done` is set or a send fails, for example once the service has
    // closed the socket.
    std::thread trickler([&] {
        while (!done && sendAll(fd, "X"))
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
    });
    bool closed = false;
    std::string answer = readUntilClosed(fd, &closed);
    const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    done = true;
    trickler.join();
    ::close(fd);
    EXPECT_EQ(answer.substr(0, 12), "HTTP/1.1 408") << answer;
    EXPECT_NE(answer.find("Connection: close"), std::string::npos);
    EXPECT_TRUE(closed);
    // `started` is taken after the request line has been sent, so a cut-off at the 1 s deadline
    // shows up as at least about 0.9 s; a time-out on each read would never fire.
    EXPECT_GE(elapsed, 0.9);
}

TEST(SlowClients, OversizedHeadsAreRefusedWith431AndClosed)
{
    Service service(config(2));
    std::string manyHeaders;
    // This builds 100 lines of the form "X-0: 1" through "X-99: 1".
    for (int i = 0; i < 100; ++i)
        manyHeaders += "X-" + std::to_string(i) + ": 1\r\n";
    const std::vector<std::pair<const char*, std::string>> heads = {
        {"one endless header line", "X-Long: " + std::string(64 * 1024, 'a')},
        {"too many header lines", manyHeaders + "\r\n"},
        {"an endless request line", "GET /" + std::string(64 * 1024, 'a')},
    };
    for (const auto& [what, bytes] : heads) {
        int fd = connectLoopback(service.port(), kReadSeconds);
        ASSERT_GE(fd, 0);
        // The endless request line is sent on its own. The other two cases follow a valid request
        // line and Host header, so only the oversized part is at fault.
        std::string request =
            std::string(what).starts_with("an endless") ? bytes : "GET / HTTP/1.1\r\nHost: x\r\n" + bytes;
        sendAll(fd, request);
        bool closed = false;
        std::string answer = readUntilClosed(fd, &closed);
        ::close(fd);
        EXPECT_EQ(answer.substr(0, 12), "HTTP/1.1 431") << what;
        EXPECT_TRUE(closed) << what;
    }
    // The service still answers.
    httplib::Client client("127.0.0.1", service.port());
    // After three refused heads, an ordinary request is still answered 200.
    auto res = client.Get("/app/ldwifi_version.ini");
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 200);
}

// Requests sent back to back in one write are all answered, in order, by whichever
// thread holds the connection, the last one closing it.
TEST(SlowClients, PipelinedRequestsAreAnsweredInOrder)
{
    Service service(config(2));
    int fd = connectLoopback(service.port(), kReadSeconds);
    ASSERT_GE(fd, 0);
    const std::string get = "GET /app/ldwifi_version.ini HTTP/1.1\r\nHost: x\r\n\r\n";
    // Four requests go out in one write; only the last one asks for Connection: close, so the
    // service should close after answering it.
    ASSERT_TRUE(sendAll(fd, get + "GET /healthz HTTP/1.1\r\nHost: x\r\n\r\n" + get +
                            "GET /nothing-here HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n"));
    bool closed = false;
    std::string answer = readUntilClosed(fd, &closed);
    ::close(fd);
    EXPECT_TRUE(closed);
    std::vector<std::size_t> at;
    // Every status line is located by its "HTTP/1.1 " prefix; searching again from pos + 1 moves
    // past the match just found.
    for (auto pos = answer.find("HTTP/1.1 "); pos != std::string::npos; pos = answer.find("HTTP/1.1 ", pos + 1))
        at.push_back(pos);
    ASSERT_EQ(at.size(), 4u) << answer;
    EXPECT_EQ(answer.substr(at[0], 12), "HTTP/1.1 200");
    // The /healthz answer is identified by its body rather than its status, by searching from the
    // start of the second response.
    EXPECT_NE(answer.find("\"store\":\"ok\"", at[1]), std::string::npos);
    EXPECT_EQ(answer.substr(at[2], 12), "HTTP/1.1 200");
    EXPECT_EQ(answer.substr(at[3], 12), "HTTP/1.1 404");
}
