#pragma once
// The texts of the offline-data screen, without its views: how many hotspots the device
// keeps and how much room they take.
#include <cstdint>
#include <string>

namespace OfflineDataSummary {

// "已保存12个WiFi"
std::string countText(std::int64_t hotspots);
// "占用空间 48 KB", "占用空间 3.2 MB" (KB below one MB, rounded up so that a non-empty file never shows 0)
std::string sizeText(std::uintmax_t bytes);

} // namespace OfflineDataSummary
