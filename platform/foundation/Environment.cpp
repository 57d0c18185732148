/*
 * Holds the process's current environment behind an atomic pointer and builds the default one from
 * the host. Data and resource folders are found through environment variables and the executable's
 * location, bundle values are read from Info.json, and the real clock, loop, HTTP, defaults and
 * probes are created. Every installed environment is kept in a list that is never freed, so a
 * reference handed out by env() stays valid for the rest of the process.
 */
#include "platform/foundation/Environment.h"
#include "lingdu/SourcePaths.h"

#include "platform/foundation/AtomicFile.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/Http.h"
#include "platform/foundation/LinuxReachabilityProbe.h"
#include "platform/foundation/MainLoop.h"
#include "platform/foundation/NSNotificationCenter.h"
#include "platform/foundation/NSUserDefaults.h"
#include "platform/foundation/Services.h"

#include <atomic>
#include <cstdlib>
#include <mutex>
#include <vector>

namespace platform {
namespace {

std::atomic<Environment*> g_current{nullptr};
std::mutex g_keepMutex;
std::vector<std::shared_ptr<Environment>>& kept()
{
    // Allocated with new and never deleted, so the list is not destroyed with other statics at
    // exit.
    static auto* all = new std::vector<std::shared_ptr<Environment>>();
    return *all;
}

} // namespace

Environment& env()
{
    // Fast path: once an environment is installed, a single acquire load returns it.
    Environment* e = g_current.load(std::memory_order_acquire);
    if (!e) {
        static std::once_flag once;
        std::call_once(once, [] {
            // Checked again inside call_once because another thread may have installed an
            // environment meanwhile; a default is built only when none exists.
            if (!g_current.load())
                installEnvironment(makeDefaultEnvironment(defaultDataDir(), defaultResourceDir()));
        });
        e = g_current.load(std::memory_order_acquire);
    }
    return *e;
}

void installEnvironment(std::shared_ptr<Environment> e)
{
    std::lock_guard lock(g_keepMutex);
    // Kept before it is published; the release store pairs with the acquire loads in env(), so a
    // reader sees a fully built environment.
    kept().push_back(e);
    g_current.store(e.get(), std::memory_order_release);
}

std::filesystem::path defaultDataDir()
{
    // Empty variables count as unset; with neither XDG_CONFIG_HOME nor HOME set, the folder goes
    // under the working directory.
    if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg && *xdg)
        return std::filesystem::path(xdg) / "lingdu-wifi";
    if (const char* home = std::getenv("HOME"); home && *home)
        return std::filesystem::path(home) / ".config" / "lingdu-wifi";
    return std::filesystem::current_path() / ".lingdu-wifi";
}

std::filesystem::path defaultResourceDir()
{
    if (const char* dir = std::getenv("LINGDU_RESOURCES"); dir && *dir)
        return dir;
    // An installed program keeps its resources beside it (PREFIX/bin, PREFIX/share), so
    // the prefix can move; a program run from its build tree uses the source's.
    std::error_code ec;
    auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (!ec) {
        // For an executable at /usr/local/bin/app this tries /usr/local/share/lingdu-wifi, which
        // is accepted only when it holds Info.json.
        auto installed = exe.parent_path().parent_path() / "share" / "lingdu-wifi";
        if (std::filesystem::exists(installed / "Info.json", ec))
            return installed;
    }
    // Falls back to the compiled-in source resources when /proc/self/exe cannot be read or no
    // installed copy exists.
    return LINGDU_RESOURCE_DIR;
}

std::map<std::string, std::string> loadBundleInfo(const std::filesystem::path& resourceDir)
{
    std::map<std::string, std::string> values;
    auto text = readWholeFile(resourceDir / "Info.json");
    if (!text)
        return values;
    // Parsed without exceptions, so an unreadable file or non-object JSON yields an empty map.
    auto json = nlohmann::json::parse(*text, nullptr, false);
    if (json.is_discarded() || !json.is_object())
        return values;
    // Only string values are kept: {"a":"x","b":2} gives just a = x.
    for (auto& [k, v] : json.items())
        if (v.is_string())
            values[k] = v.get<std::string>();
    return values;
}

std::shared_ptr<Environment> makeDefaultEnvironment(const std::filesystem::path& dataDir,
                                                    const std::filesystem::path& resourceDir)
{
    auto e = std::make_shared<Environment>();
    e->clock = std::make_shared<SteadyClock>();
    // The clock is created first because the main loop is built on it.
    e->mainLoop = std::make_shared<MainLoop>(e->clock);
    e->notificationCenter = std::make_shared<NSNotificationCenter>();
    e->http = std::make_shared<CurlTransport>();
    e->dataDir = dataDir;
    e->resourceDir = resourceDir;
    e->defaults = std::make_shared<NSUserDefaults>(dataDir / "defaults.json");
    e->pasteboard = std::make_shared<MemoryPasteboard>();
    e->urlOpener = std::make_shared<XdgUrlOpener>();
    e->reachability = std::make_shared<LinuxReachabilityProbe>();
    e->profile = DeviceProfile::defaults();
    e->bundleInfo = loadBundleInfo(resourceDir);
    // The error_code overload turns filesystem errors into false instead of throwing.
    e->fileExists = [](const std::string& path) {
        std::error_code ec;
        return std::filesystem::exists(path, ec);
    };
    return e;
}

} // namespace platform
