// The map with tiles: a frame of the map screen's map (320 × 504 points at scale 2)
// with every visible tile in the memory cache and 200 markers, against drawing the
// same tiles and marker images directly with Cairo; a pan frame (move, place the
// markers, repaint); and the memory the tile cache holds when more tiles pass through
// it than its bound allows.
#include "bench/BenchEnvironment.h"
#include "platform/foundation/Environment.h"
#include "platform/graphics/Image.h"
#include "platform/mapkit/MAMapView.h"
#include "platform/mapkit/MapTileLayer.h"
#include "platform/mapkit/TileSource.h"
#include "platform/uikit/UIUpdateCycle.h"
#include "platform/uikit/UIWindow.h"
#include "platform/uikit/UIWindowRenderer.h"

#include <benchmark/benchmark.h>
#include <cairo.h>

#include <cmath>
#include <fstream>
#include <memory>
#include <random>
#include <vector>

using namespace platform;
using namespace mapkit;

namespace {

// With these values the map view is 504 points tall (568 minus the 64-point bar above it), and at
// scale 2 the whole window is painted into 640 × 1136 pixels.
const double kWidth = 320, kHeight = 568, kTop = 64, kScale = 2, kZoom = 17;
const CLLocationCoordinate2D kCentre{31.2304, 121.4737};

void installMapEnvironment()
{
    installBenchEnvironment([](Environment& e) {
        // Tiles come from nowhere: every one drawn is put in the memory cache beforehand.
        e.config.tileURL = "http://127.0.0.1:9/{z}/{x}/{y}.png";
        e.config.tileCacheDir = "/nonexistent/lingdu-bench-tiles";
    });
}

// An annotation that does nothing but report the fixed coordinate it was built with.
struct Pin : MAAnnotation {
    CLLocationCoordinate2D at;
    explicit Pin(CLLocationCoordinate2D c)
        : at(c)
    {
    }
    CLLocationCoordinate2D coordinate() const override { return at; }
};

// Gives every marker the same shared image, and first reuses a view queued under "pin" before
// making a new one.
struct Markers : MAMapViewDelegate {
    std::shared_ptr<UIImage> image = UIImage::imageNamed("wifi_icon_locate");
    std::shared_ptr<MAAnnotationView> viewForAnnotation(MAMapView& map, const std::shared_ptr<MAAnnotation>& a) override
    {
        // A view dequeued from the map keeps its old annotation here; only a new view is bound to
        // `a`.
        auto view = map.dequeueReusableAnnotationViewWithIdentifier("pin");
        if (!view)
            view = MAAnnotationView::initWithAnnotation(a, "pin");
        view->setImage(image);
        return view;
    }
};

// Tiles of two colours over a band `columns` tiles wide around the centre.
void fillTiles(int columns)
{
    auto source = TileSource::shared();
    auto centre = pointForCoordinate(kCentre, kZoom);
    // The indices of the tile that holds the centre, found by dividing its world point by the tile
    // size and truncating.
    auto cx = std::int64_t(centre.x / kTileSize), cy = std::int64_t(centre.y / kTileSize);
    // For `columns` = 3 this fills x from cx − 2 to cx + 2 and y from cy − 2 to cy + 2, 25 tiles
    // in all, coloured by the parity of x + y so that neighbours differ.
    for (auto x = cx - 2; x < cx + columns; ++x)
        for (auto y = cy - 2; y <= cy + 2; ++y)
            source->memory().put({int(kZoom), x, y},
                                 TileImage::filled(256, (x + y) % 2 ? 0.87 : 0.92, 0.9, (x + y) % 2 ? 0.82 : 0.86));
}

struct Screen {
    std::shared_ptr<UIWindow> window;
    std::shared_ptr<MAMapView> map;
    std::shared_ptr<Markers> markers = std::make_shared<Markers>();
    std::unique_ptr<UIWindowRenderer> renderer;

