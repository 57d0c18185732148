#pragma once
// Synthetic hotspots around a point, for demonstrations and load tests: common
// carrier and router names, Chinese place names (some hotspots have none), passwords.
// The same seed gives the same hotspots, so seeding twice replaces rather than adds.
// Hotspots come in map order (cell by cell, macs counting up), so that any number of
// them is stored at about the same rate: each batch touches few pages of each index.
#include "server/Hotspot.h"
#include "server/HotspotStore.h"

#include <cstdint>
#include <functional>
#include <vector>

namespace server {

struct SeedPlan {
    std::size_t count = 400;
    double lat = 31.2304;
    double lng = 121.4737;
    double radius = 3000.0; // metres
    double nearShare = 0.1; // this share lies within 30-300 m of the point
    std::uint64_t seed = 1;
};

struct SeedControl {
    // Asked between batches; true ends the seeding there (stored batches stay).
    std::function<bool()> stopRequested;
    // After each batch: hotspots stored so far.
    std::function<void(std::size_t stored)> progress;
    // Hotspots stored in one transaction; ten batches are generated and sorted at a time.
    std::size_t batch = 10000;
};

struct SeedOutcome {
    std::size_t stored = 0;
    bool stopped = false;
};

class HotspotSeeder {
public:
    static std::vector<Hotspot> generate(const SeedPlan& plan, std::size_t first, std::size_t count);
    // The shared networks of the demo radio (resources/scenarios/demo.json), by BSSID, so
    // a demonstration of the scan-and-connect screen finds some of what it hears shared.
    static std::vector<Hotspot> demoRadio(const SeedPlan& plan);
    // Generates and stores in batches; answers how many were stored.
    static std::size_t seed(HotspotStore& store, const SeedPlan& plan);
    static SeedOutcome seed(HotspotStore& store, const SeedPlan& plan, const SeedControl& control);
};

} // namespace server
