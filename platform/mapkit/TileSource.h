#pragma once
// Where the maps of one environment get their tiles: an XYZ tile server named by a URL
// template, a bounded memory cache of decoded tiles, a bounded disk cache of their
// files, and a few fetch threads.
//
// Maps (clients) say on the main thread which tiles they want now; tiles nobody wants
// any more are dropped from the queue before they are fetched, and the fetches of a
// client that has gone are cancelled unless another client waits for them. A fetch
// looks on disk first, then asks the server (identifying User-Agent, time-out, capped
// body), decodes off the main thread and hands the tile over on the main loop, where
// it is cached and the clients still waiting are told. Tiles the server does not have
// or sends broken are not asked for again for a while, nor are tiles of a server that
// did not answer, so an unreachable server costs a few requests, not one per frame.
//
// Freshness follows what tile servers ask: a tile is kept for the time its answer's
// Cache-Control max-age or Expires gives (seven days when the answer says nothing), then
// asked for again with If-None-Match / If-Modified-Since; a 304 keeps the stored tile for
// another while, a new tile replaces it, and while the server cannot be reached the
// stale one is still shown. A tile in memory is checked again at most once a minute.
#include "platform/mapkit/TileDiskCache.h"
#include "platform/mapkit/TileImage.h"
#include "platform/mapkit/TileKey.h"
#include "platform/mapkit/TileMemoryCache.h"

#include <atomic>
#include <cstddef>
#include <deque>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

namespace platform {
struct HttpResponse;
class HttpTransport;
class MainLoop;
class Clock;
} // namespace platform

namespace mapkit {

class TileClient {
public:
    virtual ~TileClient() = default;
    // On the main thread: a tile this client asked for is now in the memory cache.
    virtual void tileArrived(const TileKey& key) = 0;
};

class TileSource : public std::enable_shared_from_this<TileSource> {
public:
    struct Options {
        std::string urlTemplate; // empty: no tiles at all
        std::string userAgent;
        std::filesystem::path cacheDir;
        std::size_t memoryBytes = 48 * 1024 * 1024;
        std::size_t diskBytes = 128 * 1024 * 1024;
        unsigned parallel = 4; // fetches at once
        double timeoutSeconds = 10;
        std::size_t maxBodyBytes = 1024 * 1024;
        double missSeconds = 300; // not asked again after a 4xx or a broken picture
        double failureSeconds = 30; // nor after no answer, a time-out or a 5xx
        int tilePixels = 256; // across each tile of the template (256 or 512)
        double defaultLifetime = 7 * 24 * 3600.0; // when the server gives none
        double memoryRecheck = 60; // least time before a tile in memory is checked again
    };

    explicit TileSource(Options options);
    ~TileSource();
    // The current environment's, made from its configuration on first use.
    static std::shared_ptr<TileSource> shared();
    static Options optionsFromConfig();
    // "lingdu-wifi/VERSION (+CONTACT)".
    static std::string userAgent(const std::string& version, const std::string& contact);
    // Until when (seconds since the epoch) an answer received at `now` is fresh: its
    // Cache-Control (no-store, no-cache, max-age) or Expires, else `defaultLifetime`.
    static double freshUntil(const platform::HttpResponse& response, double now, double defaultLifetime);
    // Whether a tile shown from memory should be asked for again (by the wall clock:
    // freshness outlives the run).
    bool isStale(const TileImage& image) const;

    bool enabled() const { return !m_options.urlTemplate.empty(); }
    const Options& options() const { return m_options; }

    // The decoded tile if it is in memory (and now the most recently used).
    std::shared_ptr<TileImage> cached(const TileKey& key);
    // The tiles `client` wants now, most wanted first; replaces what it wanted before.
    void want(const std::shared_ptr<TileClient>& client, const std::vector<TileKey>& keys);
    // The client has gone: its queued fetches are dropped, its running ones cancelled.
    void forget(const TileClient* client);
    bool failedRecently(const TileKey& key);

    // Fetches queued or running, for tests and benchmarks.
    std::size_t pending() const { return m_jobs.size(); }
    TileMemoryCache& memory() { return m_memory; }
    TileDiskCache& disk() { return *m_disk; }

private:
    enum class Outcome { Tile, Missing, Failed, Cancelled };
    struct Job {
        TileKey key;
        std::shared_ptr<std::atomic<bool>> cancel = std::make_shared<std::atomic<bool>>(false);
        std::set<const TileClient*> waiters; // main thread only
    };
    struct Work; // what the fetch threads share

    void enqueue(const std::shared_ptr<Job>& job);
    void release(const TileClient* client, const TileKey& key, bool cancelRunning);
    void deliver(const std::shared_ptr<Job>& job, Outcome outcome, std::shared_ptr<TileImage> image);
    static void work(const std::shared_ptr<Work>& shared);
    static Outcome fetch(Work& shared, Job& job, std::shared_ptr<TileImage>& image);

    Options m_options;
    std::string m_tag;
    std::shared_ptr<platform::HttpTransport> m_http;
    std::shared_ptr<platform::MainLoop> m_loop;
    std::shared_ptr<platform::Clock> m_clock;
    TileMemoryCache m_memory;
    std::shared_ptr<TileDiskCache> m_disk;
    std::shared_ptr<Work> m_work;
    std::map<TileKey, std::shared_ptr<Job>> m_jobs;
    struct Client {
        std::weak_ptr<TileClient> client;
        std::set<TileKey> wanted;
    };
    std::map<const TileClient*, Client> m_clients;
    std::map<TileKey, double> m_failures; // until when not to ask again
};

} // namespace mapkit
