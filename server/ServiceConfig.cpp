/*
 * Derives the service settings that are computed rather than set: the built-in version text, the
 * current time and the request-thread count.
 */
#include "server/ServiceConfig.h"

#include "server/Store.h"

#include <algorithm>
#include <chrono>
#include <thread>

namespace server {

std::string ServiceConfig::defaultVersionText(const std::string& url, const std::string& lineEnd)
{
    return "major=2" + lineEnd + "minor=1" + lineEnd + "build=0" + lineEnd + "url=" + url + lineEnd;
}

double ServiceConfig::now() const
{
    if (clock)
        return clock();
    return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
}

std::size_t ServiceConfig::requestThreads() const
{
    if (threads > 0)
        return threads;
    if (Store::isPostgresUrl(databasePath))
        return 8;
    // hardware_concurrency may report 0 when the count is unknown; the floor of 2 covers that.
    return std::max(2u, std::thread::hardware_concurrency());
}

} // namespace server
