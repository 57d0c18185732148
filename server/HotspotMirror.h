#pragma once
// The hotspots of one store held in memory, in a grid of cells by position, so that a
// nearby search costs no database statements. The text of each hotspot is packed (a
// normalised mac as its 6 bytes) into chunks of 1 MiB, and records and ids sit in
// blocks, so that growing never copies what is held: a load peaks at about what it
// ends with (a million hotspots take about 125 MB). Positions sit in their cells beside
// a reference to the record, so a search reads contiguous memory and decodes only the
// hotspots it answers with. Not thread-safe: the owner locks.
#include "server/Hotspot.h"

#include <cmath>
#include <cstdint>
#include <deque>
#include <map>
#include <string>
#include <unordered_map>
#include <vector>

namespace server {

class HotspotMirror {
public:
    using Entry = std::uint32_t;

    // Adds the hotspot stored under `id`, or replaces what was stored under it.
    void put(std::int64_t id, const Hotspot& hotspot);
    void remove(std::int64_t id);
    void clear();
    std::size_t size() const { return m_live; }
    Hotspot hotspot(Entry entry) const;

    // Calls f(entry, lat, lng) for every hotspot in the box (latitudes and longitudes
    // inclusive, minLng <= maxLng); false, having stopped, once more than `most` were
    // met.
    template <class F>
    bool forEachInBox(double minLat, double maxLat, double minLng, double maxLng, std::size_t most, F&& f) const;

private:
    struct Point {
        double lat;
        double lng;
        Entry entry;
    };
    struct Record {
        double lat = 0.0;
        double lng = 0.0;
        std::uint32_t chunk = 0; // where the packed fields are
        std::uint32_t offset = 0;
        std::uint32_t length = 0; // 0: a free record
    };
    static constexpr std::size_t kChunk = 1 << 20;
    static constexpr double kCellsPerDegree = 256.0; // cells of about 430 m
    static std::int64_t row(double lat) { return static_cast<std::int64_t>(std::floor(lat * kCellsPerDegree)); }
    static std::int64_t column(double lng) { return static_cast<std::int64_t>(std::floor(lng * kCellsPerDegree)); }
    static std::int64_t cellKey(std::int64_t row, std::int64_t column) { return (row << 32) + (column + (1 << 20)); }
    static std::int64_t cellOf(double lat, double lng) { return cellKey(row(lat), column(lng)); }

    Entry* find(std::int64_t id);
    // Takes the entry out of its cell and its text out of use; its id keeps it.
    void unlink(Entry entry);
    // Places packed text in the last chunk, or a new one when it does not fit.
    void place(Record& record, const std::string& packed, std::vector<std::string>& chunks);
    void compactText();

    std::map<std::int64_t, std::vector<Point>> m_cells;
    std::deque<Record> m_records;
    std::vector<Entry> m_free;
    // By id: SQLite gives new rows the next id, so most ids index a plain array; the
    // rest (an operator's own ids) go to a map, so one odd id cannot grow the array.
    std::deque<Entry> m_byDenseId;
    std::unordered_map<std::int64_t, Entry> m_bySparseId;
    std::vector<std::string> m_chunks;
    std::size_t m_textBytes = 0;
    std::size_t m_deadText = 0;
    std::size_t m_live = 0;
};

template <class F>
bool HotspotMirror::forEachInBox(double minLat, double maxLat, double minLng, double maxLng, std::size_t most,
                                 F&& f) const
{
    std::size_t met = 0;
    auto visit = [&](const std::vector<Point>& points) {
        for (const Point& p : points) {
            if (p.lat < minLat || p.lat > maxLat || p.lng < minLng || p.lng > maxLng)
                continue;
            if (++met > most)
                return false;
            f(p.entry, p.lat, p.lng);
        }
        return true;
    };
    const std::int64_t firstRow = row(minLat), lastRow = row(maxLat);
    const std::int64_t firstColumn = column(minLng), lastColumn = column(maxLng);
    // A wide box over sparse data has fewer cells holding anything than cells in it.
    if (double(lastRow - firstRow + 1) * double(lastColumn - firstColumn + 1) > double(m_cells.size())) {
        for (const auto& [key, points] : m_cells) {
            std::int64_t r = key >> 32, c = (key & 0xffffffff) - (1 << 20);
            if (r >= firstRow && r <= lastRow && c >= firstColumn && c <= lastColumn && !visit(points))
                return false;
        }
        return true;
    }
    for (std::int64_t r = firstRow; r <= lastRow; ++r) {
        auto end = m_cells.upper_bound(cellKey(r, lastColumn));
        for (auto it = m_cells.lower_bound(cellKey(r, firstColumn)); it != end; ++it)
            if (!visit(it->second))
                return false;
    }
    return true;
}

} // namespace server
