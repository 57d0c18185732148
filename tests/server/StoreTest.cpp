// The behaviour every store shares, run against the embedded SQLite store and against
// PostgreSQL with PostGIS on the same data.
#include "server/HotspotSeeder.h"
#include "server/PostgresStore.h"
#include "server/SignKeyStore.h"
#include "server/SqliteStore.h"
#include "tests/server/PostgresCluster.h"
#include "tests/support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <sqlite3.h>

#include <algorithm>
#include <cmath>
#include <set>
#include <thread>

using namespace server;

namespace {

enum class Kind { Sqlite, Postgres };

std::string kindName(const testing::TestParamInfo<Kind>& info)
{
    return info.param == Kind::Sqlite ? "Sqlite" : "Postgres";
}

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

std::string mac(int i)
{
    char text[32];
    std::snprintf(text, sizeof text, "02:00:00:%02x:%02x:%02x", (i >> 16) & 0xff, (i >> 8) & 0xff, i & 0xff);
    return text;
}

// Seeded hotspots, and groups that tie: several at one position, and pairs mirrored
// across the query point, so that only the tie order tells the stores apart.
std::vector<Hotspot> sharedData()
{
    SeedPlan plan;
    plan.count = 3000;
    plan.radius = 4000;
    plan.seed = 7;
    auto all = HotspotSeeder::generate(plan, 0, plan.count);
    for (int i = 0; i < 6; ++i)
        all.push_back(at(mac(0x100 + (5 - i)), 31.2310, 121.4737));
    for (int i = 0; i < 4; ++i) {
        all.push_back(at(mac(0x200 + i), 31.2304 + 0.001 * (i + 1), 121.4737));
        all.push_back(at(mac(0x300 + i), 31.2304 - 0.001 * (i + 1), 121.4737));
        all.push_back(at(mac(0x400 + i), 31.2304, 121.4737 + 0.001 * (i + 1)));
        all.push_back(at(mac(0x500 + i), 31.2304, 121.4737 - 0.001 * (i + 1)));
    }
    return all;
}

struct Query {
    double lat, lng, radius;
    std::size_t limit;
};

// The store's answer against every hotspot measured: the same ones, in the same order.
void expectExhaustiveAnswer(Store& store, const std::vector<Hotspot>& all, const Query& q)
{
    std::vector<std::pair<double, std::string>> expected;
    for (const auto& h : all) {
        double d = HotspotStore::geodesicDistance(q.lat, q.lng, h.lat, h.lng);
        if (d <= q.radius)
            expected.emplace_back(d, Hotspot::normaliseMac(h.mac));
    }
    std::sort(expected.begin(), expected.end());
    if (expected.size() > q.limit)
        expected.resize(q.limit);
    auto hits = store.nearby(q.lat, q.lng, q.radius, q.limit);
    ASSERT_EQ(hits.size(), expected.size()) << q.lat << "," << q.lng << " r=" << q.radius;
    for (std::size_t i = 0; i < hits.size(); ++i) {
        EXPECT_NEAR(hits[i].distance, expected[i].first, 1e-6) << i;
        EXPECT_EQ(hits[i].hotspot.mac, expected[i].second) << i << " r=" << q.radius;
    }
}

class StoreTest : public testing::TestWithParam<Kind> {
protected:
    void SetUp() override
    {
        if (GetParam() == Kind::Postgres) {
            LINGDU_POSTGRES_OR_SKIP(shared);
            cluster = shared;
        }
        location = freshLocation();
        store = Store::open(location, 3);
    }

    // Another database, not yet opened as a store.
    std::string freshLocation()
    {
        if (cluster)
            return cluster->freshDatabase();
        return (dir.path() / ("store" + std::to_string(++files) + ".db")).string();
    }

    // Runs SQL on a database behind the store's back, as an operator's tool would.
    bool runSql(const std::string& where, const std::string& sql)
    {
        if (cluster)
            return cluster->sql(where.substr(where.rfind('/') + 1), sql);
        sqlite3* db = nullptr;
        bool ok = sqlite3_open(where.c_str(), &db) == SQLITE_OK &&
            sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK;
        sqlite3_close(db);
        return ok;
    }

    testing_support::PostgresCluster* cluster = nullptr;
    testing_support::TempDir dir;
    int files = 0;
    std::string location;
    std::unique_ptr<Store> store;
};

} // namespace

