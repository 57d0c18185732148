/*
 * Formats the offline-data count and size as display text.
 */
#include "menu/OfflineDataSummary.h"

#include <cstdio>

namespace OfflineDataSummary {

std::string countText(std::int64_t hotspots) { return "已保存" + std::to_string(hotspots) + "个WiFi"; }

std::string sizeText(std::uintmax_t bytes)
{
    constexpr std::uintmax_t kKB = 1024, kMB = 1024 * 1024;
    char buffer[48];
    // 1025 bytes gives (1025 + 1023) / 1024 = 2 KB and 0 bytes gives 0 KB; 1572864 bytes gives 1.5
    // MB.
    if (bytes < kMB)
        std::snprintf(buffer, sizeof buffer, "占用空间 %ju KB", (bytes + kKB - 1) / kKB);
    else
        std::snprintf(buffer, sizeof buffer, "占用空间 %.1f MB", double(bytes) / double(kMB));
    return buffer;
}

} // namespace OfflineDataSummary
