#pragma once
// The copy of a store's hotspots in memory that answers nearby requests, for every
// store, and the search over it. A query pre-filters a box, widening it until it holds
// enough candidates and narrowing it when it holds too many, so one request examines a
// bounded number of hotspots wherever it asks.
//
// The store follows its database into the copy through a Source: a few changes are read
// first and then applied under a short exclusive lock; a full load is built beside the
// current copy, which keeps answering meanwhile, and swapped in. Followers take turns;
// one that would wait for a full load while a copy is held answers from that copy
// instead, and a request that finds a full load needed leaves it to a thread of the
// copy's own, so no request stalls on a reload.
#include "server/HotspotMirror.h"
#include "server/HotspotStore.h"

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <thread>
#include <vector>

namespace server {

class HotspotCopy {
public:
    struct Change {
        std::int64_t id = 0;
        std::optional<Hotspot> hotspot; // nothing: removed
    };
    // What a store reads from its database, in one snapshot with the latest change.
    struct Source {
        // Calls `add` for every hotspot stored.
        std::function<void(const std::function<void(std::int64_t id, const Hotspot&)>& add)> loadAll;
        // The ids changed after `from`, up to `to`, each with what is stored under it now.
        std::function<std::vector<Change>(std::int64_t from, std::int64_t to)> changes;
        // Whether every change after `from` is still kept (none pruned).
        std::function<bool(std::int64_t from)> keptSince;
    };

    enum class Reloads {
        // A load beside a copy in use runs at the lowest priority, so that it takes the
        // cores only when requests leave them free.
        GiveWay,
        AtOnce,
    };
    explicit HotspotCopy(Reloads reloads = Reloads::GiveWay);
    ~HotspotCopy();

    // Nearest first by the geodesic distance, ties by mac, at most `limit`.
    std::vector<NearbyHit> nearby(double lat, double lng, double radius, std::size_t limit) const;

    enum class Mode {
        // For a request: never waits for another follower while a copy is held, and loads
        // whole only when there is no copy yet; otherwise applies the changes, however
        // many, unless some were pruned.
        Request,
        // Waits its turn; loads whole also when that is cheaper than the changes.
        Now,
    };
    enum class Followed {
        Done, // the copy holds every change up to `latest`
        Busy, // another follower is at work; the copy held answers meanwhile
        Deferred, // a full load is needed, which a request leaves to inBackground
    };
    // Brings the copy up to `latest`, the store's latest change as `source` sees it.
    Followed follow(std::int64_t latest, const Source& source, Mode mode);
    // Runs `job` (a follow that may reload) on the copy's own thread unless one runs.
    void inBackground(std::function<void()> job);
    // Waits for the background job; the owner calls it before what the job uses goes.
    void stopBackground();

    // The last change applied; -1 until loaded whole.
    std::int64_t followed() const { return m_followed.load(std::memory_order_acquire); }
    bool reloading() const { return m_reloading.load(std::memory_order_acquire); }
    std::size_t size() const;
    std::uint64_t reloads() const { return m_reloads.load(std::memory_order_relaxed); }
    CopyState state(std::int64_t latest) const;

    // Most hotspots one nearby request looks at in one box (or 8 per entry asked for, when
    // more), and most boxes it tries.
    static constexpr std::size_t kMaxExamined = 20000;
    static constexpr int kMaxSteps = 24;

private:
    struct Candidate {
        HotspotMirror::Entry entry;
        double distance;
        double lat, lng;
    };
    // Candidates within `radius` that may be among the `limit` nearest (all of them when
    // fewer are within it); false when the box held more than one request of `limit`
    // may examine. `kthSphere` is the `limit`-th nearest's distance on the sphere, NaN
    // when the box held no more than `limit`. The caller holds m_mutex.
    bool candidatesWithin(double lat, double lng, double radius, std::size_t limit, std::vector<Candidate>& out,
                          double& kthSphere) const;
    void reload(std::int64_t latest, const Source& source);

    mutable std::shared_mutex m_mutex; // readers share; applying changes and the swap are exclusive
    std::unique_ptr<HotspotMirror> m_mirror;
    const bool m_giveWay;
    std::mutex m_followMutex; // one follower at a time
    std::atomic<std::int64_t> m_followed{-1};
    std::atomic<bool> m_reloading{false};
    std::atomic<std::uint64_t> m_reloads{0};
    std::mutex m_backgroundMutex;
    std::thread m_background;
    std::atomic<bool> m_backgroundRunning{false};
};

} // namespace server
