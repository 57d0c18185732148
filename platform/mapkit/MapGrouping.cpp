/*
 * Puts each group's first point in a cell one marker in size, so each new point is compared only
 * with groups whose first point lies in the 3 by 3 cells around its own.
 */
#include "platform/mapkit/MapGrouping.h"

#include <cmath>
#include <map>
#include <utility>

namespace mapkit {

std::vector<std::vector<std::size_t>> groupOverlapping(const std::vector<platform::CGPoint>& points,
                                                       platform::CGSize marker)
{
    std::vector<std::vector<std::size_t>> groups;
    // With a zero, negative or NaN marker size the cell division means nothing, so each point gets
    // a group of its own.
    if (!(marker.width > 0) || !(marker.height > 0)) {
        for (std::size_t i = 0; i < points.size(); ++i)
            groups.push_back({i});
        return groups;
    }
    // The groups whose first marker lies in each cell.
    std::map<std::pair<long, long>, std::vector<std::size_t>> cells;
    for (std::size_t i = 0; i < points.size(); ++i) {
        const auto p = points[i];
        const long cx = long(std::floor(p.x / marker.width)), cy = long(std::floor(p.y / marker.height));
        // found equal to groups.size() means no group has matched; it is also the index the new
        // group takes below.
        std::size_t found = groups.size();
        for (long x = cx - 1; x <= cx + 1 && found == groups.size(); ++x)
            for (long y = cy - 1; y <= cy + 1; ++y) {
                auto it = cells.find({x, y});
                if (it == cells.end())
                    continue;
                for (std::size_t g : it->second) {
                    const auto first = points[groups[g].front()];
                    // The test is strict: points exactly one marker apart stay in separate groups.
                    if (std::fabs(first.x - p.x) < marker.width && std::fabs(first.y - p.y) < marker.height &&
                        g < found)
                        found = g;
                }
            }
        if (found == groups.size()) {
            cells[{cx, cy}].push_back(groups.size());
            groups.push_back({i});
        } else {
            groups[found].push_back(i);
        }
    }
    return groups;
}

} // namespace mapkit
