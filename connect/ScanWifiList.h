#pragma once
// The scan-and-connect list without its views: the networks of the last scan, split into
// the sections shown (shared first, then password-protected), their order, the texts of
// each section header and row, and the status text that goes with the result. The
// controller (LDFWModuleMainController) draws what this class decides; everything here
// runs on the main thread.
#include "radio/LDWifiNetwork.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

// Orderings used with a stable sort: -1 when `a` comes first, +1 when `b` does, 0 when
// they are equal. The context is ignored.
int compareWifiSignalStrength(const LDWifiNetwork& a, const LDWifiNetwork& b, void* context);
int compareWifiCanAttemptJoin(const LDWifiNetwork& a, const LDWifiNetwork& b, void* context);

class ScanWifiList {
public:
    using Network = std::shared_ptr<LDWifiNetwork>;

    // Section kinds. Kind 2 is drawn but never produced by a rebuild.
    static constexpr long kSharedKind = 0, kProtectedKind = 1, kPasswordCountKind = 2;

    struct Row {
        Network network;
        std::string name;
        bool sharedMark = false; // the shared mark is shown
        std::string lockImage; // "free_wifi_lock" or "free_wifi_lock_free"
        std::string barsImage; // "wifi_strong_1" to "wifi_strong_3"
        std::string percent; // "57%"
        bool separatorHidden = false; // only on a section's last row
    };

    // Rebuilds the sections from a scan, in scan order. The joined network is never
    // listed; shared networks go to kind 0 whatever else they are; networks that are
    // neither shared nor protected are not listed.
    void loadNearByWifiData(const std::vector<Network>& networks);

    long numberOfSections() const { return long(_dataArray.size()); }
    long numberOfRowsInSection(long section) const;
    // The section's kind, or -1 outside the list.
    long kindOfSection(long section) const;
    // The network of a row, or nothing outside the list.
    Network getIconObjByIndexPath(long section, long row) const;
    std::optional<Row> rowAt(long section, long row) const;
    // "免费WiFi", "其他WiFi", "需要密码的WiFi<n>个", or empty for an unknown kind.
    static std::string headerTextForKind(long kind, long rowCount);
    std::string headerText(long section) const;

    // The first section is kind 0 with rows: the one-tap choice is its first row.
    bool hasSharedSection() const;
    Network autoConnectChoice() const;
    // The page-1 status text after the last rebuild, and how it is laid out.
    std::string statusText() const;
    double statusHeight() const { return hasSharedSection() ? 20 : 40; }

private:
    std::vector<std::vector<Network>> _dataArray;
    std::vector<long> _sectionTitleArray;
};
