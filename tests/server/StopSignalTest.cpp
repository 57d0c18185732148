// lingdu-service as a process, stopped by a signal: a long seeding stops between batches
// and keeps what it stored; a serving instance answers what it had received, then exits 0.
// Also what must never leave it hanging or crashing on its way: a FIFO for a file, and
// a shared-memory file that can no longer be written.
#include "tests/server/LoopbackSocket.h"
#include "tests/support/TestEnvironment.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <fcntl.h>
#include <linux/fs.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <thread>

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;
using testing_support::connectLoopback;
using testing_support::exchange;
using testing_support::readUntilClosed;
using testing_support::sendAll;

// How long a read waits for the service's answer.
constexpr int kReadSeconds = 30;

std::filesystem::path serviceBinary()
{
    const char* build = std::getenv("LINGDU_BUILD_DIR");
    return build ? std::filesystem::path(build) / "server" / "lingdu-service" : std::filesystem::path();
}

// The service with its standard output and error on pipes; killed and reaped at the end.
class Child {
public:
    explicit Child(std::vector<std::string> args)
    {
        int out[2], err[2];
        if (::pipe2(out, O_CLOEXEC) != 0 || ::pipe2(err, O_CLOEXEC) != 0)
            return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        posix_spawn_file_actions_adddup2(&actions, err[1], 2);
        args.insert(args.begin(), serviceBinary().string());
        std::vector<char*> argv;
        for (auto& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        if (posix_spawn(&m_pid, argv[0], &actions, nullptr, argv.data(), environ) != 0)
            m_pid = -1;
        posix_spawn_file_actions_destroy(&actions);
        ::close(out[1]);
        ::close(err[1]);
        m_out = out[0];
        m_err = err[0];
    }
    ~Child()
    {
        if (m_pid > 0 && !m_exited) {
            ::kill(m_pid, SIGKILL);
            ::waitpid(m_pid, nullptr, 0);
        }
        ::close(m_out);
        ::close(m_err);
    }
    bool started() const { return m_pid > 0; }
    void signal(int number) { ::kill(m_pid, number); }

    // The first line on standard output, or empty after `seconds`.
    std::string firstLine(int seconds)
    {
        std::string line;
        auto until = Clock::now() + std::chrono::seconds(seconds);
        while (line.find('\n') == std::string::npos && Clock::now() < until) {
            pollfd p{m_out, POLLIN, 0};
            if (::poll(&p, 1, 200) <= 0)
                continue;
            char c[256];
            ssize_t n = ::read(m_out, c, sizeof c);
            if (n <= 0)
                break;
            line.append(c, static_cast<std::size_t>(n));
        }
        return line.substr(0, line.find('\n'));
    }

    // Waits for the exit (killing it after `seconds`); answers the status and fills `err`.
    int wait(int seconds, std::string& err)
    {
        int status = 0;
        auto until = Clock::now() + std::chrono::seconds(seconds);
        for (;;) {
            drain(err);
            if (::waitpid(m_pid, &status, WNOHANG) == m_pid)
                break;
            if (Clock::now() > until) {
                ::kill(m_pid, SIGKILL);
                ::waitpid(m_pid, &status, 0);
                m_exited = true;
                ADD_FAILURE() << "still running " << seconds << " s after the signal";
                return -1;
            }
            pollfd p{m_err, POLLIN, 0};
            ::poll(&p, 1, 100);
        }
        m_exited = true;
        drain(err);
        return WIFEXITED(status) ? WEXITSTATUS(status) : 1000 + WTERMSIG(status);
    }

private:
    void drain(std::string& err)
    {
        for (;;) {
            pollfd p{m_err, POLLIN, 0};
            if (::poll(&p, 1, 0) <= 0)
                return;
            char c[4096];
            ssize_t n = ::read(m_err, c, sizeof c);
            if (n <= 0)
                return;
            err.append(c, static_cast<std::size_t>(n));
        }
    }

    pid_t m_pid = -1;
    int m_out = -1;
    int m_err = -1;
    bool m_exited = false;
};

long long countHotspots(const std::filesystem::path& db)
{
    sqlite3* handle = nullptr;
    long long n = -1;
    if (sqlite3_open_v2(db.c_str(), &handle, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_busy_timeout(handle, 2000);
        sqlite3_stmt* s = nullptr;
        if (sqlite3_prepare_v2(handle, "SELECT count(*) FROM hotspots", -1, &s, nullptr) == SQLITE_OK &&
            sqlite3_step(s) == SQLITE_ROW)
            n = sqlite3_column_int64(s, 0);
        sqlite3_finalize(s);
    }
    sqlite3_close(handle);
    return n;
}

} // namespace

TEST(StopSignal, SeedingStopsBetweenBatchesAndKeepsWhatItStored)
{
    if (!std::filesystem::exists(serviceBinary()))
        GTEST_SKIP() << "lingdu-service is not built in this build folder";
    testing_support::TempDir dir;
    auto db = dir.path() / "seed.db";
    Child child({"--db", db.string(), "--seed", "5000000", "--no-serve"});
    ASSERT_TRUE(child.started());
    // Waits for a committed batch, checking the database, not a clock.
    auto until = Clock::now() + std::chrono::seconds(180);
    while (countHotspots(db) <= 0 && Clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    ASSERT_GT(countHotspots(db), 0) << "no batch was stored";
    child.signal(SIGTERM);
    std::string err;
    EXPECT_EQ(child.wait(120, err), 128 + SIGTERM) << err;
    EXPECT_NE(err.find("stopped by SIGTERM"), std::string::npos) << err;
    EXPECT_EQ(err.find('\r'), std::string::npos) << "no progress line when standard error is not a terminal";
    auto at = err.find("seeded ");
    ASSERT_NE(at, std::string::npos) << err;
    long long reported = std::atoll(err.c_str() + at + 7);
    EXPECT_EQ(countHotspots(db), reported);
    EXPECT_GT(reported, 0);
    EXPECT_LT(reported, 5000000);
}

TEST(StopSignal, ServingAnswersWhatItReceivedThenExitsCleanly)
{
    if (!std::filesystem::exists(serviceBinary()))
        GTEST_SKIP() << "lingdu-service is not built in this build folder";
    testing_support::TempDir dir;
    // One slow worker, so requests queue behind each other.
    Child child({"--db", (dir.path() / "serve.db").string(), "--port", "0", "--threads", "1", "--fault-delay", "0.3",
                 "--quiet"});
    ASSERT_TRUE(child.started());
    std::string line = child.firstLine(120);
    ASSERT_EQ(line.rfind("port ", 0), 0u) << line;
    int port = std::atoi(line.c_str() + 5);

    const std::string request = "GET /app/ldwifi_version.ini HTTP/1.1\r\nHost: x\r\n\r\n";
    std::vector<int> sockets;
    for (int i = 0; i < 3; ++i) {
        int fd = connectLoopback(port, kReadSeconds);
        ASSERT_GE(fd, 0);
        ASSERT_TRUE(sendAll(fd, request));
        sockets.push_back(fd);
    }
    int partial = connectLoopback(port, kReadSeconds);
    ASSERT_GE(partial, 0);
    ASSERT_TRUE(sendAll(partial, "GET /app/ldwifi_version.ini HTTP/1.1\r\n"));

    child.signal(SIGTERM);
    // The request begun before the signal may still be finished after it.
    ASSERT_TRUE(sendAll(partial, "Host: x\r\n\r\n"));
    sockets.push_back(partial);
    for (int fd : sockets) {
        std::string answer = readUntilClosed(fd);
        EXPECT_EQ(answer.substr(0, 12), "HTTP/1.1 200") << answer;
        EXPECT_NE(answer.find("major=2"), std::string::npos) << answer;
        ::close(fd);
    }
    std::string err;
    EXPECT_EQ(child.wait(60, err), 0) << err;
    EXPECT_NE(err.find("stopping"), std::string::npos) << err;
}

// A FIFO where a file is expected would block the start on opening it (or on its first
// read) with the stop signals held back: each file option refuses it at once instead,
// naming the path.
TEST(StopSignal, AFifoForAFileOptionIsRefusedAtOnce)
{
    if (!std::filesystem::exists(serviceBinary()))
        GTEST_SKIP() << "lingdu-service is not built in this build folder";
    testing_support::TempDir dir;
    const auto fifo = dir.path() / "pipe";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const auto db = (dir.path() / "ok.db").string();
    const auto logFifo = dir.path() / "fifo-log.db-wal";
    ASSERT_EQ(::mkfifo(logFifo.c_str(), 0600), 0);
    struct Case {
        const char* what;
        std::vector<std::string> args;
        std::string named;
        int status;
    };
    const Case cases[] = {
        {"--tiles", {"--db", db, "--port", "0", "--tiles", fifo.string()}, fifo.string(), 1},
        {"--db", {"--db", fifo.string(), "--port", "0"}, fifo.string(), 1},
        {"--db whose log is a FIFO", {"--db", (dir.path() / "fifo-log.db").string(), "--port", "0"}, logFifo.string(),
         1},
        {"--import", {"--db", db, "--import", fifo.string(), "--no-serve"}, fifo.string(), 1},
        {"--version-file", {"--db", db, "--version-file", fifo.string()}, fifo.string(), 2},
    };
    for (const auto& c : cases) {
        Child child(c.args);
        ASSERT_TRUE(child.started()) << c.what;
        std::string err;
        EXPECT_EQ(child.wait(60, err), c.status) << c.what << ": " << err;
        EXPECT_NE(err.find(c.named), std::string::npos) << c.what << ": " << err;
        EXPECT_NE(err.find("not a regular file (a named pipe)"), std::string::npos) << c.what << ": " << err;
    }
}

namespace {

// Sets or clears the immutable attribute, as chattr does; false where the file system
// or the privileges do not allow it.
bool setImmutable(const std::filesystem::path& path, bool on)
{
    int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return false;
    int flags = 0;
    bool ok = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
    if (ok) {
        flags = on ? flags | FS_IMMUTABLE_FL : flags & ~FS_IMMUTABLE_FL;
        ok = ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
    }
    ::close(fd);
    return ok;
}

} // namespace

// SQLite writes to its shared memory through a mapping of the -shm file; once the file
// cannot be written (here made immutable, as root ignores its mode), a write to that
// mapping would end the process with SIGBUS. The store counts as unavailable instead:
// requests get 503, and the stop is clean.
TEST(StopSignal, ASharedMemoryFileMadeUnwritableMeans503AndACleanStop)
{
    if (!std::filesystem::exists(serviceBinary()))
        GTEST_SKIP() << "lingdu-service is not built in this build folder";
    testing_support::TempDir dir;
    const auto db = dir.path() / "shm.db";
    const std::filesystem::path shm = db.string() + "-shm";
    Child child({"--db", db.string(), "--port", "0", "--quiet"});
    ASSERT_TRUE(child.started());
    std::string line = child.firstLine(120);
    ASSERT_EQ(line.rfind("port ", 0), 0u) << line;
    int port = std::atoi(line.c_str() + 5);
    const std::string feedback = R"({"content":"hi","gender":"1","age_group":"3","type":"user_reply"})";
    const std::string post = "POST /app/feedback HTTP/1.1\r\nHost: x\r\nConnection: close\r\nContent-Type: "
                             "application/json\r\nContent-Length: " +
        std::to_string(feedback.size()) + "\r\n\r\n" + feedback;
    ASSERT_EQ(exchange(port, post, kReadSeconds).substr(0, 12), "HTTP/1.1 200");
    ASSERT_TRUE(std::filesystem::exists(shm));
    if (!setImmutable(shm, true))
        GTEST_SKIP() << "cannot make a file immutable here";
    struct Clear {
        std::filesystem::path path;
        ~Clear() { setImmutable(path, false); }
    } clear{shm};

    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(exchange(port, post, kReadSeconds).substr(0, 12), "HTTP/1.1 503") << "write " << i;
    std::string health = exchange(port, "GET /healthz HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n", kReadSeconds);
    EXPECT_EQ(health.substr(0, 12), "HTTP/1.1 503") << health;
    EXPECT_NE(health.find("shm.db-shm cannot be written"), std::string::npos) << health;
    child.signal(SIGTERM);
    std::string err;
    EXPECT_EQ(child.wait(60, err), 0) << err;
    EXPECT_NE(err.find("shm.db-shm cannot be written"), std::string::npos) << err;
}
