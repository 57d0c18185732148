#pragma once
// A fresh environment per test: manual clock, a main loop owned by the test thread,
// a private notification centre, defaults in a temporary folder, scripted HTTP and
// recording pasteboard and URL opener.
#include "platform/foundation/Clock.h"
#include "platform/foundation/Environment.h"
#include "platform/foundation/Http.h"
#include "platform/foundation/MainLoop.h"
#include "platform/foundation/Services.h"

#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace testing_support {

class TempDir {
public:
    TempDir();
    ~TempDir();
    const std::filesystem::path& path() const { return m_path; }

private:
    std::filesystem::path m_path;
};

// Answers HTTP requests from a handler and records them.
class FakeHttp final : public platform::HttpTransport {
public:
    using Handler = std::function<platform::HttpResponse(const platform::HttpRequest&)>;
    void setHandler(Handler h);
    platform::HttpResponse send(const platform::HttpRequest& request) override;
    std::vector<platform::HttpRequest> requests() const;
    static platform::HttpResponse answer(long status, const std::string& body);
    static platform::HttpResponse failure(const std::string& error = "connection refused");

private:
    mutable std::mutex m_mutex;
    Handler m_handler;
    std::vector<platform::HttpRequest> m_requests;
};

class RecordingUrlOpener final : public platform::UrlOpener {
public:
    bool openURL(const std::string& url) override;
    std::vector<std::string> opened() const;

private:
    mutable std::mutex m_mutex;
    std::vector<std::string> m_opened;
};

class TestEnvironment {
public:
    TestEnvironment();
    platform::Environment& env() { return *m_env; }
    platform::MainLoop& loop() { return *m_env->mainLoop; }
    platform::ManualClock& clock() { return *m_clock; }
    FakeHttp& http() { return *m_http; }
    RecordingUrlOpener& urlOpener() { return *m_opener; }
    const std::filesystem::path& dataDir() const { return m_dir.path(); }
    // Replaces the defaults store with one re-read from the data folder, as after a restart.
    void restartDefaults();
    // Installs a fresh environment over the same clock, fakes and data folder: a new main
    // loop, notification centre and defaults store, and fresh per-environment instances.
    void renew();

private:
    void install();

    TempDir m_dir;
    std::shared_ptr<platform::Environment> m_env;
    std::shared_ptr<platform::ManualClock> m_clock;
    std::shared_ptr<FakeHttp> m_http;
    std::shared_ptr<RecordingUrlOpener> m_opener;
};

} // namespace testing_support