    // The tiles are cached before the map exists, and one update cycle runs at the end, so the
    // benchmarks start with layout done and every marker view already made.
    explicit Screen(int columns)
    {
        installMapEnvironment();
        fillTiles(columns);
        window = std::make_shared<UIWindow>(CGRectMake(0, 0, kWidth, kHeight));
        map = MAMapView::initWithFrame(CGRectMake(0, kTop, kWidth, kHeight - kTop));
        map->setDelegate(markers);
        map->setShowsCompass(false);
        map->setShowsScale(true);
        map->setZoomLevel(kZoom, false);
        map->setCenterCoordinate(kCentre, false);
        window->addSubview(map);
        // Seed 7 and these two ranges are also used by BM_DirectCairoTilesAndMarkers, so both
        // benchmarks place the 200 markers at the same points, one x and then one y for each.
        std::mt19937 random(7);
        std::uniform_real_distribution<double> px(10, kWidth - 10), py(10, kHeight - kTop - 10);
        for (int i = 0; i < 200; ++i)
            map->addAnnotation(std::make_shared<Pin>(map->convertPoint({px(random), py(random)})));
        renderer = std::make_unique<UIWindowRenderer>(window, kScale);
        UIUpdateCycle::current().run();
    }
};

void BM_MapFrameCachedTiles200Markers(benchmark::State& state)
{
    Screen screen(3);
    for (auto _ : state) {
        // Marking the whole window dirty makes every iteration a full repaint, not a paint of
        // nothing.
        screen.window->addDirtyRect(screen.window->bounds());
        screen.renderer->render();
    }
    // Read after the loop, these counters show the state left by the last frame.
    state.counters["tilesPending"] = double(TileSource::shared()->pending());
    state.counters["markerViews"] = double(screen.map->subviews().size());
}
BENCHMARK(BM_MapFrameCachedTiles200Markers)->Unit(benchmark::kMicrosecond);

// The same tiles and marker images, placed by hand and painted straight with Cairo.
void BM_DirectCairoTilesAndMarkers(benchmark::State& state)
{
    installMapEnvironment();
    fillTiles(3);
    auto source = TileSource::shared();
    const double mapHeight = kHeight - kTop;
    auto centre = pointForCoordinate(kCentre, kZoom);
    // left/top is the world point at the map's top-left corner: the centre minus half the 320 ×
    // 504 view.
    const double left = centre.x - kWidth / 2, top = centre.y - mapHeight / 2;
    struct Placed {
        cairo_surface_t* surface;
        double x, y;
    };
    std::vector<Placed> tiles;
    // Starts at the tile under the left (or top) edge and stops once a tile begins past the far
    // edge; any tile not in the cache is skipped.
    for (auto x = std::int64_t(left / kTileSize); x * kTileSize < left + kWidth; ++x)
        for (auto y = std::int64_t(top / kTileSize); y * kTileSize < top + mapHeight; ++y)
            if (auto image = source->cached({int(kZoom), x, y}))
                tiles.push_back({image->surface(), std::round((x * kTileSize - left) * kScale) / kScale,
                                 kTop + std::round((y * kTileSize - top) * kScale) / kScale});
    auto marker = Image::named("wifi_icon_locate");
    cairo_surface_t* raster = marker->rasterAtScale(kScale);
    std::mt19937 random(7);
    std::uniform_real_distribution<double> px(10, kWidth - 10), py(10, mapHeight - 10);
    std::vector<std::pair<double, double>> pins;
    for (int i = 0; i < 200; ++i)
        pins.push_back({px(random), kTop + py(random)});
    cairo_surface_t* surface =
        cairo_image_surface_create(CAIRO_FORMAT_ARGB32, int(kWidth * kScale), int(kHeight * kScale));
    cairo_t* cr = cairo_create(surface);
    // From here on, user space is in points, the same units as the tile and pin positions.
    cairo_scale(cr, kScale, kScale);
    const double mw = marker->size().width, mh = marker->size().height;
    for (auto _ : state) {
        cairo_set_source_rgb(cr, 1, 1, 1);
        cairo_paint(cr);
        for (const auto& t : tiles) {
            cairo_save(cr);
            // Each tile is clipped to the map area so that it cannot paint over the 64-point bar.
            cairo_rectangle(cr, 0, kTop, kWidth, mapHeight);
            cairo_clip(cr);
            cairo_translate(cr, t.x, t.y);
            cairo_set_source_surface(cr, t.surface, 0, 0);
            cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_BILINEAR);
            cairo_rectangle(cr, 0, 0, kTileSize, kTileSize);
            cairo_fill(cr);
            cairo_restore(cr);
        }
        for (const auto& [x, y] : pins) {
            cairo_save(cr);
            // Centres the image on the pin. The 1/kScale scale then maps the 2× raster's pixels
            // onto points, which is why the rectangle is mw × kScale wide.
            cairo_translate(cr, x - mw / 2, y - mh / 2);
            cairo_scale(cr, 1 / kScale, 1 / kScale);
            cairo_set_source_surface(cr, raster, 0, 0);
            cairo_rectangle(cr, 0, 0, mw * kScale, mh * kScale);
            cairo_fill(cr);
            cairo_restore(cr);
        }
        // Flushing makes Cairo finish its drawing inside the timed iteration.
        cairo_surface_flush(surface);
    }
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
}
BENCHMARK(BM_DirectCairoTilesAndMarkers)->Unit(benchmark::kMicrosecond);

