// The scan-and-connect list with a 500-network scan: the rebuild alone, the rebuild plus
// the frame that shows it (the screen's own row and header views at scale 2), and the
// resident memory across 1,000 scan cycles, each with fresh network objects.
#include "bench/BenchEnvironment.h"
#include "connect/ScanWifiList.h"
#include "connect/ScanWifiRowView.h"
#include "platform/foundation/Environment.h"
#include "platform/uikit/UITableView.h"
#include "platform/uikit/UIUpdateCycle.h"
#include "platform/uikit/UIWindow.h"
#include "platform/uikit/UIWindowRenderer.h"

#include <benchmark/benchmark.h>

#include <fstream>
#include <memory>
#include <string>
#include <vector>

using namespace platform;

namespace {

// The window is 320 by 568 points, drawn at scale 2. The table starts 64 points down, so it is 504
// points tall.
const double kWidth = 320, kHeight = 568, kScale = 2, kTop = 64;

// A scan as the radio hands it over: fresh objects, a third shared, most protected.
std::vector<ScanWifiList::Network> scan(int count, int cycle)
{
    std::vector<ScanWifiList::Network> out;
    out.reserve(std::size_t(count));
    for (int i = 0; i < count; ++i) {
        auto n = std::make_shared<LDWifiNetwork>();
        n->setSSID("WiFi-" + std::to_string(i));
        // The last two BSSID parts are i / 256 and i % 256 in decimal, so every network below
        // 65,536 gets a distinct BSSID.
        n->setBSSID("00:1c:f0:00:" + std::to_string(i / 256) + ":" + std::to_string(i % 256));
        // The strength rotates with the cycle: network 1 gets 0.37 in cycle 0 and 0.38 in cycle 1.
        // Each new scan therefore changes the values.
        n->setStrength(float((i * 37 + cycle) % 100) / 100.0f);
        n->setIsLDWFOpen(i % 3 == 0);
        n->setRequiresPassword(i % 5 != 1);
        n->setCanAttemptJoin(i % 2 == 0);
        out.push_back(std::move(n));
    }
    return out;
}

// Adapts a ScanWifiList to the table, acting as both data source and delegate. Headers and rows
// come from the screen's own view functions at the benchmark's width.
class Rows : public UITableViewDataSource, public UITableViewDelegate {
public:
    ScanWifiList list;
    long numberOfSectionsInTableView(UITableView&) override { return list.numberOfSections(); }
    long numberOfRowsInSection(UITableView&, long s) override { return list.numberOfRowsInSection(s); }
    double heightForRowAtIndexPath(UITableView&, const NSIndexPath&) override { return ScanWifiRowView::kRowHeight; }
    double heightForHeaderInSection(UITableView&, long) override { return ScanWifiRowView::kHeaderHeight; }
    std::shared_ptr<UIView> viewForHeaderInSection(UITableView&, long s) override
    {
        return ScanWifiRowView::sectionHeader(list.headerText(s), kWidth);
    }
    std::shared_ptr<UITableViewCell> cellForRowAtIndexPath(UITableView& tv, const NSIndexPath& ip) override
    {
        // Cells are reused under the identifier "Cell". build runs only on a fresh cell, while
        // show runs on every cell handed out.
        auto cell = tv.dequeueReusableCellWithIdentifier("Cell");
        if (!cell) {
            cell = std::make_shared<UITableViewCell>(UITableViewCellStyle::Default, "Cell");
            ScanWifiRowView::build(*cell, kWidth);
        }
        // A position the list does not have returns the cell as it was, unfilled.
        if (auto row = list.rowAt(ip.section, ip.row))
            ScanWifiRowView::show(*cell, *row);
        return cell;
    }
};

// The second field of statm is resident pages, converted to KiB at 4 KiB per page.
long residentKiB()
{
    std::ifstream statm("/proc/self/statm");
    long size = 0, resident = 0;
    statm >> size >> resident;
    return resident * 4;
}

void BM_ConnectListRebuild(benchmark::State& state)
{
    // The same 500 network objects are loaded on every iteration, so the time covers the rebuild
    // and not the creation of the objects.
    ScanWifiList list;
    auto networks = scan(500, 0);
    for (auto _ : state) {
        list.loadNearByWifiData(networks);
        benchmark::DoNotOptimize(list.numberOfSections());
    }
}
BENCHMARK(BM_ConnectListRebuild)->Unit(benchmark::kMicrosecond);

void BM_ConnectListRebuildAndFrame(benchmark::State& state)
{
    // Only the first call installs the environment; later benchmarks in this program reuse it.
    installBenchEnvironment();
    auto rows = std::make_shared<Rows>();
    auto window = std::make_shared<UIWindow>(CGRectMake(0, 0, kWidth, kHeight));
    auto table = std::make_shared<UITableView>(CGRectMake(0, kTop, kWidth, kHeight - kTop), UITableViewStyle::Plain);
    table->setDataSource(rows);
    table->setDelegate(rows);
    window->addSubview(table);
    UIWindowRenderer renderer(window, kScale);
    auto networks = scan(500, 0);
    for (auto _ : state) {
        rows->list.loadNearByWifiData(networks);
        table->reloadData();
        // The update cycle lays out the reloaded table, creating its visible cells, before
        // rendering. The whole window is then marked dirty so each frame repaints all of it.
        UIUpdateCycle::current().run();
        window->addDirtyRect(window->bounds());
        benchmark::DoNotOptimize(renderer.render());
    }
    // Reports how many cells were visible after the last frame.
    state.counters["cells"] = double(table->visibleCells().size());
}
BENCHMARK(BM_ConnectListRebuildAndFrame)->Unit(benchmark::kMillisecond);

void BM_ConnectListScanCycles(benchmark::State& state)
{
    // This runs a single iteration. The baseline is taken after the first load, so growth counts
    // only the 1,000 following scans, each of which replaces every network object.
    for (auto _ : state) {
        ScanWifiList list;
        list.loadNearByWifiData(scan(500, 0));
        const long before = residentKiB();
        for (int cycle = 1; cycle <= 1000; ++cycle)
            list.loadNearByWifiData(scan(500, cycle));
        state.counters["residentGrowthKiB"] = double(residentKiB() - before);
    }
}
BENCHMARK(BM_ConnectListScanCycles)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace

BENCHMARK_MAIN();
