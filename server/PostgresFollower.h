#pragma once
// Keeps a HotspotCopy in step with PostgreSQL. Triggers number every change to the
// hotspots in a table (one writer at a time, so the numbers follow the commit order)
// and NOTIFY once per statement; a thread LISTENs on a connection of its own and,
// woken, applies what changed. When that connection drops, the thread polls the latest
// change instead every pollSeconds, and tries to LISTEN again every reconnectSeconds,
// catching up on whatever it missed meanwhile.
#include "server/HotspotCopy.h"
#include "server/PgPool.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>

namespace server {

class PostgresFollower {
public:
    struct Timing {
        double pollSeconds = 1.0;
        double reconnectSeconds = 5.0;
    };
    // Changes kept for instances to catch up with; one further behind loads afresh.
    static constexpr std::int64_t kChangesKept = 100000;

    PostgresFollower(PgPool& pool, HotspotCopy& copy);
    ~PostgresFollower();
    PostgresFollower(const PostgresFollower&) = delete;
    PostgresFollower& operator=(const PostgresFollower&) = delete;

    // The change table, its triggers and the statements the follower runs.
    static void migrate(PgConnection& connection);
    static const PgPool::Statements& statements();
    // Drops changes older than the last kChangesKept, inside a writer's transaction.
    static void prune(PgConnection& connection);
    // Row `r` of `rows` as a hotspot, from the columns mac, ssid, pwd, lat, lng, alt,
    // ishot, qid, display_name in that order at `first`.
    static Hotspot hotspotFrom(const PgResult& rows, int r, int first);

    void setTiming(Timing timing); // before start()
    // Starts the listening thread (once).
    void start();
    void stop();
    // Follows on a pooled connection, in one snapshot.
    HotspotCopy::Followed follow(HotspotCopy::Mode mode);
    std::int64_t latest();

    bool listening() const { return m_listening.load(); }
    std::int64_t followed() const { return m_copy.followed(); }
    std::uint64_t notifications() const { return m_notifications.load(); }
    std::uint64_t polls() const { return m_polls.load(); }
    // Waits until `done` holds after a follow or a change of connection, at most
    // `seconds`; for tests.
    bool waitUntil(const std::function<bool()>& done, double seconds);

private:
    void run();
    bool listen(); // connects and LISTENs; false when it cannot
    void catchUp(std::atomic<std::uint64_t>& counter);
    void changed(); // wakes waitUntil

    PgPool& m_pool;
    HotspotCopy& m_copy;
    Timing m_timing;
    std::unique_ptr<PgConnection> m_listener;
    int m_wake = -1;
    std::thread m_thread;
    std::atomic<bool> m_stopping{false};
    std::atomic<bool> m_listening{false};
    std::atomic<std::uint64_t> m_notifications{0};
    std::atomic<std::uint64_t> m_polls{0};
    std::mutex m_mutex;
    std::condition_variable m_changed;
};

} // namespace server