TEST_P(StoreTest, NearbyMatchesAnExhaustiveSearchTiesByMac)
{
    auto all = sharedData();
    std::size_t stored = 0;
    for (std::size_t i = 0; i < all.size(); i += 1000)
        stored += store->put(std::vector<Hotspot>(all.begin() + i, all.begin() + std::min(all.size(), i + 1000)));
    ASSERT_EQ(stored, all.size());
    ASSERT_EQ(store->count(), std::int64_t(all.size()));

    for (auto q : {Query{31.2304, 121.4737, 500, 50}, Query{31.2304, 121.4737, 5000, 50},
                   Query{31.2304, 121.4737, 3000, 7}, Query{31.25, 121.49, 1500, 200}, Query{31.2304, 121.4737, 20, 50},
                   Query{31.2304, 121.4737, 150, 3}, Query{31.2310, 121.4737, 1, 4},
                   Query{31.2304, 121.4737, 100000, 200}, Query{32.0, 122.0, 100000, 200}, Query{0.0, 0.0, 100000, 5}})
        expectExhaustiveAnswer(*store, all, q);
}

// Near the antimeridian a single-precision coordinate is 1.7 m coarse: hotspots a few
// decimetres apart share their index entry's corners, and only exact positions order them.
TEST_P(StoreTest, HotspotsCloserThanTheIndexsPrecision)
{
    std::vector<Hotspot> all;
    for (int i = 0; i < 15; ++i)
        for (int j = 0; j < 15; ++j)
            all.push_back(at(mac(0x600 + i * 15 + j), 0.5 + (i - 7) * 1.9e-6, 179.9 + (j - 7) * 2.3e-6));
    ASSERT_EQ(store->put(all), all.size());
    for (auto q : {Query{0.5, 179.9, 1.0, 3}, Query{0.5, 179.9, 3.0, 5}, Query{0.500003, 179.900011, 2.0, 4},
                   Query{0.49999, 179.89998, 4.0, 2}, Query{0.5, 179.9, 0.5, 10}})
        expectExhaustiveAnswer(*store, all, q);
}

TEST_P(StoreTest, AcrossTheAntimeridianAndNearThePole)
{
    store->put({at("00:00:00:00:00:01", 10.0, 179.9995), at("00:00:00:00:00:02", 10.0, -179.9995),
                at("00:00:00:00:00:03", 89.9999, 0.0), at("00:00:00:00:00:04", 89.9999, 180.0)});
    auto east = store->nearby(10.0, 179.9999, 1000, 10);
    ASSERT_EQ(east.size(), 2u);
    EXPECT_EQ(east[0].hotspot.mac, "00:00:00:00:00:01");
    EXPECT_EQ(store->nearby(90.0, 0.0, 100, 10).size(), 2u);
}

TEST_P(StoreTest, PutReplacesByMacAndKeepsEveryField)
{
    Hotspot full = at("0:1D:0F:AA:BB:1", 31.0, 121.0, "old");
    full.alt = "a\"b\\c,{}";
    full.ishot = "1";
    full.qid = "42";
    full.displayName = "人民广场 \"东\"";
    EXPECT_EQ(store->put({full, at("bad mac", 31.0, 121.0), at("00:1d:0f:aa:bb:02", 91.0, 0.0)}), 1u);
    auto hits = store->nearby(31.0, 121.0, 10, 5);
    ASSERT_EQ(hits.size(), 1u);
    EXPECT_EQ(hits[0].hotspot.alt, full.alt);
    EXPECT_EQ(hits[0].hotspot.displayName, full.displayName);
    EXPECT_EQ(hits[0].hotspot.ishot, "1");
    EXPECT_EQ(hits[0].hotspot.qid, "42");
    // Twice in one batch: the later one wins, as one at a time would.
    EXPECT_EQ(store->put({at("00:1d:0f:aa:bb:01", 31.1, 121.1, "newer"), at("00:1d:0f:aa:bb:01", 31.1, 121.1, "new")}),
              1u);
    EXPECT_EQ(store->count(), 1);
    auto found = store->passwordsFor({"00:1D:0F:AA:BB:01", "0:1d:f:aa:bb:1", "00:1d:0f:aa:bb:09", "nonsense"});
    EXPECT_EQ(found, (std::map<std::string, std::string>{{"00:1D:0F:AA:BB:01", "new"}, {"0:1d:f:aa:bb:1", "new"}}));
    EXPECT_TRUE(store->nearby(31.0, 121.0, 10, 5).empty());
    store->setMeta("demo_seeded", "1");
    EXPECT_EQ(store->meta("demo_seeded"), "1");
    EXPECT_FALSE(store->meta("other"));
}

