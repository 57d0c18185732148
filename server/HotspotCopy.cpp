#include "server/HotspotCopy.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <exception>
#include <limits>

#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>
#include <time.h>
#include <unistd.h>

namespace server {

namespace {

constexpr double kMinMetresPerDegreeLat = 110574.0; // at the equator, the shortest
constexpr double kMetresPerDegreeLngEquator = 111319.49;
constexpr double kMargin = 1.002;
// Square metres per hotspot assumed before a search has measured any: a box of 250 m
// for 50 entries.
constexpr double kStartAreaPerHotspot = M_PI * 250.0 * 250.0 / 65.0;
constexpr double kMaxAreaPerHotspot = 1e10;

struct LngRange {
    double min;
    double max;
};

constexpr std::size_t kRowsPerCheck = 1024;
constexpr double kSliceSeconds = 0.002;

double threadCpuSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

// Runs `work` on a thread of its own at the lowest priority and waits for it: a full
// load takes a core for seconds, and requests answered meanwhile must not queue behind
// it. The caller keeps its priority for what holds the lock.
void atLowPriority(const std::function<void()>& work)
{
    std::exception_ptr failed;
    std::thread worker([&] {
        // Idle class: a waking request thread takes the core at once, and the scheduler
        // counts a core running only this as free when it places one.
        sched_param none{};
        if (pthread_setschedparam(pthread_self(), SCHED_IDLE, &none) != 0)
            setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), 19);
        try {
            work();
        } catch (...) {
            failed = std::current_exception();
        }
    });
    worker.join();
    if (failed)
        std::rethrow_exception(failed);
}

} // namespace

HotspotCopy::HotspotCopy(Reloads reloads)
    : m_mirror(std::make_unique<HotspotMirror>())
    , m_giveWay(reloads == Reloads::GiveWay)
{
}

HotspotCopy::~HotspotCopy() { stopBackground(); }

void HotspotCopy::inBackground(std::function<void()> job)
{
    std::lock_guard lock(m_backgroundMutex);
    if (m_backgroundRunning.exchange(true))
        return;
    if (m_background.joinable())
        m_background.join(); // finished: it cleared the flag last
    m_background = std::thread([this, job = std::move(job)] {
        try {
            job();
        } catch (const std::exception&) {
            // The next request that finds the copy behind tries again.
        }
        m_backgroundRunning.store(false);
    });
}

void HotspotCopy::stopBackground()
{
    std::lock_guard lock(m_backgroundMutex);
    if (m_background.joinable())
        m_background.join();
}

std::size_t HotspotCopy::size() const
{
    std::shared_lock lock(m_mutex);
    return m_mirror->size();
}

CopyState HotspotCopy::state(std::int64_t latest) const
{
    CopyState s;
    s.held = true;
    s.size = size();
    s.lagChanges = std::max<std::int64_t>(0, latest - std::max<std::int64_t>(followed(), 0));
    s.reloads = reloads();
    return s;
}

HotspotCopy::Followed HotspotCopy::follow(std::int64_t latest, const Source& source, Mode mode)
{
    std::unique_lock turn(m_followMutex, std::try_to_lock);
    if (!turn.owns_lock()) {
        if (mode == Mode::Request && followed() >= 0)
            return Followed::Busy;
        turn.lock();
    }
    const std::int64_t from = followed();
    if (from >= latest)
        return Followed::Done; // another follower caught up meanwhile
    const bool cheaperWhole = mode == Mode::Now && latest - from > std::int64_t(size());
    if (from < 0 || cheaperWhole || !source.keptSince(from)) {
        if (mode == Mode::Request && from >= 0)
            return Followed::Deferred;
        reload(latest, source);
        return Followed::Done;
    }
    // Read outside the exclusive lock: requests keep answering while the rows come.
    std::vector<Change> changes = source.changes(from, latest);
    std::unique_lock lock(m_mutex);
    for (const Change& change : changes) {
        // A row written behind the service's back may hold an impossible position.
        if (change.hotspot && HotspotStore::validPosition(change.hotspot->lat, change.hotspot->lng))
            m_mirror->put(change.id, *change.hotspot);
        else
            m_mirror->remove(change.id);
    }
    m_followed.store(latest, std::memory_order_release);
    return Followed::Done;
}

