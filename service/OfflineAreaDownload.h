#pragma once
// Downloads every hotspot the service knows inside a box for use without a connection:
// "Wifi.getArea" page by page on a thread of its own, each page kept in the device's
// store (OfflineStore) as it arrives, so that a download cut short keeps what came. One
// download at a time; progress and the outcome reach the target on the main thread.
#include "platform/foundation/GuardedWeak.h"
#include "service/LDFreeWiFiNetParse.h"
#include "service/OfflineAreaDownloadProtocol.h"

#include <atomic>
#include <memory>

class OfflineAreaDownload : public std::enable_shared_from_this<OfflineAreaDownload> {
public:
    static std::shared_ptr<OfflineAreaDownload> sharedInstance();

    // A download is running.
    std::atomic<bool> isDownloading{false};

    // Starts downloading `box`; false (nothing started) while a download runs.
    bool start(const LDFreeWiFiNetParse::AreaBox& box, std::weak_ptr<OfflineAreaDownloadProtocol> target);

private:
    enum class Page { More, Done, Failed };
    void run(const LDFreeWiFiNetParse::AreaBox& box);
    // Fetches and keeps one page; `token` becomes the next page's.
    Page fetchPage(const LDFreeWiFiNetParse::AreaBox& box, std::string& token, std::size_t& saved, int& renewals);
    void finish(bool finished, std::size_t saved);

    platform::GuardedWeak<OfflineAreaDownloadProtocol> m_target;
};
