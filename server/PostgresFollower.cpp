/*
 * Reads the numbered hotspot changes back into the in-memory copy. migrate installs the change
 * table and its triggers, and statements supplies the queries the pool prepares. follow opens one
 * read-only snapshot and hands HotspotCopy a Source of callbacks that all run on that one
 * connection. start launches run on a thread of its own: it waits in poll on a LISTEN connection
 * and an eventfd, catches up when notified, and polls latest when it has no listener. stop sets
 * m_stopping, writes the eventfd so poll returns, then joins.
 */
#include "server/PostgresFollower.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <chrono>
#include <string>

namespace server {

namespace {

using Clock = std::chrono::steady_clock;

// Rows per FETCH. For example, 45000 rows come back as 20000, 20000 and 5000, and the short batch
// ends the loop.
constexpr int kLoadBatch = 20000; // rows fetched at a time when loading whole

// Milliseconds until `when`, clamped to 0..60000 to fit poll's int timeout. A time already past
// gives 0, 2.5 s ahead gives 2500, and 90 s ahead gives 60000, so a far wake time costs one extra
// loop.
int millisecondsUntil(Clock::time_point when)
{
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(when - Clock::now()).count();
    return left <= 0 ? 0 : left > 60000 ? 60000 : static_cast<int>(left);
}

// A steady-clock point `seconds` from now; converting through a double duration keeps fractions
// such as 0.25 s.
Clock::time_point after(double seconds)
{
    return Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
}

} // namespace

Hotspot PostgresFollower::hotspotFrom(const PgResult& rows, int r, int first)
{
    Hotspot h;
    h.mac = rows.text(r, first);
    h.ssid = rows.text(r, first + 1);
    h.pwd = rows.text(r, first + 2);
    h.lat = rows.number(r, first + 3);
    h.lng = rows.number(r, first + 4);
    h.alt = rows.text(r, first + 5);
    h.ishot = rows.text(r, first + 6);
    h.qid = rows.text(r, first + 7);
    h.displayName = rows.text(r, first + 8);
    return h;
}

// The eventfd starts at zero and never blocks; stop writes to it to wake poll in run.
PostgresFollower::PostgresFollower(PgPool& pool, HotspotCopy& copy)
    : m_pool(pool)
    , m_copy(copy)
    , m_wake(eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC))
{
}

// stop joins the thread before the descriptor it polls is closed.
PostgresFollower::~PostgresFollower()
{
    stop();
    ::close(m_wake);
}

void PostgresFollower::migrate(PgConnection& c)
{
    // Every change to a hotspot, whoever makes it, numbered in commit order: a statement
    // changing hotspots first takes a lock that its transaction holds until it ends, so
    // no change can commit behind a later-numbered one that a follower already read.
    c.exec("CREATE TABLE hotspot_changes(seq bigserial PRIMARY KEY, id bigint NOT NULL)");
    // Every statement on hotspots takes this lock before changing anything and holds it until its
    // transaction ends. Writers therefore run one at a time, and seq values are handed out in
    // commit order.
    c.exec("CREATE FUNCTION lingdu_hotspots_serialise() RETURNS trigger LANGUAGE plpgsql AS $$"
           " BEGIN PERFORM pg_advisory_xact_lock(7236104504); RETURN NULL; END $$");
    // For each changed row: an UPDATE or DELETE records the old id and an INSERT records the new
    // id. An UPDATE that changes id records both, so a follower re-reads every id that may have
    // moved.
    c.exec("CREATE FUNCTION lingdu_hotspot_changed() RETURNS trigger LANGUAGE plpgsql AS $$ BEGIN"
           " IF TG_OP <> 'INSERT' THEN INSERT INTO hotspot_changes(id) VALUES (OLD.id); END IF;"
           " IF TG_OP = 'INSERT' OR (TG_OP = 'UPDATE' AND NEW.id <> OLD.id) THEN"
           " INSERT INTO hotspot_changes(id) VALUES (NEW.id); END IF;"
           " RETURN NULL; END $$");
    // A truncation names no rows: the changes before it go, so every follower loads afresh.
    c.exec("CREATE FUNCTION lingdu_hotspots_truncated() RETURNS trigger LANGUAGE plpgsql AS $$ BEGIN"
           " DELETE FROM hotspot_changes; INSERT INTO hotspot_changes(id) VALUES (0); RETURN NULL; END $$");
    // One empty notification per statement; the listener learns only that something changed and
    // reads the details from hotspot_changes.
    c.exec("CREATE FUNCTION lingdu_hotspots_notify() RETURNS trigger LANGUAGE plpgsql AS $$"
           " BEGIN PERFORM pg_notify('lingdu_hotspot_changes', ''); RETURN NULL; END $$");
    c.exec("CREATE TRIGGER hotspots_serialise BEFORE INSERT OR UPDATE OR DELETE OR TRUNCATE ON hotspots"
           " FOR EACH STATEMENT EXECUTE FUNCTION lingdu_hotspots_serialise()");
    c.exec("CREATE TRIGGER hotspot_changed AFTER INSERT OR UPDATE OR DELETE ON hotspots"
           " FOR EACH ROW EXECUTE FUNCTION lingdu_hotspot_changed()");
    c.exec("CREATE TRIGGER hotspots_truncated AFTER TRUNCATE ON hotspots"
           " FOR EACH STATEMENT EXECUTE FUNCTION lingdu_hotspots_truncated()");
    c.exec("CREATE TRIGGER hotspots_notify AFTER INSERT OR UPDATE OR DELETE OR TRUNCATE ON hotspots"
           " FOR EACH STATEMENT EXECUTE FUNCTION lingdu_hotspots_notify()");
}

