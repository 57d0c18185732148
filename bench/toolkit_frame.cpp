// Frame cost of the toolkit: a screen showing a 1,000-row table at scale 2, against
// drawing the same visible rectangles, texts and images directly with Cairo and Pango.
// Also a frame in which nothing changed, which must draw nothing.
#include "bench/BenchEnvironment.h"
#include "platform/foundation/Environment.h"
#include "platform/graphics/Image.h"
#include "platform/uikit/UITableView.h"
#include "platform/uikit/UIUpdateCycle.h"
#include "platform/uikit/UIWindow.h"
#include "platform/uikit/UIWindowRenderer.h"

#include <benchmark/benchmark.h>
#include <cairo.h>
#include <pango/pangocairo.h>

#include <memory>
#include <string>

using namespace platform;

namespace {

// Sizes are in points and the surfaces are kScale times larger in pixels, so 640 by 1136. The
// table below the kTop bar shows (568 − 64) / 64 = 7.875 rows' height at once.
const double kWidth = 320, kHeight = 568, kScale = 2, kTop = 64, kRow = 64;
const Color kScreen = Color::colorWithRed(46 / 255.0, 50 / 255.0, 62 / 255.0);
const Color kGrey = Color::colorWithRed(136 / 255.0, 136 / 255.0, 136 / 255.0);

std::string rowName(long row) { return "免费WiFi热点 " + std::to_string(row); }
// Row 500 reads "3515m" (15 + 500 × 7).
std::string rowDistance(long row) { return std::to_string(15 + row * 7) + "m"; }

// The list screen's rows: icon, name, distance and separator, found again by tag.
class Rows : public UITableViewDataSource, public UITableViewDelegate {
public:
    long numberOfRowsInSection(UITableView&, long) override { return 1000; }
    double heightForRowAtIndexPath(UITableView&, const NSIndexPath&) override { return kRow; }
    // Only a newly made cell gets subviews. A dequeued cell keeps the ones it was built with, so
    // the code after the if only refreshes colours and texts.
    std::shared_ptr<UITableViewCell> cellForRowAtIndexPath(UITableView& tv, const NSIndexPath& ip) override
    {
        auto cell = tv.dequeueReusableCellWithIdentifier("Cell");
        if (!cell) {
            cell = std::make_shared<UITableViewCell>(UITableViewCellStyle::Default, "Cell");
            auto icon = std::make_shared<UIImageView>(UIImage::imageNamed("wifi_icon_free"));
            CGSize s = icon->frame().size;
            // Centres the icon in the 64-point row from the image's own size.
            icon->setFrame(CGRectMake(15, (kRow - s.height) / 2, s.width, s.height));
            icon->setTag(41);
            // The name spans x 62 to 208, leaving room for the distance label at 225 to 305, which
            // ends 15 points from the right edge.
            auto name = std::make_shared<UILabel>(CGRectMake(62, 0, kWidth - 174, kRow));
            name->setTextColor(Color::whiteColor());
            name->setTag(11);
            auto distance = std::make_shared<UILabel>(CGRectMake(kWidth - 95, 0, 80, kRow));
            distance->setFont(Font::systemFontOfSize(14));
            distance->setTextColor(kGrey);
            distance->setTextAlignment(NSTextAlignment::Right);
            distance->setTag(21);
            // The separator fills the last half point of the row, starting under the text rather
            // than under the icon.
            auto line = std::make_shared<UIView>(CGRectMake(62, 63.5, kWidth - 62, 0.5));
            line->setBackgroundColor(Color::colorWithWhite(1, 0.08));
            line->setTag(31);
            for (auto& v : std::vector<std::shared_ptr<UIView>>{icon, name, distance, line})
                cell->contentView()->addSubview(v);
        }
        // Colours are set on every call, so reused cells get them too.
        cell->setBackgroundColor(kScreen);
        cell->contentView()->setBackgroundColor(kScreen);
        std::static_pointer_cast<UILabel>(cell->viewWithTag(11))->setText(rowName(ip.row));
        std::static_pointer_cast<UILabel>(cell->viewWithTag(21))->setText(rowDistance(ip.row));
        return cell;
    }
};

struct Screen {
    std::shared_ptr<UIWindow> window;
    std::shared_ptr<Rows> rows = std::make_shared<Rows>();
    std::shared_ptr<UITableView> table;
    std::unique_ptr<UIWindowRenderer> renderer;