TEST_P(StoreTest, KeysOutliveTheStoreObjectAndExpireByTheValidatorsClock)
{
    const std::string m2 = "0123456789abcdef0123456789abcdef";
    double issuerClock = 1000.0;
    std::string key = SignKeyStore(*store, {600, 60, 100}, [&] { return issuerClock; }).issue(m2);
    store.reset();
    store = Store::open(location, 2); // a restart, or another instance

    // The validator's clock runs 50 s behind the issuer's, within the skew allowed.
    double validatorClock = issuerClock - 50;
    SignKeyStore validator(*store, {600, 60, 100}, [&] { return validatorClock; });
    EXPECT_EQ(validator.current(m2), key);
    validatorClock = issuerClock + 539; // 589 s old at most, should this clock run 50 s behind
    EXPECT_EQ(validator.current(m2), key);
    validatorClock = issuerClock + 540;
    EXPECT_FALSE(validator.current(m2)) << "no key is accepted that may be past its lifetime";

    EXPECT_EQ(validator.sweep(), 0u);
    validatorClock = issuerClock + 601;
    EXPECT_EQ(validator.sweep(), 1u);
    EXPECT_EQ(validator.size(), 0u);
}

TEST_P(StoreTest, KeysAreCappedOldestFirst)
{
    double now = 1000.0;
    SignKeyStore keys(*store, {3600, 60, 4}, [&] { return now; });
    std::vector<std::string> m2s;
    for (int i = 0; i < 10; ++i) {
        m2s.push_back(std::string(31, 'a') + char('0' + i));
        keys.issue(m2s.back());
        now += 1;
        EXPECT_LE(keys.size(), 4u);
    }
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(keys.current(m2s[i]).has_value(), i >= 6) << i;
    // A device that asks again gets a new key in place of its old one, not a second one.
    std::string again = keys.issue(m2s[9]);
    EXPECT_EQ(keys.current(m2s[9]), again);
    EXPECT_EQ(keys.size(), 4u);
}

TEST_P(StoreTest, FeedbackIsLimitedPerClientAndInTotal)
{
    FeedbackLimits limits;
    limits.perClient = 2;
    limits.clientWindowSeconds = 100;
    limits.totalMessages = 4;
    limits.totalBytes = 1000;
    Feedback message{"好用", "1", "3", "user_reply"};
    double t = 5000;
    EXPECT_EQ(store->addFeedback(message, "10.0.0.1", t, limits), FeedbackVerdict::Stored);
    EXPECT_EQ(store->addFeedback(message, "10.0.0.1", t + 1, limits), FeedbackVerdict::Stored);
    EXPECT_EQ(store->addFeedback(message, "10.0.0.1", t + 2, limits), FeedbackVerdict::ClientLimit);
    EXPECT_EQ(store->addFeedback(message, "10.0.0.1", t + 101, limits), FeedbackVerdict::Stored) << "window passed";
    Feedback large{std::string(995, 'x'), "1", "3", "user_reply"};
    EXPECT_EQ(store->addFeedback(large, "10.0.0.2", t, limits), FeedbackVerdict::StoreFull) << "bytes";
    EXPECT_EQ(store->addFeedback(message, "10.0.0.3", t, limits), FeedbackVerdict::Stored);
    EXPECT_EQ(store->addFeedback(message, "10.0.0.4", t, limits), FeedbackVerdict::StoreFull) << "messages";
    EXPECT_EQ(store->feedbackCount(), 4);
    auto all = store->allFeedback();
    ASSERT_EQ(all.size(), 4u);
    EXPECT_EQ(all[0].content, "好用");
    EXPECT_EQ(all[0].type, "user_reply");
}

