// The copy in memory while it is loaded whole again: requests keep answering from the
// old copy until the new one is swapped in, never an empty answer and never one that
// mixes the two.
#include "server/HotspotCopy.h"

#include <gtest/gtest.h>

#include <chrono>
#include <set>
#include <thread>

using namespace server;

namespace {

constexpr double kLat = 31.2304, kLng = 121.4737;
constexpr int kCount = 300;

Hotspot version(int i, int v)
{
    Hotspot h;
    char mac[32];
    std::snprintf(mac, sizeof mac, "02:00:00:00:%02x:%02x", (i >> 8) & 0xff, i & 0xff);
    h.mac = mac;
    h.ssid = "ssid" + std::to_string(i);
    h.pwd = "v" + std::to_string(v);
    h.lat = kLat + 0.0001 * (i % 20);
    h.lng = kLng + 0.0001 * (i / 20);
    return h;
}

HotspotCopy::Source
wholeSource(const std::function<void(const std::function<void(std::int64_t, const Hotspot&)>&)>& load)
{
    HotspotCopy::Source source;
    source.loadAll = load;
    source.keptSince = [](std::int64_t) { return false; }; // as if pruned: only a full load will do
    source.changes = [](std::int64_t, std::int64_t) { return std::vector<HotspotCopy::Change>(); };
    return source;
}

// The one version every entry of an answer has; 0 for an empty or mixed answer.
int versionOf(const std::vector<NearbyHit>& hits)
{
    std::set<std::string> passwords;
    for (const auto& hit : hits)
        passwords.insert(hit.hotspot.pwd);
    if (hits.size() != std::size_t(kCount) || passwords.size() != 1)
        return 0;
    return std::stoi(passwords.begin()->substr(1));
}

} // namespace

TEST(HotspotCopy, AReloadSwapsInWhileRequestsAnswerFromTheOldCopy)
{
    // Readers that never pause would leave a load that gives way no core at all.
    HotspotCopy copy(HotspotCopy::Reloads::AtOnce);
    ASSERT_EQ(copy.follow(1, wholeSource([](const auto& add) {
                              for (int i = 0; i < kCount; ++i)
                                  add(i, version(i, 1));
                          }),
                          HotspotCopy::Mode::Now),
              HotspotCopy::Followed::Done);

    std::atomic<bool> loading{false}, stop{false};
    std::atomic<int> answeredWhileLoading{0}, bad{0};
    std::atomic<int> lastSeen[2] = {0, 0};
    auto ask = [&](int reader) {
        while (!stop) {
            int v = versionOf(copy.nearby(kLat, kLng, 5000, 500));
            if (v == 0 || v < lastSeen[reader])
                ++bad; // empty, mixed, or back to the old copy after the new one
            lastSeen[reader] = v;
            if (loading && v == 1)
                ++answeredWhileLoading;
        }
    };
    std::thread first(ask, 0), second(ask, 1);

    HotspotCopy::Followed duringLoad = HotspotCopy::Followed::Done;
    const auto ahead = wholeSource([](const auto&) { ADD_FAILURE() << "a request loaded the copy whole"; });
    auto slowLoad = wholeSource([&](const auto& add) {
        loading = true;
        for (int i = 0; i < kCount / 2; ++i)
            add(i, version(i, 2));
        // Half-way, the readers go on answering from the old copy, and a request that
        // finds the store ahead does not wait for this load.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (answeredWhileLoading < 50 && std::chrono::steady_clock::now() < deadline)
            std::this_thread::yield();
        std::thread request([&] { duringLoad = copy.follow(3, ahead, HotspotCopy::Mode::Request); });
        request.join();
        for (int i = kCount / 2; i < kCount; ++i)
            add(i, version(i, 2));
    });
    ASSERT_EQ(copy.follow(2, slowLoad, HotspotCopy::Mode::Now), HotspotCopy::Followed::Done);
    loading = false;
    // Both readers answer from the new copy from here on.
    const int seenBefore = answeredWhileLoading;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while ((lastSeen[0] != 2 || lastSeen[1] != 2) && std::chrono::steady_clock::now() < deadline)
        std::this_thread::yield();
    stop = true;
    first.join();
    second.join();

    EXPECT_GE(seenBefore, 50);
    EXPECT_EQ(lastSeen[0], 2);
    EXPECT_EQ(lastSeen[1], 2);
    EXPECT_EQ(duringLoad, HotspotCopy::Followed::Busy);
    EXPECT_EQ(bad, 0);
    EXPECT_EQ(copy.followed(), 2);
    EXPECT_EQ(copy.reloads(), 2u);
    EXPECT_EQ(versionOf(copy.nearby(kLat, kLng, 5000, 500)), 2);
}

// A request that finds the changes it needs pruned leaves the full load to the copy's
// own thread and answers from what it holds; changes still kept it applies itself.
TEST(HotspotCopy, ARequestAppliesChangesButLeavesAFullLoadToTheBackground)
{
    HotspotCopy copy;
    auto source = wholeSource([](const auto& add) {
        for (int i = 0; i < kCount; ++i)
            add(i, version(i, 1));
    });
    copy.follow(1, source, HotspotCopy::Mode::Now);
    EXPECT_EQ(copy.follow(2, source, HotspotCopy::Mode::Request), HotspotCopy::Followed::Deferred);
    EXPECT_EQ(copy.followed(), 1);

    HotspotCopy::Source changes = source;
    changes.keptSince = [](std::int64_t) { return true; };
    changes.changes = [](std::int64_t from, std::int64_t to) {
        EXPECT_EQ(from, 1);
        EXPECT_EQ(to, 2);
        Hotspot moved = version(7, 1);
        moved.lat = -33.0; // out of reach now
        return std::vector<HotspotCopy::Change>{{7, moved}, {8, std::nullopt}, {9000, version(9000, 1)}};
    };
    EXPECT_EQ(copy.follow(2, changes, HotspotCopy::Mode::Request), HotspotCopy::Followed::Done);
    EXPECT_EQ(copy.size(), std::size_t(kCount));
    auto hits = copy.nearby(kLat, kLng, 5000, 500);
    EXPECT_EQ(hits.size(), std::size_t(kCount - 1));
    EXPECT_EQ(copy.reloads(), 1u);
}
