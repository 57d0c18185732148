#pragma once
// What an operator's monitoring scrapes from GET /metrics, in the Prometheus text format
// (version 0.0.4): requests by method and outcome, their latency, refused requests and
// store errors, counted as they happen; connections and what the store holds, read when
// scraped. Label values come only from fixed sets (the service's method names, its
// errno values, HTTP statuses), never from what a client sent.
#include <array>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <utility>

namespace server {

// Read at scrape time; a store value is absent when the store could not be asked.
struct MetricsSample {
    std::uint64_t connectionsAccepted = 0;
    std::uint64_t connectionsRefused = 0;
    std::uint64_t connectionsOpen = 0;
    bool storeUp = true;
    std::optional<std::int64_t> signKeys;
    std::optional<std::int64_t> feedback;
    std::optional<std::int64_t> hotspots;
    std::optional<std::int64_t> shares;
    // The in-memory copy of the hotspots, when the store keeps one.
    bool copyHeld = false;
    std::uint64_t copySize = 0;
    std::int64_t copyLagChanges = 0; // changes in the store not yet in the copy
    std::uint64_t copyReloads = 0;
};

class ServiceMetrics {
public:
    static constexpr std::array<double, 14> kBuckets = {0.0005, 0.001, 0.0025, 0.005, 0.01, 0.025, 0.05,
                                                        0.1,    0.25,  0.5,    1.0,   2.5,   5.0,  10.0};

    // `method` is the access log's name for it: a known method, "other" or "-".
    void countRequest(const std::string& method, int errorNumber, double seconds);
    void countRefused(int status); // answered by the front end before any handler
    void countStoreError(bool unavailable);

    std::string render(const MetricsSample& sample) const;
    static const char* contentType() { return "text/plain; version=0.0.4; charset=utf-8"; }

private:
    struct Latency {
        std::array<std::uint64_t, kBuckets.size()> buckets{}; // not cumulative
        std::uint64_t count = 0;
        double sum = 0.0;
    };
    mutable std::mutex m_mutex;
    std::map<std::pair<std::string, int>, std::uint64_t> m_requests;
    std::map<std::string, Latency> m_latency;
    std::map<int, std::uint64_t> m_refused;
    std::uint64_t m_storeUnavailable = 0;
    std::uint64_t m_storeFailed = 0;
};

} // namespace server