const PgPool::Statements& PostgresFollower::statements()
{
    // changes_kept with 0 (nothing applied) is true when the table is empty or still holds seq 1.
    // For any other value it is true only when that seq's row survives; a missing row gives NULL.
    // prune_changes keeps the newest kChangesKept numbers: with a max of 250000, seq 150000 and
    // below go.
    static const PgPool::Statements list = {
        {"latest_change", "SELECT coalesce(max(seq), 0) FROM hotspot_changes"},
        // The change last applied is still there (or there was none and none was pruned):
        // pruning takes the oldest first, so every later one is there too.
        {"changes_kept",
         "SELECT CASE WHEN $1::bigint = 0 THEN coalesce(min(seq), 1) <= 1"
         " ELSE bool_or(seq = $1::bigint) END FROM hotspot_changes WHERE $1::bigint = 0 OR seq = $1::bigint"},
        {"changed_rows",
         "SELECT c.id, h.mac, h.ssid, h.pwd, h.lat, h.lng, h.alt, h.ishot, h.qid, h.display_name"
         " FROM (SELECT DISTINCT id FROM hotspot_changes WHERE seq > $1::bigint AND seq <= $2::bigint) c"
         " LEFT JOIN hotspots h ON h.id = c.id AND h.withheld = 0"},
        {"prune_changes",
         "DELETE FROM hotspot_changes WHERE seq <= (SELECT max(seq) FROM hotspot_changes) - $1::bigint"},
    };
    return list;
}

// Runs inside the caller's transaction, so pruning commits together with the write whose changes
// it trims.
void PostgresFollower::prune(PgConnection& c) { c.run("prune_changes", {std::to_string(kChangesKept)}); }

void PostgresFollower::setTiming(Timing timing) { m_timing = timing; }

// The highest change number, 0 on an empty table, read outside any snapshot.
std::int64_t PostgresFollower::latest()
{
    std::int64_t seq = 0;
    m_pool.with([&](PgConnection& c) { seq = c.run("latest_change", {}).integer(0, 0); });
    return seq;
}

HotspotCopy::Followed PostgresFollower::follow(HotspotCopy::Mode mode)
{
    auto followed = HotspotCopy::Followed::Done;
    // The Source callbacks capture `c` by reference, so they are usable only while m_copy.follow
    // runs inside this with().
    m_pool.with([&](PgConnection& c) {
        // One snapshot for the latest change and the rows it stands for.
        c.exec("BEGIN ISOLATION LEVEL REPEATABLE READ READ ONLY");
        try {
            const std::int64_t seq = c.run("latest_change", {}).integer(0, 0);
            HotspotCopy::Source source;
            source.keptSince = [&](std::int64_t from) {
                // Only the text "t" counts as kept; false or NULL both mean not kept.
                return c.run("changes_kept", {std::to_string(from)}).text(0, 0) == "t";
            };
            source.changes = [&](std::int64_t from, std::int64_t to) {
                PgResult rows = c.run("changed_rows", {std::to_string(from), std::to_string(to)});
                // One Change per distinct id. An id without a visible hotspot keeps only its id;
                // this covers the 0 a truncation records.
                std::vector<HotspotCopy::Change> out(static_cast<std::size_t>(rows.rows()));
                for (int r = 0; r < rows.rows(); ++r) {
                    out[std::size_t(r)].id = rows.integer(r, 0);
                    if (!rows.text(r, 1).empty()) // no mac: the row is gone or withheld
                        out[std::size_t(r)].hotspot = hotspotFrom(rows, r, 1);
                }
                return out;
            };
            source.loadAll = [&](const std::function<void(std::int64_t, const Hotspot&)>& add) {
                // A cursor, so that ten million rows never sit in one result; a large load
                // may take longer than a request's statement time-out.
                c.exec("SET LOCAL statement_timeout = '600s'");
                c.exec("DECLARE all_hotspots NO SCROLL CURSOR FOR SELECT id, mac, ssid, pwd, lat, lng, alt, ishot,"
                       " qid, display_name FROM hotspots WHERE withheld = 0");
                // The cursor lives until COMMIT, so every batch comes from the same snapshot as
                // seq.
                const std::string fetch = "FETCH " + std::to_string(kLoadBatch) + " FROM all_hotspots";
                for (;;) {
                    PgResult rows = c.exec(fetch.c_str());
                    for (int r = 0; r < rows.rows(); ++r)
                        add(rows.integer(r, 0), hotspotFrom(rows, r, 1));
                    if (rows.rows() < kLoadBatch)
                        break;
                }
            };
            followed = m_copy.follow(seq, source, mode);
            c.exec("COMMIT");
        } catch (...) {
            // ROLLBACK is sent only on a live connection. Its result is discarded, so the original
            // exception is the one rethrown.
            if (!c.broken())
                PQclear(PQexec(c.handle(), "ROLLBACK"));
            throw;
        }
    });
    // Reached only after a successful follow; a failure has already thrown.
    changed();
    return followed;
}

