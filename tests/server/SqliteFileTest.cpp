// The SQLite store's files under a long-running service: the write-ahead log emptied
// while readers keep coming, and older files migrated.
#include "server/Database.h"
#include "server/SqliteStore.h"
#include "tests/support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <sqlite3.h>

#include <filesystem>

using namespace server;

namespace {

sqlite3* openRaw(const std::string& path)
{
    sqlite3* db = nullptr;
    EXPECT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
    sqlite3_busy_timeout(db, 5000);
    return db;
}

void run(sqlite3* db, const char* sql) { ASSERT_EQ(sqlite3_exec(db, sql, nullptr, nullptr, nullptr), SQLITE_OK) << sql; }

std::uintmax_t logBytes(const std::string& path)
{
    std::error_code ignored;
    auto size = std::filesystem::file_size(path + "-wal", ignored);
    return ignored ? 0 : size;
}

// Two readers taking turns, so that one is always inside a snapshot older than the last
// commit, as request threads overlap under load: no commit can start the log afresh.
class OverlappingReaders {
public:
    OverlappingReaders(const std::string& path, std::string query)
        : m_db{openRaw(path), openRaw(path)}
        , m_query(std::move(query))
    {
        begin(0);
    }
    ~OverlappingReaders()
    {
        stop();
        for (auto* db : m_db)
            sqlite3_close(db);
    }
    // The other reader takes a snapshot, then this one lets go of its older one.
    void turn()
    {
        begin(1 - m_current);
        run(m_db[1 - m_current], "COMMIT");
    }
    void stop()
    {
        if (m_current >= 0)
            run(m_db[m_current], "COMMIT");
        m_current = -1;
    }

private:
    void begin(int which)
    {
        run(m_db[which], "BEGIN");
        run(m_db[which], m_query.c_str());
        m_current = which;
    }
    sqlite3* m_db[2];
    std::string m_query;
    int m_current = -1;
};

} // namespace

TEST(SqliteFile, ACheckpointEmptiesALogThatOverlappingReadersKeptGrowing)
{
    testing_support::TempDir dir;
    const std::string path = (dir.path() / "keys.db").string();
    SqliteStore store(path, 2);
    constexpr int kWrites = 600;
    {
        OverlappingReaders readers(path, "SELECT count(*) FROM sign_keys");
        for (int i = 0; i < kWrites; ++i) {
            store.putKey("device" + std::to_string(i), "key", 1000.0 + i);
            readers.turn();
        }
        // Beyond the 1000 pages after which a commit would start the log afresh, had it
        // been free to.
        EXPECT_GT(logBytes(path), 1000u * 4096) << "the readers did not hold the log";
        EXPECT_FALSE(store.checkpoint()) << "a reader of an older snapshot is still there";
        readers.stop();
        EXPECT_TRUE(store.checkpoint());
        EXPECT_EQ(logBytes(path), 0u);
    }
    EXPECT_EQ(store.keyCount(), kWrites);
    store.putKey("after", "key", 5000.0);
    EXPECT_EQ(store.findKey("after")->key, "key");
    EXPECT_LT(logBytes(path), 64u * 1024);
}

// A commit that leaves the log large tells whoever watches, on the committing thread.
TEST(SqliteFile, ALargeLogIsReportedByTheCommitThatLeftIt)
{
    testing_support::TempDir dir;
    const std::string path = (dir.path() / "plain.db").string();
    Database db(path, 1);
    db.transaction([](Connection& c) { Database::exec(c.handle(), "CREATE TABLE t(v BLOB)"); });
    int reports = 0;
    db.watchLog(40, [&] { ++reports; });
    int commits = 0;
    while (reports == 0 && commits < 100) {
        db.transaction([](Connection& c) { Database::exec(c.handle(), "INSERT INTO t VALUES(zeroblob(8000))"); });
        ++commits;
    }
    EXPECT_EQ(reports, 1);
    // Three pages a commit: the one that reached 40 reported, none before it.
    EXPECT_GE(commits, 10);
    EXPECT_LE(commits, 20);
}

// A file made before each message's size was kept: opening it counts the messages
// already there, whole, against the total.
TEST(SqliteFile, FeedbackFromAnOlderFileCountsWhole)
{
    testing_support::TempDir dir;
    const std::string path = (dir.path() / "older.db").string();
    FeedbackLimits limits;
    limits.totalBytes = 75; // two records of 33 bytes, not three
    const Feedback padded{"x", "12345678", "12345678", "12345678"};
    {
        SqliteStore store(path, 1);
        ASSERT_EQ(store.addFeedback(padded, "10.0.0.1", 1.0, limits), FeedbackVerdict::Stored);
        ASSERT_EQ(store.addFeedback(padded, "10.0.0.2", 2.0, limits), FeedbackVerdict::Stored);
    }
    sqlite3* db = openRaw(path);
    run(db, "DROP INDEX feedback_by_size; ALTER TABLE feedback DROP COLUMN bytes; PRAGMA user_version = 3");
    sqlite3_close(db);
    SqliteStore store(path, 1);
    EXPECT_EQ(store.addFeedback(padded, "10.0.0.3", 3.0, limits), FeedbackVerdict::StoreFull);
    EXPECT_EQ(store.feedbackCount(), 2);
}

// A file made before users shared hotspots: opening it keeps its hotspots answered, and
// shares over them work.
TEST(SqliteFile, AFileFromBeforeSharesKeepsItsHotspotsAndTakesShares)
{
    testing_support::TempDir dir;
    const std::string path = (dir.path() / "older.db").string();
    Hotspot imported;
    imported.mac = "00:1d:0f:00:00:01";
    imported.ssid = "Imported";
    imported.pwd = "imported-pw";
    imported.lat = 31.2304;
    imported.lng = 121.4737;
    {
        SqliteStore store(path, 1);
        ASSERT_EQ(store.put({imported}), 1u);
    }
    sqlite3* db = openRaw(path);
    run(db, "DROP TABLE shares; DROP TABLE hotspot_passwords; DROP TABLE password_reports; DROP TABLE banned_devices;"
            "ALTER TABLE hotspots DROP COLUMN withheld; ALTER TABLE hotspots DROP COLUMN sharetimes;"
            "ALTER TABLE hotspots DROP COLUMN shareable; PRAGMA user_version = 4");
    sqlite3_close(db);

    SqliteStore store(path, 1);
    auto near = store.nearby(31.2304, 121.4737, 100, 5);
    ASSERT_EQ(near.size(), 1u);
    EXPECT_EQ(near[0].hotspot.pwd, "imported-pw");
    Share share{"00:1d:0f:00:00:01", "Imported", "shared-pw", "wpa", 31.0, 121.0, std::string(32, 'a'), 100.0};
    ShareOutcome outcome = store.addShare(share, ShareLimits{});
    EXPECT_EQ(outcome.verdict, ShareVerdict::Stored);
    EXPECT_EQ(outcome.sharetimes, 1);
    EXPECT_EQ(store.passwordsFor({"00:1d:0f:00:00:01"}).at("00:1d:0f:00:00:01"), "shared-pw");
    near = store.nearby(31.2304, 121.4737, 100, 5);
    ASSERT_EQ(near.size(), 1u);
    EXPECT_EQ(near[0].hotspot.pwd, "shared-pw") << "the hotspot stays where it was";
}
