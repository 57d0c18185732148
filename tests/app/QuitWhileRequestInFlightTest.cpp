// Quitting the real binary while its first service request hangs: exit must not wait
// for the answer, and nothing may run into state that exit has already destroyed.
#include "tests/service/RawHttpServer.h"
#include "tests/support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <thread>

extern char** environ;

namespace {

// Runs the application until its request hangs, lets the run end, and checks the exit.
void quitWithARequestHanging(bool storedSignKey)
{
    const char* build = std::getenv("LINGDU_BUILD_DIR");
    std::filesystem::path binary = build ? std::filesystem::path(build) / "shell" / "lingdu-wifi" : "";
    if (binary.empty() || !std::filesystem::exists(binary))
        GTEST_SKIP() << "lingdu-wifi is not built in this build folder";

    service_test::RawHttpServer silent(std::nullopt); // takes the request, never answers
    testing_support::TempDir dir;
    if (storedSignKey) {
        std::filesystem::create_directories(dir.path() / "data");
        std::ofstream(dir.path() / "data" / "defaults.json") << R"({"LDfw_usedkey": "stored-key"})";
    }
    std::vector<std::string> args = {binary.string(), "--headless",
                                     "--run-for",     "5",
                                     "--out",         (dir.path() / "out").string(),
                                     "--data-dir",    (dir.path() / "data").string(),
                                     "--service-url", silent.url(),
                                     "--probe-host",  "127.0.0.1",
                                     "--position",    "31.2304,121.4737",
                                     "--location",    "authorized"};
    std::vector<char*> argv;
    for (auto& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid;
    ASSERT_EQ(posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ), 0);

    // The child is reaped below whatever happens here.
    EXPECT_TRUE(silent.waitForRequests(1, std::chrono::seconds(60))) << "no request was in flight";
    for (const auto& request : silent.requests())
        EXPECT_EQ(request.rfind(storedSignKey ? "POST " : "GET ", 0), 0u) << request;
    // The request's own time-out is 30 s; a clean quit does not wait for it.
    int status = 0;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (waitpid(pid, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            FAIL() << "lingdu-wifi was still running 20 s after its run ended";
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

} // namespace

TEST(QuitWhileRequestInFlight, TheSignKeyRequestOfTheBackgroundQueue) { quitWithARequestHanging(false); }

TEST(QuitWhileRequestInFlight, TheNearbyRequestOfItsOwnThread) { quitWithARequestHanging(true); }
