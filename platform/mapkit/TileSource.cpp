/*
 * Runs the tile pipeline. want, on the main thread, turns wanted keys into shared Jobs, puts the
 * new ones at the front of Work's queue and starts detached threads up to the parallel limit. Each
 * thread pops jobs and calls fetch, which reads the disk cache, then the server with validators,
 * and posts the outcome to the main loop. There deliver caches the tile in memory, tells the
 * waiting clients, or records a failure so that the key is not asked for again for a while. Work
 * is held by shared_ptr, and the threads reach the TileSource only through a weak pointer, so a
 * destroyed source just stops getting deliveries.
 */
#include "platform/mapkit/TileSource.h"

#include "platform/foundation/Clock.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/Environment.h"
#include "platform/foundation/Http.h"
#include "platform/foundation/MainLoop.h"

#include <curl/curl.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>

namespace mapkit {

namespace {
// Failures remembered at most; beyond it the expired ones go, then all.
constexpr std::size_t kMaxFailures = 4096;
} // namespace

// The threads' view of the source. The mutex guards queue and running; the other fields are filled
// in by the constructor, and source is filled in later by shared() or want().
struct TileSource::Work {
    std::mutex mutex;
    std::deque<std::shared_ptr<Job>> queue; // next first
    unsigned running = 0;
    Options options;
    std::string tag;
    std::shared_ptr<platform::HttpTransport> http;
    std::shared_ptr<TileDiskCache> disk;
    std::shared_ptr<platform::MainLoop> loop;
    std::shared_ptr<platform::Clock> clock;
    std::weak_ptr<TileSource> source;
};

TileSource::TileSource(Options options)
    : m_options(std::move(options))
    , m_tag(TileDiskCache::sourceTag(m_options.urlTemplate))
    , m_http(platform::env().http)
    , m_loop(platform::env().mainLoop)
    , m_clock(platform::env().clock)
    , m_memory(m_options.memoryBytes)
    , m_disk(std::make_shared<TileDiskCache>(m_options.cacheDir, m_options.diskBytes))
    , m_work(std::make_shared<Work>())
{
    // The threads read these copies, never the TileSource's own members.
    m_work->options = m_options;
    m_work->tag = m_tag;
    m_work->http = m_http;
    m_work->disk = m_disk;
    m_work->loop = m_loop;
    m_work->clock = m_clock;
}

// Queued jobs are dropped and running ones flagged. A fetch already in progress then returns
// Cancelled, and its post finds the weak source expired.
TileSource::~TileSource()
{
    std::lock_guard lock(m_work->mutex);
    for (auto& job : m_work->queue)
        *job->cancel = true;
    m_work->queue.clear();
    for (auto& [key, job] : m_jobs)
        *job->cancel = true;
}

std::shared_ptr<TileSource> TileSource::shared()
{
    return platform::PerEnvironment<TileSource>::get([] {
        auto source = std::make_shared<TileSource>(optionsFromConfig());
        // A weak pointer, so that queued deliveries do not keep the source alive.
        source->m_work->source = source;
        return source;
    });
}

TileSource::Options TileSource::optionsFromConfig()
{
    const auto& e = platform::env();
    Options o;
    o.urlTemplate = e.config.tileURL;
    o.cacheDir =
        e.config.tileCacheDir.empty() ? TileDiskCache::defaultRoot() : std::filesystem::path(e.config.tileCacheDir);
    // {r} asks for the double-resolution tiles ("@2x") a dense screen draws sharp.
    const bool retina = o.urlTemplate.find("{r}") != std::string::npos && e.profile.scale >= 2;
    const int asked = e.config.tilePixels;
    // Example: a template containing {r}, scale 2 and tilePixels 0 gives 512, and every {r}
    // becomes "@2x". An explicit 256 gives 256, and {r} is removed. Without {r}, 512 is used only
    // when it is asked for.
    o.tilePixels = asked == 512 || (asked == 0 && retina) ? 512 : 256;
    // The search resumes at the same position; this is safe because the replacement never contains
    // "{r}".
    for (auto at = o.urlTemplate.find("{r}"); at != std::string::npos; at = o.urlTemplate.find("{r}", at))
        o.urlTemplate.replace(at, 3, o.tilePixels == 512 ? "@2x" : "");
    o.memoryBytes = e.config.tileMemoryBytes;
    o.diskBytes = e.config.tileDiskBytes;
    auto version = e.bundleInfo.find("CFBundleShortVersionString");
    o.userAgent = userAgent(version == e.bundleInfo.end() ? "0" : version->second, e.config.tileContact);
    return o;
}

std::string TileSource::userAgent(const std::string& version, const std::string& contact)
{
    // Example: version "1.2" with contact "CONTACT" gives "lingdu-wifi/1.2 (+CONTACT)"; with no
    // contact, just "lingdu-wifi/1.2".
    return "lingdu-wifi/" + version + (contact.empty() ? std::string() : " (+" + contact + ")");
}

bool TileSource::isStale(const TileImage& image) const { return image.expires() <= m_clock->wallNow(); }

// Cache-Control wins over Expires. no-store or no-cache makes the answer stale at once. max-age is
// capped at one year, so now = 1000 with "max-age=3600" gives 4600. A max-age not followed by a
// digit falls through to Expires. An Expires date in the past is clamped to now.
double TileSource::freshUntil(const platform::HttpResponse& response, double now, double defaultLifetime)
{
    if (auto control = response.header("Cache-Control")) {
        std::string c = *control;
        std::transform(c.begin(), c.end(), c.begin(), [](unsigned char ch) { return char(std::tolower(ch)); });
        if (c.find("no-store") != std::string::npos || c.find("no-cache") != std::string::npos)
            return now;
        if (auto at = c.find("max-age="); at != std::string::npos) {
            const char* digits = c.c_str() + at + 8;
            if (std::isdigit(static_cast<unsigned char>(*digits)))
                return now + std::min(std::strtod(digits, nullptr), 365 * 24 * 3600.0);
        }
    }
    if (auto expires = response.header("Expires")) {
        // An unreadable date (often "0" or "-1") means already expired.
        const time_t at = curl_getdate(expires->c_str(), nullptr);
        return at > 0 ? std::max(now, double(at)) : now;
    }
    return now + defaultLifetime;
}

std::shared_ptr<TileImage> TileSource::cached(const TileKey& key) { return m_memory.get(key); }

// Failure deadlines use the clock's now(), not wallNow(). A lapsed entry is erased on lookup.
bool TileSource::failedRecently(const TileKey& key)
{
    auto it = m_failures.find(key);
    if (it == m_failures.end())
        return false;
    if (it->second > m_clock->now())
        return true;
    m_failures.erase(it);
    return false;
}

void TileSource::want(const std::shared_ptr<TileClient>& client, const std::vector<TileKey>& keys)
{
    platform::assertMainThread("TileSource::want");
    if (!enabled() || !client)
        return;
    // Lets a TileSource built directly, rather than through shared(), still receive its
    // deliveries.
    if (m_work->source.expired())
        m_work->source = weak_from_this();
    auto& entry = m_clients[client.get()];
    entry.client = client;
    std::set<TileKey> wanted(keys.begin(), keys.end());
    // Keys the client no longer wants are released without cancelRunning, so only their
    // still-queued fetches are dropped.
    for (const auto& key : std::vector<TileKey>(entry.wanted.begin(), entry.wanted.end()))
        if (!wanted.count(key))
            release(client.get(), key, false);
    entry.wanted.clear();
    // Queued most wanted first: the first key goes in front last.
    std::vector<std::shared_ptr<Job>> fresh;
    for (const auto& key : keys) {
        if (!key.valid() || failedRecently(key))
            continue;
        // A stale tile in memory is fetched again; the client keeps drawing the old one until the
        // new one arrives.
        if (auto image = m_memory.get(key); image && !isStale(*image))
            continue;
        entry.wanted.insert(key);
        auto& job = m_jobs[key];
        // A key already queued or running only gains another waiter, so two clients never cause
        // two fetches, and its queue position is unchanged.
        if (!job) {
            job = std::make_shared<Job>();
            job->key = key;
            fresh.push_back(job);
        }
        job->waiters.insert(client.get());
    }
    if (!fresh.empty()) {
        std::lock_guard lock(m_work->mutex);
        // Pushing in reverse keeps the keys' order. New jobs A, B, C are pushed C, B, A, giving A,
        // B, C ahead of anything queued earlier.
        for (auto it = fresh.rbegin(); it != fresh.rend(); ++it)
            m_work->queue.push_front(*it);
    }
    // At most one thread is started per new job, up to parallel (at least 1). running is raised
    // under the lock before the thread exists, and the thread lowers it when it finds the queue
    // empty. Example: with parallel 4, running 3 and five new jobs, one thread starts.
    for (std::size_t i = 0; i < fresh.size(); ++i) {
        bool start = false;
        {
            std::lock_guard lock(m_work->mutex);
            if (m_work->running < std::max(1u, m_options.parallel)) {
                ++m_work->running;
                start = true;
            }
        }
        if (!start)
            break;
        platform::detachNewThread([work = m_work] { TileSource::work(work); });
    }
}

void TileSource::forget(const TileClient* client)
{
    auto it = m_clients.find(client);
    if (it == m_clients.end())
        return;
    for (const auto& key : it->second.wanted)
        release(client, key, true);
    m_clients.erase(it);
}

// Nothing happens until the last waiter leaves. A queued job is removed and erased. A running job
// is cancelled only when cancelRunning is set; otherwise it stays in m_jobs, so its tile still
// reaches the memory cache and a later want joins it.
void TileSource::release(const TileClient* client, const TileKey& key, bool cancelRunning)
{
    auto it = m_jobs.find(key);
    if (it == m_jobs.end())
        return;
    auto job = it->second;
    job->waiters.erase(client);
    if (!job->waiters.empty())
        return;
    bool queued = false;
    {
        std::lock_guard lock(m_work->mutex);
        auto q = std::find(m_work->queue.begin(), m_work->queue.end(), job);
        if (q != m_work->queue.end()) {
            m_work->queue.erase(q);
            queued = true;
        }
    }
    // A running fetch nobody waits for any more may still finish into the cache,
    // unless its client went away.
    if (queued || cancelRunning) {
        *job->cancel = true;
        m_jobs.erase(it);
    }
}

void TileSource::work(const std::shared_ptr<Work>& shared)
{
    for (;;) {
        std::shared_ptr<Job> job;
        {
            std::lock_guard lock(shared->mutex);
            // running is lowered under the same lock that saw the empty queue, so want never
            // counts a thread that is about to exit.
            if (shared->queue.empty()) {
                --shared->running;
                return;
            }
            job = shared->queue.front();
            shared->queue.pop_front();
        }
        std::shared_ptr<TileImage> image;
        // A job cancelled before it starts skips the network but is still posted, so deliver can
        // clear its m_jobs entry.
        Outcome outcome = *job->cancel ? Outcome::Cancelled : fetch(*shared, *job, image);
        shared->loop->post([source = shared->source, job, outcome, image] {
            if (auto s = source.lock())
                s->deliver(job, outcome, image);
        });
    }
}

// Runs on a fetch thread and touches only Work and the Job's atomic flag.
TileSource::Outcome TileSource::fetch(Work& shared, Job& job, std::shared_ptr<TileImage>& image)
{
    const double now = shared.clock->wallNow();
    // A tile in memory is not looked at again for a while, whatever the server said.
    auto inMemory = [&](double expires) { return std::max(expires, now + shared.options.memoryRecheck); };
    TileDiskCache::Freshness stored;
    // A fresh disk copy answers without the network. A stale one is kept as a fallback and as the
    // basis of a conditional request. An undecodable file is deleted.
    if (auto bytes = shared.disk->get(shared.tag, job.key, &stored)) {
        if ((image = TileImage::decode(*bytes))) {
            image->setExpires(inMemory(stored.expires));
            if (stored.expires > now)
                return Outcome::Tile;
        } else {
            shared.disk->remove(shared.tag, job.key);
        }
    }
    // Without a transport, a stale disk tile is still better than nothing.
    if (!shared.http)
        return image ? Outcome::Tile : Outcome::Failed;
    platform::HttpRequest request;
    request.url = tileURL(shared.options.urlTemplate, job.key);
    request.headers = {{"User-Agent", shared.options.userAgent}, {"Accept", "image/png"}};
    if (image && !stored.etag.empty())
        request.headers.push_back({"If-None-Match", stored.etag});
    if (image && !stored.lastModified.empty())
        request.headers.push_back({"If-Modified-Since", stored.lastModified});
    request.timeoutSeconds = shared.options.timeoutSeconds;
    request.maxResponseBytes = shared.options.maxBodyBytes;
    request.cancel = job.cancel;
    auto response = shared.http->send(request);
    if (*job.cancel)
        return Outcome::Cancelled;
    // 429 is treated like a server that did not answer: retried after failureSeconds, not
    // missSeconds.
    const bool unreachable = response.error || response.status == 0 || response.status >= 500 || response.status == 429;
    if (unreachable) {
        // The stale tile still beats the bare grid; it is asked for again after a while.
        if (image) {
            image->setExpires(now + shared.options.failureSeconds);
            return Outcome::Tile;
        }
        return Outcome::Failed;
    }
    TileDiskCache::Freshness fresh{freshUntil(response, now, shared.options.defaultLifetime),
                                   response.header("ETag").value_or(""), response.header("Last-Modified").value_or("")};
    // A 304 without a stored image falls through and ends as Missing.
    if (response.status == 304 && image) {
        // Unchanged: the validators the server did not repeat stay as they were.
        if (fresh.etag.empty())
            fresh.etag = stored.etag;
        if (fresh.lastModified.empty())
            fresh.lastModified = stored.lastModified;
        shared.disk->renew(shared.tag, job.key, fresh);
        image->setExpires(inMemory(fresh.expires));
        return Outcome::Tile;
    }
    // Every other status, and a body that does not decode, counts as Missing, and the disk is left
    // untouched.
    image.reset();
    if (response.status != 200)
        return Outcome::Missing;
    if (!(image = TileImage::decode(response.body)))
        return Outcome::Missing;
    image->setExpires(inMemory(fresh.expires));
    shared.disk->put(shared.tag, job.key, response.body, fresh);
    return Outcome::Tile;
}

void TileSource::deliver(const std::shared_ptr<Job>& job, Outcome outcome, std::shared_ptr<TileImage> image)
{
    auto it = m_jobs.find(job->key);
    // After a release, a newer Job for the same key may have replaced this one; only the matching
    // entry is erased.
    if (it != m_jobs.end() && it->second == job)
        m_jobs.erase(it);
    if (outcome == Outcome::Cancelled)
        return;
    if (outcome != Outcome::Tile) {
        // The map is bounded by first dropping lapsed entries and, if it is still full, dropping
        // all of them.
        if (m_failures.size() >= kMaxFailures)
            std::erase_if(m_failures, [now = m_clock->now()](const auto& f) { return f.second <= now; });
        if (m_failures.size() >= kMaxFailures)
            m_failures.clear();
        m_failures[job->key] =
            m_clock->now() + (outcome == Outcome::Missing ? m_options.missSeconds : m_options.failureSeconds);
        return;
    }
    m_memory.put(job->key, std::move(image));
    // The waiters are copied because a tileArrived handler may call want or forget, which change
    // job->waiters.
    const auto waiters = job->waiters;
    for (const auto* waiter : waiters) {
        auto c = m_clients.find(waiter);
        if (c == m_clients.end())
            continue;
        if (auto client = c->second.client.lock())
            client->tileArrived(job->key);
    }
}

} // namespace mapkit