void HotspotCopy::reload(std::int64_t latest, const Source& source)
{
    m_reloading.store(true, std::memory_order_release);
    struct Done {
        std::atomic<bool>& flag;
        ~Done() { flag.store(false, std::memory_order_release); }
    } done{m_reloading};
    // Beside the copy in use, which answers until the swap; a load that fails leaves it be.
    auto fresh = std::make_unique<HotspotMirror>();
    // The first load has nobody to give way to.
    const bool giveWay = m_giveWay && m_followed.load(std::memory_order_acquire) >= 0;
    const auto run = [giveWay](const std::function<void()>& work) { giveWay ? atLowPriority(work) : work(); };
    run([&] {
        double sliceStart = threadCpuSeconds();
        std::size_t rows = 0;
        source.loadAll([&](std::int64_t id, const Hotspot& h) {
            if (HotspotStore::validPosition(h.lat, h.lng))
                fresh->put(id, h);
            // The idle class leaves requests the cores, not the caches and memory bandwidth
            // they share with the load: it also rests for half of each few milliseconds it works.
            if (giveWay && ++rows % kRowsPerCheck == 0) {
                const double worked = threadCpuSeconds() - sliceStart;
                if (worked >= kSliceSeconds) {
                    std::this_thread::sleep_for(std::chrono::duration<double>(worked / 2));
                    sliceStart = threadCpuSeconds();
                }
            }
        });
    });
    {
        std::unique_lock lock(m_mutex);
        m_mirror.swap(fresh);
        m_followed.store(latest, std::memory_order_release);
    }
    m_reloads.fetch_add(1, std::memory_order_relaxed);
    // `fresh` now holds the old copy: freed outside the lock, as it was built.
    run([&] { fresh.reset(); });
}

bool HotspotCopy::candidatesWithin(double lat, double lng, double radius, std::size_t limit,
                                   std::vector<Candidate>& out, double& kthSphere) const
{
    kthSphere = std::numeric_limits<double>::quiet_NaN();
    double dLat = radius / kMinMetresPerDegreeLat * kMargin + 1e-6;
    double minLat = lat - dLat;
    double maxLat = lat + dLat;
    std::vector<LngRange> ranges;
    if (minLat <= -90.0 || maxLat >= 90.0) {
        ranges.push_back({-180.0, 180.0});
    } else {
        double widest = std::max(std::fabs(minLat), std::fabs(maxLat));
        double perDegree = kMetresPerDegreeLngEquator * std::cos(widest * M_PI / 180.0);
        double dLng = radius / perDegree * kMargin + 1e-6;
        if (dLng >= 180.0) {
            ranges.push_back({-180.0, 180.0});
        } else if (lng - dLng < -180.0) {
            ranges.push_back({-180.0, lng + dLng});
            ranges.push_back({lng - dLng + 360.0, 180.0});
        } else if (lng + dLng > 180.0) {
            ranges.push_back({lng - dLng, 180.0});
            ranges.push_back({-180.0, lng + dLng - 360.0});
        } else {
            ranges.push_back({lng - dLng, lng + dLng});
        }
    }
    const std::size_t most = std::max(kMaxExamined, limit * 8); // an operator's --max-count may ask more
    const double cutoff = radius / (1.0 - HotspotStore::kSphereError);
    thread_local std::vector<Candidate> near; // distance on the sphere
    near.clear();
    std::size_t left = most;
    for (const auto& range : ranges) {
        bool complete = m_mirror->forEachInBox(minLat, std::min(maxLat, 90.0), range.min, range.max, left,
                                               [&](HotspotMirror::Entry entry, double pLat, double pLng) {
                                                   double d = HotspotStore::sphereDistance(lat, lng, pLat, pLng);
                                                   if (d <= cutoff)
                                                       near.push_back({entry, d, pLat, pLng});
                                                   --left;
                                               });
        if (!complete)
            return false;
    }
    // The geodesic distance is needed only for those that the sphere's error band leaves
    // in reach of the `limit` nearest.
    constexpr double kError = HotspotStore::kSphereError;
    double reach = std::numeric_limits<double>::infinity();
    if (near.size() > limit) {
        auto kth = near.begin() + static_cast<std::ptrdiff_t>(limit - 1);
        std::nth_element(near.begin(), kth, near.end(),
                         [](const Candidate& a, const Candidate& b) { return a.distance < b.distance; });
        constexpr double kSlack = 0.01; // metres, for rounding in either formula
        reach = (kth->distance * (1.0 + kError) + kSlack) / (1.0 - kError) + kSlack;
        kthSphere = kth->distance;
    }
    for (const auto& n : near) {
        if (n.distance > reach)
            continue;
        double d = HotspotStore::geodesicDistance(lat, lng, n.lat, n.lng);
        if (d <= radius)
            out.push_back({n.entry, d, n.lat, n.lng});
    }
    return true;
}

