/*
 * Turns one scan into the list's sections and answers every per-row and per-section question from
 * them. loadNearByWifiData filters, de-duplicates and sorts the networks. It stores each non-empty
 * group in `_dataArray` and that group's kind at the same index in `_sectionTitleArray`, and the
 * two vectors always grow together. Every accessor bounds-checks against these vectors, and rowAt
 * turns one entry into display strings. hasSharedSection decides both autoConnectChoice and
 * statusText. Before the first rebuild there are zero sections, so every lookup falls back to its
 * empty answer.
 */
#include "connect/ScanWifiList.h"

#include <algorithm>
#include <unordered_set>

// Greater strength sorts first: for strengths 40 and 80, (40, 80) returns 1, so the 80 network
// leads.
int compareWifiSignalStrength(const LDWifiNetwork& a, const LDWifiNetwork& b, void*)
{
    if (a.strength() < b.strength())
        return 1;
    if (a.strength() > b.strength())
        return -1;
    return 0;
}

// Networks that can attempt a join come before those that cannot; any other pair is equal.
int compareWifiCanAttemptJoin(const LDWifiNetwork& a, const LDWifiNetwork& b, void*)
{
    if (a.canAttemptJoin() && !b.canAttemptJoin())
        return -1;
    if (!a.canAttemptJoin() && b.canAttemptJoin())
        return 1;
    return 0;
}

namespace {

using Network = ScanWifiList::Network;
using Compare = int (*)(const LDWifiNetwork&, const LDWifiNetwork&, void*);

// Stable, so networks that compare equal keep the order they came in.
void sortUsing(std::vector<Network>& group, Compare compare)
{
    // The comparator's "< 0" becomes the strict "a before b" that std::stable_sort expects.
    std::stable_sort(group.begin(), group.end(),
                     [compare](const Network& a, const Network& b) { return compare(*a, *b, nullptr) < 0; });
}

} // namespace

void ScanWifiList::loadNearByWifiData(const std::vector<Network>& networks)
{
    // Both vectors are cleared up front, so a scan that yields nothing leaves zero sections rather
    // than stale ones.
    _dataArray.clear();
    _sectionTitleArray.clear();

    std::vector<Network> shared, protectedGroup, open;
    for (const auto& network : networks) {
        if (!network || network->isCurrentNetwork())
            continue; // the header shows the joined network
        if (network->isLDWFOpen())
            shared.push_back(network);
        else if (network->requiresPassword())
            protectedGroup.push_back(network);
        else
            open.push_back(network); // gathered, not shown
    }
    // The same scan may name one network object twice; list it once.
    std::unordered_set<const LDWifiNetwork*> seen;
    // The set holds object pointers, so repeats are found by identity, not by SSID. erase_if keeps
    // the first occurrence, and the set is shared by both groups.
    auto dropRepeats = [&seen](std::vector<Network>& group) {
        std::erase_if(group, [&seen](const Network& n) { return !seen.insert(n.get()).second; });
    };
    dropRepeats(shared);
    dropRepeats(protectedGroup);

    sortUsing(shared, compareWifiSignalStrength);
    sortUsing(protectedGroup, compareWifiSignalStrength);
    // The second stable sort keeps the strength order inside each join class. For A(joinable, 40),
    // B(not, 90) and C(joinable, 70), strength gives B, C, A and the join sort gives C, A, B.
    sortUsing(protectedGroup, compareWifiCanAttemptJoin);

    // Empty groups add no section, so section numbers are not fixed kinds. With only protected
    // networks, section 0 is kind 1, so callers must ask kindOfSection.
    if (!shared.empty()) {
        _sectionTitleArray.push_back(kSharedKind);
        _dataArray.push_back(std::move(shared));
    }
    if (!protectedGroup.empty()) {
        _sectionTitleArray.push_back(kProtectedKind);
        _dataArray.push_back(std::move(protectedGroup));
    }
}

long ScanWifiList::numberOfRowsInSection(long section) const
{
    if (section < 0 || section >= numberOfSections())
        return 0;
    return long(_dataArray[std::size_t(section)].size());
}

long ScanWifiList::kindOfSection(long section) const
{
    if (section < 0 || section >= numberOfSections())
        return -1;
    return _sectionTitleArray[std::size_t(section)];
}

Network ScanWifiList::getIconObjByIndexPath(long section, long row) const
{
    // An invalid section gives 0 rows, so this one row check also rejects bad sections.
    if (row < 0 || row >= numberOfRowsInSection(section))
        return nullptr;
    return _dataArray[std::size_t(section)][std::size_t(row)];
}

std::optional<ScanWifiList::Row> ScanWifiList::rowAt(long section, long row) const
{
    auto network = getIconObjByIndexPath(section, row);
    if (!network)
        return std::nullopt;
    Row out;
    out.network = network;
    out.name = network->SSID();
    const long kind = kindOfSection(section);
    out.sharedMark = kind == kSharedKind;
    out.lockImage = out.sharedMark ? "free_wifi_lock_free" : "free_wifi_lock";
    out.barsImage = "wifi_strong_" + std::to_string(network->getWifiSignalLevel());
    out.percent = std::to_string(network->getWifiSignalPercent()) + "%";
    // Only the section's last row hides its separator. With 3 rows, row 2 gives 2 + 1 == 3.
    out.separatorHidden = row + 1 == numberOfRowsInSection(section);
    return out;
}

std::string ScanWifiList::headerTextForKind(long kind, long rowCount)
{
    switch (kind) {
    case kSharedKind:
        return "免费WiFi";
    case kProtectedKind:
        return "其他WiFi";
    case kPasswordCountKind:
        // The row count is spliced in: 4 gives "需要密码的WiFi4个".
        return "需要密码的WiFi" + std::to_string(rowCount) + "个";
    default:
        return {};
    }
}

std::string ScanWifiList::headerText(long section) const
{
    // An out-of-range section gives kind -1 and so empty text.
    return headerTextForKind(kindOfSection(section), numberOfRowsInSection(section));
}

bool ScanWifiList::hasSharedSection() const
{
    // Only the first section is checked, because the shared group is always added before the
    // protected one.
    return numberOfSections() > 0 && _sectionTitleArray.front() == kSharedKind && !_dataArray.front().empty();
}

// After the strength sort, this is the strongest shared network; ties go to the one scanned first.
Network ScanWifiList::autoConnectChoice() const { return hasSharedSection() ? _dataArray.front().front() : nullptr; }

std::string ScanWifiList::statusText() const
{
    return hasSharedSection() ? "您也可在下方列表中自行选择连接"
                              : "未发现免费WiFi，您可以通过WiFi地图查看离您最近的WiFi位置。";
}
