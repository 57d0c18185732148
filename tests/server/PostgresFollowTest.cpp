// The copy in memory of a PostgreSQL store following what other instances and an
// operator change: woken by notifications, and by polling once the notification
// connection is killed.
#include "server/PostgresStore.h"
#include "tests/server/PostgresCluster.h"

#include <gtest/gtest.h>

using namespace server;

namespace {

// The ssid is derived from the mac, so entries differ only by mac and pwd. pwd defaults to "pw".
Hotspot at(const std::string& mac, double lat, double lng, const std::string& pwd = "pw")
{
    Hotspot h;
    h.mac = mac;
    h.ssid = "ssid-" + mac;
    h.pwd = pwd;
    h.lat = lat;
    h.lng = lng;
    return h;
}

// Lists mac/pwd pairs found within radius 1000 of (10, 20), at most 10 of them, so a changed
// password shows as a changed string such as 02:00:00:00:00:01/new.
std::vector<std::string> macsNear(PostgresStore& store)
{
    std::vector<std::string> macs;
    for (const auto& hit : store.nearby(10.0, 20.0, 1000, 10))
        macs.push_back(hit.hotspot.mac + "/" + hit.hotspot.pwd);
    return macs;
}

class PostgresFollow : public testing::Test {
protected:
    void SetUp() override
    {
        LINGDU_POSTGRES_OR_SKIP(shared);
        cluster = shared;
        url = cluster->freshDatabase();
        // The database name is the last path segment of the URL, as freshDatabase builds it.
        database = url.substr(url.rfind('/') + 1);
    }

    // Waits (bounded) until `store`'s copy holds every change made so far.
    bool caughtUp(PostgresStore& store)
    {
        // latest is read before waiting, so success means every change committed before this call
        // has been followed. waitUntil gives up after its limit of 20.
        const std::int64_t latest = store.follower().latest();
        return store.follower().waitUntil([&] { return store.follower().followed() >= latest; }, 20);
    }

    testing_support::PostgresCluster* cluster = nullptr;
    std::string url;
    std::string database;
};

} // namespace

TEST_F(PostgresFollow, OthersChangesArriveByNotification)
{
    PostgresStore store(url, 2);
    store.put({at("02:00:00:00:00:01", 10.0, 20.0), at("02:00:00:00:00:02", 10.0005, 20.0)});
    store.warm();
    // The copy must be listening before the other instance writes. Otherwise the change could
    // arrive by polling alone and the notification count would not move.
    ASSERT_TRUE(store.follower().waitUntil([&] { return store.follower().listening(); }, 20));
    ASSERT_EQ(macsNear(store).size(), 2u);

    PostgresStore other(url, 2);
    const auto notified = store.follower().notifications();
    other.put({at("02:00:00:00:00:01", 10.0001, 20.0, "new"), at("02:00:00:00:00:03", 10.0002, 20.0)});
    // A delete made with plain SQL, outside any store, must reach the copy too.
    ASSERT_TRUE(cluster->sql(database, "DELETE FROM hotspots WHERE mac = '02:00:00:00:00:02'"));
    ASSERT_TRUE(caughtUp(store));
    EXPECT_GT(store.follower().notifications(), notified);
    EXPECT_EQ(macsNear(store), (std::vector<std::string>{"02:00:00:00:00:01/new", "02:00:00:00:00:03/pw"}));
    EXPECT_EQ(store.copyState().lagChanges, 0);

    // A truncation names no rows: the copy is loaded afresh.
    const auto reloads = store.copyState().reloads;
    ASSERT_TRUE(cluster->sql(database, "TRUNCATE hotspots"));
    ASSERT_TRUE(caughtUp(store));
    EXPECT_TRUE(macsNear(store).empty());
    EXPECT_EQ(store.copyState().reloads, reloads + 1);
}

TEST_F(PostgresFollow, OthersChangesArriveByPollingOnceTheNotificationConnectionIsKilled)
{
    PostgresStore store(url, 2);
    // Polling often and never listening again, so only the poll can bring the change.
    store.follower().setTiming({0.05, 3600});
    store.put({at("02:00:00:00:00:01", 10.0, 20.0)});
    store.warm();
    ASSERT_TRUE(store.follower().waitUntil([&] { return store.follower().listening(); }, 20));
    // Ends only the listener's session, found by its application name and limited to this test's
    // database, so listeners in other databases keep running.
    ASSERT_TRUE(cluster->sql(database, "SELECT pg_terminate_backend(pid) FROM pg_stat_activity"
                                       " WHERE application_name = 'lingdu-service listener'"
                                       " AND datname = current_database()"));
    // The counters are read only after the follower has seen the lost connection, so anything
    // counted afterwards happened while it was polling.
    ASSERT_TRUE(store.follower().waitUntil([&] { return !store.follower().listening(); }, 20));

    const auto notified = store.follower().notifications();
    const auto polled = store.follower().polls();
    PostgresStore other(url, 2);
    other.put({at("02:00:00:00:00:02", 10.0001, 20.0)});
    ASSERT_TRUE(caughtUp(store));
    // More polls and no new notifications show that the change came by polling.
    EXPECT_GT(store.follower().polls(), polled);
    EXPECT_EQ(store.follower().notifications(), notified);
    EXPECT_EQ(macsNear(store), (std::vector<std::string>{"02:00:00:00:00:01/pw", "02:00:00:00:00:02/pw"}));
}