std::vector<NearbyHit> HotspotCopy::nearby(double lat, double lng, double radius, std::size_t limit) const
{
    std::vector<NearbyHit> hits;
    if (limit == 0 || !HotspotStore::validPosition(lat, lng) || !(radius > 0.0))
        return hits;
    std::shared_lock lock(m_mutex);
    // Widen a box from a small radius until it holds `limit` hotspots within its own
    // radius (those are then surely the nearest) or covers the whole search radius;
    // a box with too many hotspots is narrowed again, between the last radius that held
    // too few and the one that held too many. The first box is sized for `limit` at
    // the density this thread last met, so that it holds few more than needed.
    thread_local double t_areaPerHotspot = kStartAreaPerHotspot;
    double searched =
        std::clamp(std::sqrt(1.3 * double(limit) * t_areaPerHotspot / M_PI), std::min(radius, 10.0), radius);
    double tooFew = 0.0;
    double tooMany = std::numeric_limits<double>::infinity();
    std::vector<Candidate> within, best;
    for (int step = 0; step < kMaxSteps; ++step) {
        within.clear();
        double kthSphere = 0.0;
        if (!candidatesWithin(lat, lng, searched, limit, within, kthSphere)) {
            tooMany = searched;
            searched = tooFew > 0.0 ? std::sqrt(tooFew * tooMany) : tooMany / 8.0;
            continue;
        }
        best.swap(within);
        if (best.size() >= limit || searched >= radius) {
            if (limit >= 8 && kthSphere > 0.0)
                t_areaPerHotspot = std::clamp(M_PI * kthSphere * kthSphere / double(limit), 1.0, kMaxAreaPerHotspot);
            break;
        }
        tooFew = searched;
        double factor = std::sqrt(double(limit) / double(std::max<std::size_t>(best.size(), 1))) * 1.3;
        double next = std::min(radius, searched * std::clamp(factor, 1.5, 8.0));
        searched = next < tooMany ? next : std::sqrt(searched * tooMany);
    }
    // Every candidate as far as the `limit`-th, so that ties there are broken by mac.
    std::sort(best.begin(), best.end(), [](const Candidate& a, const Candidate& b) { return a.distance < b.distance; });
    std::size_t keep = best.size();
    if (keep > limit) {
        keep = limit;
        while (keep < best.size() && best[keep].distance == best[limit - 1].distance)
            ++keep;
    }
    hits.reserve(keep);
    for (std::size_t i = 0; i < keep; ++i)
        hits.push_back({m_mirror->hotspot(best[i].entry), best[i].distance});
    lock.unlock();
    std::sort(hits.begin(), hits.end(), HotspotStore::nearerFirst);
    if (hits.size() > limit)
        hits.resize(limit);
    return hits;
}

} // namespace server
