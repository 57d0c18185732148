/*
 * Counts each device's pages in a window opened by its first page after the previous window ended.
 * Refused pages are not counted.
 */
#include "server/AreaRateLimit.h"

namespace server {

namespace {

constexpr std::size_t kPruneAt = 100000; // devices remembered before ended windows are dropped

} // namespace

AreaRateLimit::AreaRateLimit(std::size_t pages, double windowSeconds)
    : m_pages(pages)
    , m_window(windowSeconds)
{
}

bool AreaRateLimit::allow(const std::string& device, double now)
{
    std::lock_guard lock(m_mutex);
    if (m_devices.size() >= kPruneAt)
        prune(now);
    Window& w = m_devices[device];
    // A clock going back also reopens the window. With 3 pages per 60 s, pages at 0, 10 and 20
    // pass, 30 fails, and 60 passes.
    if (w.pages == 0 || now - w.start >= m_window || now < w.start) {
        w.start = now;
        w.pages = 0;
    }
    if (w.pages >= m_pages)
        return false;
    ++w.pages;
    return true;
}

void AreaRateLimit::prune(double now)
{
    for (auto it = m_devices.begin(); it != m_devices.end();)
        it = now - it->second.start >= m_window ? m_devices.erase(it) : std::next(it);
}

} // namespace server