// Every entry has its own bound, and the total counts every entry and the address: a
// message with a short text cannot fill the store through the other three.
TEST_P(StoreTest, FeedbackBoundsEachEntryAndCountsWholeRecords)
{
    FeedbackLimits limits;
    limits.perClient = 100;
    limits.maxContentBytes = 12;
    limits.maxEntryBytes = 8;
    const std::string longest(8, 'e'), over(9, 'e');
    struct Case {
        const char* what;
        Feedback message;
        FeedbackVerdict verdict;
    };
    const Case cases[] = {
        {"text at its bound", {"反馈反馈", "1", "3", "t"}, FeedbackVerdict::Stored},
        {"text a byte over", {"反馈反馈x", "1", "3", "t"}, FeedbackVerdict::TooLarge},
        {"gender at its bound", {"x", longest, "3", "t"}, FeedbackVerdict::Stored},
        {"gender over", {"x", over, "3", "t"}, FeedbackVerdict::TooLarge},
        {"age group over", {"x", "1", over, "t"}, FeedbackVerdict::TooLarge},
        {"type over", {"x", "1", "3", over}, FeedbackVerdict::TooLarge},
        {"every entry at its bound", {"反馈反馈", longest, longest, longest}, FeedbackVerdict::Stored},
    };
    double t = 1000;
    int stored = 0;
    for (const auto& c : cases) {
        EXPECT_EQ(store->addFeedback(c.message, "10.0.0.1", t++, limits), c.verdict) << c.what;
        stored += c.verdict == FeedbackVerdict::Stored;
    }
    EXPECT_EQ(store->feedbackCount(), stored);

    // 1 + 3 × 8 bytes of entries and 8 of address: two such records fit in 75 bytes, a
    // third does not, though their texts alone would fit many times over.
    auto whole = Store::open(freshLocation(), 2);
    limits.totalBytes = 75;
    Feedback padded{"x", longest, longest, longest};
    EXPECT_EQ(whole->addFeedback(padded, "10.0.0.2", t, limits), FeedbackVerdict::Stored);
    EXPECT_EQ(whole->addFeedback(padded, "10.0.0.3", t, limits), FeedbackVerdict::Stored);
    EXPECT_EQ(whole->addFeedback(padded, "10.0.0.4", t, limits), FeedbackVerdict::StoreFull);
    EXPECT_EQ(whole->addFeedback({"x", "1", "3", "t"}, "1", t, limits), FeedbackVerdict::Stored) << "5 bytes left";
    EXPECT_EQ(whole->feedbackCount(), 3);
}

TEST_P(StoreTest, OpeningAgainKeepsDataAndSchema)
{
    store->put({at("00:00:00:00:00:01", 10.0, 20.0)});
    store.reset();
    store = Store::open(location, 2);
    EXPECT_EQ(store->count(), 1);
    EXPECT_TRUE(store->health().ok);
}

// A table in the way of the schema's last step: the migration fails after making the
// others, and leaves none of them; once the way is clear, the next start migrates whole.
TEST_P(StoreTest, AMigrationFailingHalfWayLeavesNothingBehind)
{
    const std::string where = freshLocation();
    ASSERT_TRUE(runSql(where, "CREATE TABLE sign_keys(planted integer)"));
    EXPECT_THROW(Store::open(where, 2), StoreError);
    EXPECT_FALSE(runSql(where, "SELECT count(*) FROM hotspots")) << "the tables made before the failure stayed";
    ASSERT_TRUE(runSql(where, "DROP TABLE sign_keys"));
    auto migrated = Store::open(where, 2);
    EXPECT_EQ(migrated->put({at("00:00:00:00:00:01", 10.0, 20.0)}), 1u);
    migrated->putKey("m2", "key", 5.0);
    EXPECT_EQ(migrated->findKey("m2")->key, "key");
    EXPECT_EQ(migrated->nearby(10.0, 20.0, 10, 5).size(), 1u);
}

// Two instances importing overlapping files at once: every hotspot stored once, with
// its position and its row in agreement.
TEST_P(StoreTest, TwoInstancesPuttingAtOnceLoseAndDuplicateNothing)
{
    auto other = Store::open(location, 2);
    SeedPlan plan;
    plan.count = 4000;
    plan.radius = 1500;
    plan.seed = 5;
    const auto all = HotspotSeeder::generate(plan, 0, plan.count);
    auto putRange = [&](Store& target, std::size_t from, std::size_t to) {
        for (std::size_t i = from; i < to; i += 250)
            target.put(std::vector<Hotspot>(all.begin() + static_cast<std::ptrdiff_t>(i),
                                            all.begin() + static_cast<std::ptrdiff_t>(std::min(to, i + 250))));
    };
    std::thread first([&] { putRange(*store, 0, 3000); });
    std::thread second([&] { putRange(*other, 1000, 4000); });
    first.join();
    second.join();
    EXPECT_EQ(store->count(), 4000);
    auto hits = other->nearby(plan.lat, plan.lng, 10000, 5000);
    ASSERT_EQ(hits.size(), all.size());
    std::set<std::string> macs;
    for (const auto& hit : hits)
        macs.insert(hit.hotspot.mac);
    EXPECT_EQ(macs.size(), all.size());
    const auto& sample = all[2000]; // put by both
    auto nearest = store->nearby(sample.lat, sample.lng, 1, 1);
    ASSERT_EQ(nearest.size(), 1u);
    EXPECT_EQ(nearest[0].hotspot.mac, Hotspot::normaliseMac(sample.mac));
}