    Screen()
    {
        // The bench environment is installed before any view, image or font is made.
        installBenchEnvironment();
        window = std::make_shared<UIWindow>(CGRectMake(0, 0, kWidth, kHeight));
        window->setBackgroundColor(kScreen);
        auto bar = std::make_shared<UIView>(CGRectMake(0, 0, kWidth, kTop));
        bar->setBackgroundColor(Color::colorWithRed(38 / 255.0, 42 / 255.0, 52 / 255.0));
        table = std::make_shared<UITableView>(CGRectMake(0, kTop, kWidth, kHeight - kTop));
        table->setBackgroundColor(Color::clearColor());
        table->setSeparatorStyle(UITableViewCellSeparatorStyle::None);
        table->setDataSource(rows);
        table->setDelegate(rows);
        window->addSubview(table);
        window->addSubview(bar);
        renderer = std::make_unique<UIWindowRenderer>(window, kScale);
        // The first run lays out the table at offset 0. The second lays it out at 32020, where
        // rows 500 to 508 are visible: 20 points of row 500 are hidden above, and 12 points of row
        // 508 show at the bottom.
        UIUpdateCycle::current().run();
        table->setContentOffset({0, 500 * kRow + 20}); // mid-list, rows cut at both edges
        UIUpdateCycle::current().run();
    }
};

void BM_ToolkitFullFrame(benchmark::State& state)
{
    Screen screen;
    for (auto _ : state) {
        // Marking the whole window dirty makes each render repaint everything; without it, render
        // has nothing to draw, as in the idle benchmark.
        screen.window->addDirtyRect(screen.window->bounds());
        screen.renderer->render();
    }
    // Read after the loop, from the cells visible at the final offset.
    state.counters["cells"] = double(screen.table->visibleCells().size());
}
BENCHMARK(BM_ToolkitFullFrame)->Unit(benchmark::kMicrosecond);

// A frame after a scroll step: layout (cell reuse and refill) plus the full repaint.
void BM_ToolkitScrollFrame(benchmark::State& state)
{
    Screen screen;
    double y = screen.table->contentOffset().y;
    for (auto _ : state) {
        // Steps of 7 points wrap from past row 900 back to row 100, so scrolling never reaches
        // either end of the 1000 rows. Each step only runs the update cycle.
        y += 7;
        if (y > 900 * kRow)
            y = 100 * kRow;
        screen.table->setContentOffset({0, y});
        UIUpdateCycle::current().run();
    }
    state.counters["rowsFilled"] = double(screen.table->cellsCreated());
}
BENCHMARK(BM_ToolkitScrollFrame)->Unit(benchmark::kMicrosecond);

void BM_ToolkitIdleFrame(benchmark::State& state)
{
    Screen screen;
    // The baseline is taken after setup, so the counter counts only views drawn by the idle
    // renders in the loop.
    std::uint64_t drawn = screen.renderer->viewsDrawn();
    for (auto _ : state)
        benchmark::DoNotOptimize(screen.renderer->render());
    state.counters["viewsDrawn"] = double(screen.renderer->viewsDrawn() - drawn);
}
BENCHMARK(BM_ToolkitIdleFrame)->Unit(benchmark::kNanosecond);

// The same picture drawn straight onto Cairo with Pango; `prebuilt` keeps the layouts.
void directFrame(benchmark::State& state, bool prebuilt)
{
    installBenchEnvironment();
    cairo_surface_t* surface =
        cairo_image_surface_create(CAIRO_FORMAT_ARGB32, int(kWidth * kScale), int(kHeight * kScale));
    auto icon = Image::named("wifi_icon_free");
    // The icon raster is made at scale 2. It is later drawn under a 1/kScale scale, so its pixels
    // land one-to-one on the surface.
    cairo_surface_t* iconRaster = icon->rasterAtScale(kScale);
    const double ih = icon->size().height;
    PangoFontDescription* f17 = Font::systemFontOfSize(17).newDescription();
    PangoFontDescription* f14 = Font::systemFontOfSize(14).newDescription();
    double offset = 500 * kRow + 20;
    // These are the same rows the toolkit shows: first = 32020 / 64 → 500, last = (32020 + 504) /
    // 64 → 508, nine rows.
    long first = long(offset / kRow), last = long((offset + kHeight - kTop) / kRow);
    std::vector<std::pair<PangoLayout*, PangoLayout*>> kept;
    cairo_t* cr = cairo_create(surface);
    // From here on, all coordinates are in points, as in the toolkit screen.
    cairo_scale(cr, kScale, kScale);
    // Each layout has the label's width in Pango units and is ellipsized at its end, matching the
    // name and distance labels' frames.
    auto makeLayout = [&](const std::string& text, PangoFontDescription* font, double width, PangoAlignment align) {
        PangoLayout* l = pango_cairo_create_layout(cr);
        pango_layout_set_font_description(l, font);
        pango_layout_set_text(l, text.c_str(), -1);
        pango_layout_set_width(l, int(width * PANGO_SCALE));
        pango_layout_set_ellipsize(l, PANGO_ELLIPSIZE_END);
        pango_layout_set_alignment(l, align);
        return l;
    };
    // With prebuilt set, the nine pairs of layouts are made once, outside the timed loop, and
    // indexed by r − first.
    if (prebuilt)
        for (long r = first; r <= last; ++r)
            kept.push_back({makeLayout(rowName(r), f17, kWidth - 174, PANGO_ALIGN_LEFT),
                            makeLayout(rowDistance(r), f14, 80, PANGO_ALIGN_RIGHT)});
    for (auto _ : state) {
        cairo_set_source_rgb(cr, kScreen.red, kScreen.green, kScreen.blue);
        cairo_paint(cr);
        cairo_save(cr);
        cairo_rectangle(cr, 0, kTop, kWidth, kHeight - kTop);
        cairo_clip(cr);
        for (long r = first; r <= last; ++r) {
            // For row 500, y = 64 + 32000 − 32020 = 44, so its top 20 points fall outside the
            // clip.
            double y = kTop + r * kRow - offset;
            cairo_set_source_rgb(cr, kScreen.red, kScreen.green, kScreen.blue);
            cairo_rectangle(cr, 0, y, kWidth, kRow);
            cairo_fill(cr);
            cairo_save(cr);
            cairo_translate(cr, 15, y + (kRow - ih) / 2);
            // This undoes the surface scale for the raster, so its pixel size becomes its point
            // size.
            cairo_scale(cr, 1 / kScale, 1 / kScale);
            cairo_set_source_surface(cr, iconRaster, 0, 0);
            cairo_paint(cr);
            cairo_restore(cr);
            PangoLayout* name = prebuilt ? kept[std::size_t(r - first)].first
                                         : makeLayout(rowName(r), f17, kWidth - 174, PANGO_ALIGN_LEFT);
            PangoLayout* dist =
                prebuilt ? kept[std::size_t(r - first)].second : makeLayout(rowDistance(r), f14, 80, PANGO_ALIGN_RIGHT);
            int w, h;
            pango_layout_get_pixel_size(name, &w, &h);
            cairo_set_source_rgb(cr, 1, 1, 1);
            // Text is centred vertically from the layout's pixel height.
            cairo_move_to(cr, 62, y + (kRow - h) / 2);
            pango_cairo_show_layout(cr, name);
            pango_layout_get_pixel_size(dist, &w, &h);
            cairo_set_source_rgb(cr, kGrey.red, kGrey.green, kGrey.blue);
            cairo_move_to(cr, kWidth - 95, y + (kRow - h) / 2);
            pango_cairo_show_layout(cr, dist);
            // Layouts made in this iteration are released here; prebuilt ones live until the loop
            // ends.
            if (!prebuilt) {
                g_object_unref(name);
                g_object_unref(dist);
            }
            cairo_set_source_rgba(cr, 1, 1, 1, 0.08);
            cairo_rectangle(cr, 62, y + 63.5, kWidth - 62, 0.5);
            cairo_fill(cr);
        }
        cairo_restore(cr);
        // The bar is painted last, after the clip is restored, over the top 64 points.
        cairo_set_source_rgb(cr, 38 / 255.0, 42 / 255.0, 52 / 255.0);
        cairo_rectangle(cr, 0, 0, kWidth, kTop);
        cairo_fill(cr);
        // Flushing makes Cairo finish pending drawing inside the timed iteration.
        cairo_surface_flush(surface);
    }
    for (auto& [a, b] : kept) {
        g_object_unref(a);
        g_object_unref(b);
    }
    cairo_destroy(cr);
    pango_font_description_free(f17);
    pango_font_description_free(f14);
    cairo_surface_destroy(surface);
}

// The same frame is timed once with layouts built per row per frame and once with them kept.
void BM_DirectCairoPango(benchmark::State& state) { directFrame(state, false); }
void BM_DirectCairoPangoPrebuiltLayouts(benchmark::State& state) { directFrame(state, true); }
BENCHMARK(BM_DirectCairoPango)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DirectCairoPangoPrebuiltLayouts)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
