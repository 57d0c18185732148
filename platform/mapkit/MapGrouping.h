#pragma once
// Which markers would overlap at the map's current zoom. Greedy and in order: each
// marker joins the first group whose first marker lies within one marker's size of it
// (horizontally and vertically), else it starts a group. A grid of cells of that size
// keeps it linear in the number of markers.
#include "platform/uikit/UIKitTypes.h"

#include <cstddef>
#include <vector>

namespace mapkit {

// Indexes into `points`, grouped; every index is in exactly one group, in order.
std::vector<std::vector<std::size_t>> groupOverlapping(const std::vector<platform::CGPoint>& points,
                                                       platform::CGSize marker);

} // namespace mapkit
