#pragma once
// Outcomes of downloading an area for offline use, on the main thread. Counts are the
// hotspots kept so far.
#include <cstddef>

class OfflineAreaDownloadProtocol {
public:
    virtual ~OfflineAreaDownloadProtocol() = default;
    // A page has been kept.
    virtual void offlineDownloadProgress(std::size_t saved) = 0;
    // Every page of the area has been kept.
    virtual void offlineDownloadFinished(std::size_t saved) = 0;
    // The download stopped early; the pages that arrived stay kept.
    virtual void offlineDownloadFailed(std::size_t saved) = 0;
};
