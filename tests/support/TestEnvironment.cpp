/*
 * Provides the test doubles and the per-test environment. TestEnvironment owns a temporary folder,
 * a manual clock, a scripted HTTP transport and a recording URL opener; install() builds a
 * platform::Environment around them and installs it. renew and restartDefaults flush the defaults
 * to the folder before replacing them, so the new store reads what the old one wrote.
 */
#include "tests/support/TestEnvironment.h"
#include "lingdu/SourcePaths.h"

#include "platform/foundation/NSNotificationCenter.h"
#include "platform/foundation/NSUserDefaults.h"

#include <cstdlib>
#include <unistd.h>

namespace testing_support {

TempDir::TempDir()
{
    std::string tmpl = (std::filesystem::temp_directory_path() / "lingdu-test-XXXXXX").string();
    // mkdtemp rewrites the XXXXXX of the string in place; a test cannot run without its folder, so
    // failure throws.
    if (!::mkdtemp(tmpl.data()))
        throw std::runtime_error("mkdtemp failed");
    m_path = tmpl;
}

TempDir::~TempDir()
{
    std::error_code ec;
    std::filesystem::remove_all(m_path, ec);
}

void FakeHttp::setHandler(Handler h)
{
    std::lock_guard lock(m_mutex);
    m_handler = std::move(h);
}

platform::HttpResponse FakeHttp::send(const platform::HttpRequest& request)
{
    Handler handler;
    {
        std::lock_guard lock(m_mutex);
        m_requests.push_back(request);
        // The handler is copied under the lock and run outside it, so a handler may call
        // setHandler or requests() without deadlocking. With no handler, the request fails as a
        // refused connection.
        handler = m_handler;
    }
    return handler ? handler(request) : failure();
}

std::vector<platform::HttpRequest> FakeHttp::requests() const
{
    std::lock_guard lock(m_mutex);
    return m_requests;
}

platform::HttpResponse FakeHttp::answer(long status, const std::string& body)
{
    platform::HttpResponse r;
    r.status = status;
    r.body = Bytes(body.begin(), body.end());
    return r;
}

platform::HttpResponse FakeHttp::failure(const std::string& error)
{
    platform::HttpResponse r;
    // Only the error is set; status and body keep their defaults.
    r.error = error;
    return r;
}

bool RecordingUrlOpener::openURL(const std::string& url)
{
    std::lock_guard lock(m_mutex);
    m_opened.push_back(url);
    // Every URL counts as opened.
    return true;
}

std::vector<std::string> RecordingUrlOpener::opened() const
{
    std::lock_guard lock(m_mutex);
    return m_opened;
}

TestEnvironment::TestEnvironment()
{
    // These are created once here, outside install(), so renew keeps the same clock, fakes and
    // their records.
    m_clock = std::make_shared<platform::ManualClock>();
    m_http = std::make_shared<FakeHttp>();
    m_opener = std::make_shared<RecordingUrlOpener>();
    install();
}

void TestEnvironment::renew()
{
    m_env->defaults->synchronize();
    install();
}

void TestEnvironment::install()
{
    m_env = std::make_shared<platform::Environment>();
    m_env->clock = m_clock;
    m_env->mainLoop = std::make_shared<platform::MainLoop>(m_clock);
    m_env->notificationCenter = std::make_shared<platform::NSNotificationCenter>();
    m_env->http = m_http;
    m_env->dataDir = m_dir.path();
    m_env->resourceDir = LINGDU_RESOURCE_DIR;
    m_env->defaults = std::make_shared<platform::NSUserDefaults>(m_dir.path() / "defaults.json");
    m_env->pasteboard = std::make_shared<platform::MemoryPasteboard>();
    m_env->urlOpener = m_opener;
    m_env->profile = platform::DeviceProfile{};
    m_env->profile.model = "x86_64";
    m_env->bundleInfo = platform::loadBundleInfo(m_env->resourceDir);
    // No file exists, and random32 and uuid are fixed, so results do not depend on the machine or
    // the run.
    m_env->fileExists = [](const std::string&) { return false; };
    m_env->random32 = [] { return 123456789u; };
    m_env->uuid = [] { return std::string("01234567-89AB-CDEF-0123-456789ABCDEF"); };
    platform::installEnvironment(m_env);
}

void TestEnvironment::restartDefaults()
{
    m_env->defaults->synchronize();
    m_env->defaults = std::make_shared<platform::NSUserDefaults>(m_dir.path() / "defaults.json");
}

} // namespace testing_support
