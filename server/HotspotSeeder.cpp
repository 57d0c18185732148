/*
 * Generates reproducible synthetic hotspots around a plan's centre and stores them. generate
 * builds hotspot i from a Stream seeded only by plan.seed and i, so any index range can be
 * generated on its own and gives the same hotspots each time. The first ceil(count × nearShare)
 * indices lie 30 to 300 m away. The rest fill a disc in equal-area sectors, ordered so that
 * consecutive indices fall close together. seed generates runs, sorts each by position, and stores
 * them in batches, and demoRadio returns a fixed handful of hotspots offset in metres from the
 * plan point.
 */
#include "server/HotspotSeeder.h"

#include <GeographicLib/Geodesic.hpp>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <numbers>
#include <string>

namespace server {

namespace {

// splitmix64: a fast, well-mixed stream from a counter.
std::uint64_t mix(std::uint64_t x)
{
    x += 0x9e3779b97f4a7c15ULL;
    x = (x ^ (x >> 30)) * 0xbf58476d1ce4e5b9ULL;
    x = (x ^ (x >> 27)) * 0x94d049bb133111ebULL;
    return x ^ (x >> 31);
}

class Stream {
public:
    explicit Stream(std::uint64_t seed)
        : m_state(seed)
    {
    }
    std::uint64_t next() { return mix(m_state++); }
    // Takes the top 53 bits, giving a value in [0, 1).
    double unit() { return double(next() >> 11) / double(1ULL << 53); }
    // Uses a plain modulo. n must not be 0.
    std::size_t below(std::size_t n) { return static_cast<std::size_t>(next() % n); }
    template <typename T, std::size_t N> const T& pick(const std::array<T, N>& items) { return items[below(N)]; }

private:
    std::uint64_t m_state;
};

const std::array<const char*, 8> kCarriers = {"CMCC",     "CMCC-WEB",      "ChinaUnicom", "ChinaNet",
                                              "CMCC-EDU", "ChinaNet-Free", "i-Shanghai",  "CMCC-FREE"};
const std::array<const char*, 10> kRouters = {"TP-LINK_", "MERCURY_", "Tenda_", "FAST_",     "Xiaomi_",
                                              "HUAWEI-",  "360WiFi-", "H3C_",   "ChinaNet-", "D-Link_"};
const std::array<const char*, 10> kShops = {"Starbucks", "KFC",    "McDonalds", "星巴克",   "全家FamilyMart",
                                            "罗森",      "麦当劳", "肯德基",    "瑞幸咖啡", "喜茶"};
const std::array<const char*, 24> kPlaces = {
    "人民广场", "南京东路步行街", "来福士广场", "上海博物馆", "上海大剧院", "大世界",   "新世界城",   "外滩",
    "豫园",     "城隍庙",         "静安寺",     "淮海中路",   "新天地",     "南京西路", "上海图书馆", "西藏中路",
    "黄陂北路", "福州路书城",     "九江路",     "汉口路",     "世纪广场",   "第一百货", "来福士",     "延安东路"};
const std::array<const char*, 10> kVenues = {"咖啡馆", "餐厅", "酒店",   "书店",     "便利店",
                                             "地铁站", "商场", "茶餐厅", "快捷酒店", "面馆"};
const std::array<std::array<unsigned, 3>, 6> kOuis = {{{0x00, 0x1d, 0x0f},
                                                       {0x14, 0xcf, 0x92},
                                                       {0x28, 0x6c, 0x07},
                                                       {0x8c, 0xa6, 0xdf},
                                                       {0xc8, 0x3a, 0x35},
                                                       {0xf4, 0x83, 0xcd}}};

std::string hex4(std::uint64_t v)
{
    char buffer[8];
    std::snprintf(buffer, sizeof buffer, "%04X", static_cast<unsigned>(v & 0xffff));
    return buffer;
}

std::string password(Stream& s)
{
    static const char alphabet[] = "abcdefghijkmnpqrstuvwxyz23456789";
    // Two of the six outcomes give fixed passwords. The rest give 8 to 12 characters from the
    // alphabet, whose size excludes the terminating null.
    switch (s.below(6)) {
    case 0:
        return "88888888";
    case 1:
        return "12345678";
    default:
        break;
    }
    std::string pwd;
    std::size_t length = 8 + s.below(5);
    for (std::size_t i = 0; i < length; ++i)
        pwd.push_back(alphabet[s.below(sizeof alphabet - 1)]);
    return pwd;
}

// The target number of far hotspots in each sector.
constexpr double kPerCell = 20000;

} // namespace

std::vector<Hotspot> HotspotSeeder::generate(const SeedPlan& plan, std::size_t first, std::size_t count)
{
    const auto& geodesic = GeographicLib::Geodesic::WGS84();
    // For example, a count of 1000 with a nearShare of 0.1 gives 100 near hotspots.
    std::size_t nearCount = static_cast<std::size_t>(std::ceil(double(plan.count) * plan.nearShare));
    // The rest of the disc in cells of about kPerCell hotspots each. Stored in this order,
    // each batch touches a small part of the position and mac indexes, not all of them.
    const std::size_t farCount = plan.count > nearCount ? plan.count - nearCount : 1;
    // farCount is 1 when nothing is far, which keeps the division in cell below defined. For
    // example, 1,000,000 far hotspots give ceil(√50) = 8 rings and 64 sectors.
    const auto rings = static_cast<std::uint64_t>(std::max(1.0, std::ceil(std::sqrt(double(farCount) / kPerCell))));
    const std::uint64_t cells = rings * rings;
    std::vector<Hotspot> out;
    out.reserve(count);
    // Stops at plan.count, so the last run may be short.
    for (std::size_t i = first; i < first + count && i < plan.count; ++i) {
        Stream s(mix(plan.seed) ^ (i * 0x100000001b3ULL));
        Hotspot h;
        // The first three bytes are drawn at random, so only the last three follow the index.
        const auto& oui = kOuis[s.below(kOuis.size())];
        // Consecutive indices get neighbouring macs (the low byte shuffled by an odd
        // multiplier within each run of 256), and no two indices share one.
        const std::uint64_t serial = (i + plan.seed * 7919) & 0xffffff;
        // Keeps the upper 16 bits of the serial and maps the low byte through an odd multiplier
        // mod 256, which is a one-to-one shuffle.
        std::uint64_t low = (serial & 0xffff00) | ((serial * 0x9d) & 0xff);
        char mac[18];
        std::snprintf(mac, sizeof mac, "%02x:%02x:%02x:%02x:%02x:%02x", oui[0], oui[1], oui[2], unsigned(low >> 16),
                      unsigned((low >> 8) & 0xff), unsigned(low & 0xff));
        h.mac = mac;
        std::string place = s.pick(kPlaces);
        // Outcomes 0, 1 and 2 each come up one time in five, and the router form two times in
        // five.
        switch (s.below(5)) {
        case 0:
            h.ssid = s.pick(kCarriers);
            break;
        case 1:
            h.ssid = std::string(s.pick(kShops)) + (s.below(2) ? "" : "-Free");
            break;
        case 2:
            h.ssid = place + s.pick(kVenues);
            break;
        default:
            h.ssid = std::string(s.pick(kRouters)) + hex4(s.next());
            break;
        }
        h.pwd = password(s);
        double distance, bearing;
        if (i < nearCount) {
            distance = 30.0 + s.unit() * 270.0;
            bearing = s.unit() * 360.0 - 180.0;
        } else {
            // Ring k of K (equal widths) holds 2k+1 sectors of equal area; the hotspots fill
            // them one after another, so neighbours in the order are neighbours on the map.
            const std::uint64_t cell = std::uint64_t(i - nearCount) * cells / farCount;
            // This is an integer square root. The two loops correct any floating-point error.
            std::uint64_t k = static_cast<std::uint64_t>(std::sqrt(double(cell)));
            while (k * k > cell)
                --k;
            while ((k + 1) * (k + 1) <= cell)
                ++k;
            const double inner = double(k) / double(rings), outer = double(k + 1) / double(rings);
            // Drawing uniformly in squared radius gives a uniform spread by area within the ring.
            distance = plan.radius * std::sqrt(inner * inner + s.unit() * (outer * outer - inner * inner));
            // Picks a bearing inside the sector's share of the circle, shifted into the range -180
            // to 180.
            bearing = 360.0 * (double(cell - k * k) + s.unit()) / double(2 * k + 1) - 180.0;
        }
        // Solves the direct problem on the WGS84 ellipsoid, writing the result into h.lat and
        // h.lng.
        geodesic.Direct(plan.lat, plan.lng, bearing, distance, h.lat, h.lng);
        h.alt = std::to_string(s.below(40));
        h.ishot = s.below(10) == 0 ? "1" : "0";
        h.qid = std::to_string(10000 + s.below(90000));
        // 85 hotspots in 100 get a display name.
        if (s.below(100) >= 15)
            h.displayName = place + s.pick(kVenues);
        out.push_back(std::move(h));
    }
    return out;
}

// Runs with a default control, so there is no stop and no progress report.
std::size_t HotspotSeeder::seed(HotspotStore& store, const SeedPlan& plan) { return seed(store, plan, {}).stored; }

SeedOutcome HotspotSeeder::seed(HotspotStore& store, const SeedPlan& plan, const SeedControl& control)
{
    // Generated and sorted in large runs, stored in smaller transactions, so a stop or a
    // progress report never waits long; memory holds one run whatever the count.
    const std::size_t kBatch = std::max<std::size_t>(control.batch, 1);
    // A batch of 0 becomes 1. Each run holds ten batches, and generate clamps the last run.
    const std::size_t kRun = kBatch * 10;
    SeedOutcome outcome;
    for (std::size_t first = 0; first < plan.count; first += kRun) {
        auto run = generate(plan, first, kRun);
        // Neighbours inserted together keep the R*Tree's working set small.
        std::sort(run.begin(), run.end(), [](const Hotspot& a, const Hotspot& b) {
            // Sorts by 0.01-degree latitude band, then by longitude.
            return std::make_pair(std::floor(a.lat * 100), a.lng) < std::make_pair(std::floor(b.lat * 100), b.lng);
        });
        for (std::size_t at = 0; at < run.size(); at += kBatch) {
            // Checked before each batch, so a stop waits for at most the batch being stored.
            if (control.stopRequested && control.stopRequested()) {
                outcome.stopped = true;
                return outcome;
            }
            // Moves the batch's hotspots out of the run instead of copying them.
            std::vector<Hotspot> batch(
                std::make_move_iterator(run.begin() + static_cast<std::ptrdiff_t>(at)),
                std::make_move_iterator(run.begin() + static_cast<std::ptrdiff_t>(std::min(at + kBatch, run.size()))));
            outcome.stored += store.put(batch);
            if (control.progress)
                control.progress(outcome.stored);
        }
    }
    return outcome;
}

std::vector<Hotspot> HotspotSeeder::demoRadio(const SeedPlan& plan)
{
    struct Entry {
        const char* mac;
        const char* ssid;
        const char* pwd;
        double north, east; // metres from the plan's point
        const char* place;
    };
    // Passwords match the scenario's access points; the open mall network carries one too,
    // since only entries with a password count as shared.
    static const Entry entries[] = {
        {"14:75:90:c2:01:7e", "Coffee-Guest", "latte2015", 25, 10, "人民广场咖啡馆"},
        {"00:1e:73:0a:5c:11", "ChinaNet-7Kd2", "88886666", -40, 30, ""},
        {"28:6e:d4:88:14:02", "HUAWEI-Mall-Free", "mall2015", 60, -45, "来福士广场"},
        {"d4:ee:07:19:9f:2a", "MERCURY_9F2A", "13579qaz", -70, -20, ""},
        {"c8:3a:35:a1:b0:c4", "FAST_5G_B0C4", "fastfast", 90, 80, "南京东路书店"},
    };
    // Uses a flat-earth approximation, with east offsets scaled by cos(lat). At a latitude of
    // 31.23°, 10 m east is about 0.000105°.
    constexpr double metresPerDegree = 111320.0;
    std::vector<Hotspot> out;
    for (const auto& e : entries) {
        Hotspot h;
        h.mac = Hotspot::normaliseMac(e.mac);
        h.ssid = e.ssid;
        h.pwd = e.pwd;
        h.lat = plan.lat + e.north / metresPerDegree;
        h.lng = plan.lng + e.east / (metresPerDegree * std::cos(plan.lat * std::numbers::pi / 180.0));
        h.displayName = e.place;
        out.push_back(std::move(h));
    }
    return out;
}

} // namespace server