// Taking and dropping the mutex first means a waiter that has just checked its predicate is
// already asleep. The notification therefore cannot fall between its check and its wait.
void PostgresFollower::changed()
{
    { std::lock_guard lock(m_mutex); }
    m_changed.notify_all();
}

bool PostgresFollower::waitUntil(const std::function<bool()>& done, double seconds)
{
    std::unique_lock lock(m_mutex);
    return m_changed.wait_for(lock, std::chrono::duration<double>(seconds), done);
}

void PostgresFollower::start()
{
    std::lock_guard lock(m_mutex); // the first requests may all start it
    // A running thread or a stop already asked for makes this a no-op, so start after stop never
    // restarts the thread.
    if (m_thread.joinable() || m_stopping)
        return;
    m_thread = std::thread([this] { run(); });
}

void PostgresFollower::stop()
{
    m_stopping = true;
    std::uint64_t one = 1;
    // eventfd takes eight bytes. The counter is never read back, so every later poll returns at
    // once and run leaves on m_stopping.
    [[maybe_unused]] auto n = ::write(m_wake, &one, sizeof one);
    if (m_thread.joinable())
        m_thread.join();
}

bool PostgresFollower::listen()
{
    try {
        m_listener = m_pool.connect();
        m_listener->exec("SET application_name = 'lingdu-service listener'");
        m_listener->exec("LISTEN lingdu_hotspot_changes");
    } catch (const StoreError&) {
        m_listener.reset();
        return false;
    }
    m_listening = true;
    changed();
    return true;
}

void PostgresFollower::catchUp(std::atomic<std::uint64_t>& counter)
{
    // Counts attempts: the counter rises even when the follow fails.
    counter.fetch_add(1);
    try {
        follow(HotspotCopy::Mode::Now);
    } catch (const StoreError&) {
        // The database cannot serve now: the next notification or poll tries again.
    }
}

void PostgresFollower::run()
{
    // The epoch, so the first pass tries to LISTEN at once.
    Clock::time_point nextListen{};
    Clock::time_point nextPoll = after(m_timing.pollSeconds);
    while (!m_stopping) {
        if (!m_listener && Clock::now() >= nextListen) {
            if (listen())
                catchUp(m_polls); // what changed while nobody listened
            else
                nextListen = after(m_timing.reconnectSeconds);
        }
        // poll ignores a descriptor of -1, so without a listener only the eventfd and the timeout
        // wake the loop.
        pollfd fds[2] = {{m_wake, POLLIN, 0}, {m_listener ? PQsocket(m_listener->handle()) : -1, POLLIN, 0}};
        // With a listener, the loop wakes every 60 s just to re-check. Without one, it wakes for
        // the next poll or the next LISTEN attempt, whichever comes first.
        Clock::time_point wakeAt = m_listener ? after(60) : std::min(nextPoll, nextListen);
        if (::poll(fds, 2, millisecondsUntil(wakeAt)) < 0 && errno != EINTR)
            break;
        if (m_stopping)
            break;
        if (m_listener && (fds[1].revents & (POLLIN | POLLHUP | POLLERR))) {
            bool notified = false;
            // Notifications queued so far are drained whether or not the connection survived, and
            // any number of them leads to one catch-up.
            const bool alive = PQconsumeInput(m_listener->handle()) == 1 && !m_listener->broken();
            while (PGnotify* notification = PQnotifies(m_listener->handle())) {
                notified = true;
                PQfreemem(notification);
            }
            if (!alive) {
                // Dropped: poll from now on, and listen again later.
                m_listener.reset();
                m_listening = false;
                changed();
                nextListen = after(m_timing.reconnectSeconds);
                // Polls at once, since changes made while the connection was failing may never
                // have been announced.
                nextPoll = Clock::now();
            } else if (notified) {
                catchUp(m_notifications);
            }
        }
        if (!m_listener && Clock::now() >= nextPoll) {
            nextPoll = after(m_timing.pollSeconds);
            try {
                // Follows only when the database holds a change newer than the copy's; a failed
                // query waits for the next poll.
                if (latest() > m_copy.followed())
                    catchUp(m_polls);
            } catch (const StoreError&) {
            }
        }
    }
    m_listener.reset();
    m_listening = false;
}

} // namespace server
