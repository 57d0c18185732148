/*
 * Keeps running tallies of requests, refusals and store errors behind one mutex, and renders them
 * in Prometheus exposition text together with a sample the caller reads at scrape time.
 * countRequest files each answer under its method and errno and adds its duration to a per-method
 * histogram. render turns the per-bucket counts into the cumulative form Prometheus expects. The
 * tallies are read only under the lock, and the sample's values are written after the lock is
 * released.
 */
#include "server/ServiceMetrics.h"

#include "server/RoundTripNumber.h"

#include <algorithm>
#include <cstdio>

namespace server {

namespace {

// Writes the HELP and TYPE lines that open each metric family, each ending in a newline.
void header(std::string& out, const char* name, const char* type, const char* help)
{
    out += "# HELP ";
    out += name;
    out += ' ';
    out += help;
    out += "\n# TYPE ";
    out += name;
    out += ' ';
    out += type;
    out += '\n';
}

// One sample line: the name, then the labels in braces only when there are any, then the value.
// For example, name x, labels kind="failed" and value 3 give x{kind="failed"} 3.
void sample(std::string& out, const char* name, const std::string& labels, const std::string& value)
{
    out += name;
    if (!labels.empty())
        out += "{" + labels + "}";
    out += ' ';
    out += value;
    out += '\n';
}

} // namespace

void ServiceMetrics::countRequest(const std::string& method, int errorNumber, double seconds)
{
    // lower_bound finds the first bound not below seconds, so a duration equal to a bound counts
    // in that bucket, matching Prometheus's "le" (less or equal). For example, 0.003 s gives index
    // 3 (bound 0.005), and 12 s is past every bound and gives index 14. This runs before locking
    // because kBuckets is constant.
    auto bucket = std::lower_bound(kBuckets.begin(), kBuckets.end(), seconds) - kBuckets.begin();
    std::lock_guard lock(m_mutex);
    ++m_requests[{method, errorNumber}];
    Latency& latency = m_latency[method];
    // A duration past the last bound (index 14) goes into no finite bucket, but it still adds to
    // count and sum, so render's +Inf line, taken from count, includes it.
    if (bucket < std::ptrdiff_t(kBuckets.size()))
        ++latency.buckets[std::size_t(bucket)];
    ++latency.count;
    latency.sum += seconds;
}

void ServiceMetrics::countRefused(int status)
{
    std::lock_guard lock(m_mutex);
    ++m_refused[status];
}

void ServiceMetrics::countStoreError(bool unavailable)
{
    std::lock_guard lock(m_mutex);
    // Each call raises exactly one of the two counters.
    ++(unavailable ? m_storeUnavailable : m_storeFailed);
}

// Families come out in a fixed order. The maps are std::map, so the series within a family are
// sorted by key: by method, then errno.
std::string ServiceMetrics::render(const MetricsSample& s) const
{
    std::string out;
    {
        // The lock covers only the tallies kept here; the caller's sample is written after this
        // block releases it.
        std::lock_guard lock(m_mutex);
        header(out, "lingdu_requests_total", "counter", "Service requests answered, by method and errno.");
        for (const auto& [key, n] : m_requests)
            sample(out, "lingdu_requests_total",
                   "method=\"" + key.first + "\",errno=\"" + std::to_string(key.second) + "\"", std::to_string(n));
        header(out, "lingdu_request_duration_seconds", "histogram",
               "Time from a service request's first byte to its answer, by method.");
        for (const auto& [method, latency] : m_latency) {
            // Counts are stored per bucket; running them up here gives the cumulative counts the
            // histogram type needs. For example, per-bucket counts 2, 0, 3 render as 2, 2, 5.
            std::uint64_t below = 0;
            const std::string label = "method=\"" + method + "\"";
            for (std::size_t i = 0; i < kBuckets.size(); ++i) {
                below += latency.buckets[i];
                char bound[16];
                // %g prints each bound in its short form (0.0005, 2.5, 10), which fits the 16-byte
                // buffer.
                std::snprintf(bound, sizeof bound, "%g", kBuckets[i]);
                sample(out, "lingdu_request_duration_seconds_bucket", label + ",le=\"" + bound + "\"",
                       std::to_string(below));
            }
            // The +Inf bucket equals count, so it also holds the durations past 10 s that no
            // finite bucket counted.
            sample(out, "lingdu_request_duration_seconds_bucket", label + ",le=\"+Inf\"",
                   std::to_string(latency.count));
            // The sum is a double; std::to_string would print it with six fixed decimals, so it
            // goes through roundTripNumber instead.
            sample(out, "lingdu_request_duration_seconds_sum", label, roundTripNumber(latency.sum));
            sample(out, "lingdu_request_duration_seconds_count", label, std::to_string(latency.count));
        }
        header(out, "lingdu_http_refused_total", "counter",
               "Requests refused before any handler saw them (malformed, too large, too slow), by status.");
        for (const auto& [status, n] : m_refused)
            sample(out, "lingdu_http_refused_total", "status=\"" + std::to_string(status) + "\"", std::to_string(n));
        header(out, "lingdu_store_errors_total", "counter",
               "Requests the store failed: unavailable (answered 503) or failed (answered 500).");
        // Both kinds are always written, even at zero, so these series exist from the first
        // scrape.
        sample(out, "lingdu_store_errors_total", "kind=\"unavailable\"", std::to_string(m_storeUnavailable));
        sample(out, "lingdu_store_errors_total", "kind=\"failed\"", std::to_string(m_storeFailed));
    }
    header(out, "lingdu_connections_accepted_total", "counter", "Connections accepted.");
    sample(out, "lingdu_connections_accepted_total", "", std::to_string(s.connectionsAccepted));
    header(out, "lingdu_connections_refused_total", "counter",
           "Connections closed unserved to make room: past the connection limit or out of descriptors.");
    sample(out, "lingdu_connections_refused_total", "", std::to_string(s.connectionsRefused));
    header(out, "lingdu_connections_open", "gauge", "Connections open now.");
    sample(out, "lingdu_connections_open", "", std::to_string(s.connectionsOpen));
    header(out, "lingdu_store_up", "gauge", "1 when the store can be read and written, else 0.");
    sample(out, "lingdu_store_up", "", s.storeUp ? "1" : "0");
    // When the store could not be asked for a count, that whole family is left out, HELP and TYPE
    // included, instead of reporting zero.
    auto stored = [&](const char* name, const char* help, const std::optional<std::int64_t>& value) {
        if (!value)
            return;
        header(out, name, "gauge", help);
        sample(out, name, "", std::to_string(*value));
    };
    stored("lingdu_sign_keys", "Sign keys held by the store.", s.signKeys);
    stored("lingdu_feedback_messages", "Feedback messages stored.", s.feedback);
    stored("lingdu_hotspots", "Shared hotspots stored.", s.hotspots);
    stored("lingdu_shares", "Shares users sent, kept in the store.", s.shares);
    // The three copy families appear only when the store keeps an in-memory copy.
    if (s.copyHeld) {
        header(out, "lingdu_copy_hotspots", "gauge", "Hotspots in the in-memory copy that answers nearby requests.");
        sample(out, "lingdu_copy_hotspots", "", std::to_string(s.copySize));
        header(out, "lingdu_copy_lag_changes", "gauge", "Changes in the store not yet applied to the in-memory copy.");
        sample(out, "lingdu_copy_lag_changes", "", std::to_string(s.copyLagChanges));
        header(out, "lingdu_copy_reloads_total", "counter", "Times the in-memory copy was loaded whole.");
        sample(out, "lingdu_copy_reloads_total", "", std::to_string(s.copyReloads));
    }
    return out;
}

} // namespace server