// Another instance's writes, and an operator's delete, reach an instance that has
// already answered from what it had.
TEST_P(StoreTest, NearbySeesWhatOthersChanged)
{
    store->put({at(mac(1), 10.0, 20.0), at(mac(2), 10.0005, 20.0)});
    ASSERT_EQ(store->nearby(10.0, 20.0, 1000, 10).size(), 2u);
    auto other = Store::open(location, 2);
    other->put({at(mac(1), 10.0001, 20.0, "new"), at(mac(3), 10.0002, 20.0)});
    ASSERT_TRUE(runSql(location, "DELETE FROM hotspots WHERE mac = '" + mac(2) + "'"));
    // SQLite's next query looks for changes; PostgreSQL's copy learns of them by notification.
    if (auto* postgres = dynamic_cast<PostgresStore*>(store.get())) {
        const std::int64_t latest = postgres->follower().latest();
        ASSERT_TRUE(postgres->follower().waitUntil([&] { return postgres->follower().followed() >= latest; }, 20));
    }
    auto hits = store->nearby(10.0, 20.0, 1000, 10);
    ASSERT_EQ(hits.size(), 2u);
    EXPECT_EQ(hits[0].hotspot.mac, mac(1));
    EXPECT_EQ(hits[0].hotspot.pwd, "new");
    EXPECT_EQ(hits[0].hotspot.lat, 10.0001);
    EXPECT_EQ(hits[1].hotspot.mac, mac(3));
}

INSTANTIATE_TEST_SUITE_P(BothStores, StoreTest, testing::Values(Kind::Sqlite, Kind::Postgres), kindName);

TEST(PostgresStore, UnreachableDatabaseFailsClearlyAtStart)
{
    try {
        PostgresStore store(testing_support::PostgresCluster::unreachableUrl(), 2);
        FAIL() << "opened a store where nothing listens";
    } catch (const StoreUnavailable& e) {
        EXPECT_NE(std::string(e.what()).find("cannot connect to PostgreSQL at lingdu@127.0.0.1:"), std::string::npos)
            << e.what();
    }
}

TEST(SqliteStore, AFarRequestExaminesABoundedNumberOfRows)
{
    // Dense data, and a wide request from far away: each box it tries is cut off at
    // kMaxExamined rows, and the answer is still the exact nearest.
    testing_support::TempDir dir;
    SqliteStore store((dir.path() / "dense.db").string(), 2);
    SeedPlan plan;
    plan.count = SqliteStore::kMaxExamined * 3 / 2;
    plan.radius = 2000;
    plan.seed = 3;
    auto all = HotspotSeeder::generate(plan, 0, plan.count);
    store.put(all);
    const double lat = plan.lat + 0.5, lng = plan.lng; // about 55 km north
    auto hits = store.nearby(lat, lng, 100000, 200);
    ASSERT_EQ(hits.size(), 200u);
    std::vector<double> expected;
    for (const auto& h : all)
        expected.push_back(HotspotStore::geodesicDistance(lat, lng, h.lat, h.lng));
    std::sort(expected.begin(), expected.end());
    for (std::size_t i = 0; i < hits.size(); ++i)
        EXPECT_NEAR(hits[i].distance, expected[i], 1e-6) << i;
}

// An instance further behind than the changes kept for it (pruned while it slept)
// reads everything afresh rather than miss what was pruned.
TEST(SqliteStore, AnInstanceBehindThePrunedChangesLoadsAfresh)
{
    testing_support::TempDir dir;
    const std::string path = (dir.path() / "store.db").string();
    SqliteStore first(path, 2);
    std::vector<Hotspot> elsewhere; // enough that catching up would look cheaper than loading
    for (int i = 0; i < 10; ++i)
        elsewhere.push_back(at(mac(100 + i), -10.0, 20.0 + i * 0.01));
    first.put(elsewhere);
    first.put({at(mac(1), 10.0, 20.0)});
    ASSERT_EQ(first.nearby(10.0, 20.0, 1000, 10).size(), 1u);
    SqliteStore second(path, 2);
    second.put({at(mac(2), 10.0001, 20.0)});
    second.put({at(mac(3), 10.0002, 20.0)});
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(db, "DELETE FROM hotspot_changes WHERE seq < (SELECT max(seq) FROM hotspot_changes)",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    sqlite3_close(db);
    // The request answers at once from the copy held; the copy is loaded afresh beside it.
    EXPECT_FALSE(first.nearby(10.0, 20.0, 1000, 10).empty());
    first.warm();
    EXPECT_EQ(first.nearby(10.0, 20.0, 1000, 10).size(), 3u);
    EXPECT_GE(first.copyState().reloads, 2u);
}
