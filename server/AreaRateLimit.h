#pragma once
// How many area pages ("Wifi.getArea") each device may fetch: at most `pages` within a
// window of `windowSeconds` that starts with its first page. Devices are told apart by
// the digest their sign key was issued to. Shared by the request threads.
#include <cstddef>
#include <mutex>
#include <string>
#include <unordered_map>

namespace server {

class AreaRateLimit {
public:
    AreaRateLimit(std::size_t pages, double windowSeconds);
    // Counts a page for `device` at `now` (seconds) and answers whether it is allowed.
    bool allow(const std::string& device, double now);

private:
    struct Window {
        double start = 0;
        std::size_t pages = 0;
    };
    // Keeps the table bounded: windows that have ended are forgotten.
    void prune(double now);

    std::size_t m_pages;
    double m_window;
    std::mutex m_mutex;
    std::unordered_map<std::string, Window> m_devices;
};

} // namespace server