// A drag step: the centre moves 7 points east, the markers are placed again, the
// window repaints what changed.
void BM_MapPanFrame(benchmark::State& state)
{
    Screen screen(16);
    double step = 0;
    auto start = pointForCoordinate(kCentre, kZoom);
    for (auto _ : state) {
        // The offset goes 7, 14, … 3003, then 0, and climbs again, so one cycle is 430 frames, all
        // within the 16-column band of cached tiles.
        step = step > 3000 ? 0 : step + 7;
        screen.map->setCenterCoordinate(coordinateForPoint({start.x + step, start.y}, kZoom), false);
        // One update cycle moves the markers and repaints the changed area; that cycle is the
        // timed frame.
        UIUpdateCycle::current().run();
    }
}
BENCHMARK(BM_MapPanFrame)->Unit(benchmark::kMillisecond);

std::size_t residentBytes()
{
    std::ifstream statm("/proc/self/statm");
    std::size_t pages = 0, resident = 0;
    statm >> pages >> resident;
    // The second field of /proc/self/statm is the resident page count, multiplied here by 4096.
    return resident * 4096;
}

// 1,000 decoded tiles (250 MiB) pass through a cache of 48 MiB.
void BM_TileCacheMemoryFull(benchmark::State& state)
{
    installMapEnvironment();
    TileSource::Options o;
    o.urlTemplate = "http://127.0.0.1:9/{z}/{x}/{y}.png";
    o.cacheDir = "/nonexistent/lingdu-bench-tiles";
    std::size_t before = residentBytes(), peak = before;
    for (auto _ : state) {
        // A new TileSource in each iteration, so every pass starts from an empty memory cache.
        TileSource source(o);
        for (int i = 0; i < 1000; ++i) {
            // All 1,000 keys are distinct (x = i at zoom 18), so every put adds a tile and none
            // replaces another.
            source.memory().put({18, i, 7}, TileImage::filled(256, 0.5, 0.5, 0.5));
            // Resident size is sampled at i = 0, 50, … 950, 20 samples per pass, to catch the peak
            // without reading /proc on every put.
            if (i % 50 == 0)
                peak = std::max(peak, residentBytes());
        }
        state.counters["cacheMiB"] = double(source.memory().bytes()) / (1 << 20);
    }
    state.counters["boundMiB"] = double(o.memoryBytes) / (1 << 20);
    // peak − before covers all three iterations, measured from before the first.
    state.counters["residentGrowthMiB"] = double(peak - before) / (1 << 20);
}
BENCHMARK(BM_TileCacheMemoryFull)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

BENCHMARK_MAIN();
