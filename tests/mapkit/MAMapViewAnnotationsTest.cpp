// Annotation views on the map: placement, reuse, selection by tap, panning by drag.
#include "platform/graphics/Canvas.h"
#include "platform/mapkit/MAMapView.h"
#include "platform/mapkit/MapBackdrop.h"
#include "platform/mapkit/MapGroupBadge.h"
#include "platform/positioning/FixedPositionSource.h"

#include <cairo.h>

#include "platform/uikit/UITouchDriver.h"
#include "platform/uikit/UIWindow.h"
#include "tests/support/TestEnvironment.h"
#include <cmath>

#include <gtest/gtest.h>

using namespace mapkit;
using platform::CGPoint;

namespace {

// An annotation at a fixed coordinate. `c` is public so the delegate can log its latitude.
struct Pin : MAAnnotation {
    explicit Pin(CLLocationCoordinate2D c)
        : c(c)
    {
    }
    CLLocationCoordinate2D coordinate() const override { return c; }
    CLLocationCoordinate2D c;
};

// An overlay with a zero coordinate, used only to check adding and removing.
struct Shape : MAOverlay {
    CLLocationCoordinate2D coordinate() const override { return {}; }
};

// `made` counts only newly built views, not dequeued ones. `events` logs select and deselect with
// the latitude through std::to_string, which prints six decimals.
struct Delegate : MAMapViewDelegate {
    int made = 0;
    std::vector<std::string> events;
    bool onMainThread = true;
    std::shared_ptr<MAAnnotationView> viewForAnnotation(MAMapView& map, const std::shared_ptr<MAAnnotation>& a) override
    {
        // Returning null for the user location leaves that annotation with no view from this
        // delegate.
        if (std::dynamic_pointer_cast<MAUserLocation>(a))
            return nullptr;
        // A queued "pin" view is reused first; a new one is built only when the queue is empty.
        auto view = map.dequeueReusableAnnotationViewWithIdentifier("pin");
        if (!view) {
            ++made;
            view = MAAnnotationView::initWithAnnotation(a, "pin");
            view->setImage(platform::UIImage::imageNamed("wifi_icon_locate"));
        }
        return view;
    }
    void didSelectAnnotationView(MAMapView&, const std::shared_ptr<MAAnnotationView>& v) override
    {
        onMainThread = onMainThread && platform::MainLoop::isMainThread();
        // The static cast relies on every annotation in these tests being a Pin.
        events.push_back("select " + std::to_string(std::static_pointer_cast<Pin>(v->annotation())->c.latitude));
    }
    void didDeselectAnnotationView(MAMapView&, const std::shared_ptr<MAAnnotationView>& v) override
    {
        events.push_back("deselect " + std::to_string(std::static_pointer_cast<Pin>(v->annotation())->c.latitude));
    }
};

// The map fills the 320×504 area under a 64-point bar in a 320×568 window, at zoom 17. The run
// loop lays it out before any test begins.
struct MapFixture {
    MapFixture()
    {
        window->makeKeyAndVisible();
        map->setDelegate(delegate);
        map->setZoomLevel(17, false);
        map->setCenterCoordinate(centre, false);
        window->addSubview(map);
        t.loop().runUntilIdle();
    }
    // A coordinate `dx`, `dy` points from the centre at the current zoom.
    CLLocationCoordinate2D at(double dx, double dy) const { return map->convertPoint({160 + dx, 252 + dy}); }

    testing_support::TestEnvironment t;
    CLLocationCoordinate2D centre{31.2304, 121.4737};
    std::shared_ptr<platform::UIWindow> window =
        std::make_shared<platform::UIWindow>(platform::CGRect{{0, 0}, {320, 568}});
    std::shared_ptr<MAMapView> map = MAMapView::initWithFrame({{0, 64}, {320, 504}});
    std::shared_ptr<Delegate> delegate = std::make_shared<Delegate>();
};

} // namespace

TEST(MAMapViewAnnotations, ViewsSitOnTheirCoordinatesAndFollowThePan)
{
    MapFixture f;
    auto a = std::make_shared<Pin>(f.at(40, -30));
    f.map->addAnnotation(a);
    auto view = f.map->viewForAnnotation(a);
    ASSERT_TRUE(view);
    EXPECT_EQ(view->superview(), f.map);
    EXPECT_NEAR(view->center().x, 200, 1e-6);
    EXPECT_NEAR(view->center().y, 222, 1e-6);
    auto inWindow = f.map->convertCoordinate(a->coordinate(), nullptr);
    // In window coordinates the same point is 64 points lower, below the bar.
    EXPECT_NEAR(inWindow.y, 222 + 64, 1e-6);

    // Dragging the ground moves the map with the finger, and the marker with it.
    ASSERT_TRUE(platform::UITouchDriver::dragFromCenter(*f.map, -50, 20));
    EXPECT_NEAR(view->center().x, 150, 1e-6);
    // The drag of -50, 20 moves the marker by the same amount: from (200, 222) to (150, 242).
    EXPECT_NEAR(view->center().y, 242, 1e-6);
    // A drag turns off user tracking.
    EXPECT_EQ(f.map->userTrackingMode(), MAUserTrackingModeNone);
    EXPECT_TRUE(f.delegate->events.empty()) << "a drag selects nothing";
}

TEST(MAMapViewAnnotations, ViewsLeavingTheAreaAreReused)
{
    MapFixture f;
    std::vector<std::shared_ptr<MAAnnotation>> pins;
    for (int i = 0; i < 5; ++i)
        pins.push_back(std::make_shared<Pin>(f.at(-100 + 50 * i, 0)));
    // The sixth pin has a NaN latitude. It still counts as an annotation but never gets a view, so
    // only five are made.
    pins.push_back(std::make_shared<Pin>(CLLocationCoordinate2D{std::nan(""), 121}));
    f.map->addAnnotations(pins);
    EXPECT_EQ(f.delegate->made, 5);
    EXPECT_EQ(f.map->annotations().size(), 6u);
    // Far away: every view goes back to the queue; back again: the same views serve.
    f.map->setCenterCoordinate({f.centre.latitude + 1, f.centre.longitude}, false);
    // One degree north puts all five out of view, and every view goes to the queue.
    EXPECT_EQ(f.map->reuseQueueSize(), 5u);
    f.map->setCenterCoordinate(f.centre, false);
    EXPECT_EQ(f.map->reuseQueueSize(), 0u);
    EXPECT_EQ(f.delegate->made, 5);
    for (int i = 0; i < 5; ++i)
        EXPECT_NEAR(f.map->viewForAnnotation(pins[i])->center().x, 60 + 50 * i, 1e-6);

    f.map->addOverlay(std::make_shared<Shape>());
    f.map->removeOverlays(f.map->overlays());
    EXPECT_TRUE(f.map->overlays().empty());
    f.map->removeAnnotations(f.map->annotations());
    EXPECT_TRUE(f.map->annotations().empty());
    // Removing every annotation sends the five views to the queue and removes them from the map's
    // subviews.
    EXPECT_EQ(f.map->reuseQueueSize(), 5u);
    for (const auto& v : f.map->subviews())
        EXPECT_FALSE(std::dynamic_pointer_cast<MAAnnotationView>(v)) << "only the map's own buttons stay";
}

TEST(MAMapViewAnnotations, TapsSelectAndDeselect)
{
    MapFixture f;
    // This pin sits exactly at the centre, so it logs as "31.230400".
    auto a = std::make_shared<Pin>(CLLocationCoordinate2D{31.2304, 121.4737});
    auto b = std::make_shared<Pin>(f.at(80, 80));
    f.map->addAnnotations({a, b});
    f.t.loop().runUntilIdle();
    ASSERT_TRUE(platform::UITouchDriver::tap(*f.map->viewForAnnotation(a)));
    ASSERT_TRUE(platform::UITouchDriver::tap(*f.map->viewForAnnotation(a)));
    ASSERT_TRUE(platform::UITouchDriver::tap(*f.map->viewForAnnotation(b)));
    // The taps select a, tap a again to deselect it, select b, then tap bare ground to deselect b:
    // four events.
    ASSERT_TRUE(platform::UITouchDriver::tapAt(*f.map, {200, 420})); // the ground
    EXPECT_EQ(
        f.delegate->events,
        (std::vector<std::string>{"select 31.230400", "deselect 31.230400", "select " + std::to_string(b->c.latitude),
                                  "deselect " + std::to_string(b->c.latitude)}));
    EXPECT_TRUE(f.delegate->onMainThread);
    EXPECT_TRUE(f.map->selectedAnnotations().empty());
    // A view its owner deselected is selected again by the next tap.
    ASSERT_TRUE(platform::UITouchDriver::tap(*f.map->viewForAnnotation(a)));
    f.map->viewForAnnotation(a)->setSelected(false);
    f.t.loop().advance(1); // quick taps at one place would be a double tap
    ASSERT_TRUE(platform::UITouchDriver::tap(*f.map->viewForAnnotation(a)));
    // Three more events follow the first four, so the view is selected again after
    // setSelected(false).
    EXPECT_EQ(f.delegate->events.size(), 7u);
}

TEST(MAMapViewAnnotations, SouthernMarkersOverlapNorthernOnesUnderTheOwnersControls)
{
    MapFixture f;
    auto control = std::make_shared<platform::UIView>(platform::CGRect{{10, 440}, {40, 40}});
    f.map->addSubview(control);
    auto north = std::make_shared<Pin>(f.at(0, -40));
    auto middle = std::make_shared<Pin>(f.at(5, 0));
    auto south = std::make_shared<Pin>(f.at(10, 40));
    // They are added middle, south, north, but stacked by latitude: north lowest, south above it,
    // all below the map's buttons and the owner's control.
    f.map->addAnnotations({middle, south, north});
    const auto& views = f.map->subviews();
    ASSERT_EQ(views.size(), 6u); // the markers, the map's zoom buttons, the owner's control
    EXPECT_EQ(views[0], f.map->viewForAnnotation(north));
    EXPECT_EQ(views[1], f.map->viewForAnnotation(middle));
    EXPECT_EQ(views[2], f.map->viewForAnnotation(south));
    EXPECT_EQ(views[3], f.map->zoomInButton());
    // Index 4 is the second zoom button, between the zoom-in button and the control.
    EXPECT_EQ(views[5], control);
    // A selected marker raised over everything (for its callout) goes back to its place
    // under the controls when it is deselected, by the map or by its owner.
    for (bool byOwner : {false, true}) {
        auto raised = f.map->viewForAnnotation(north);
        f.map->selectAnnotation(north, false);
        // This mimics an owner raising a selected marker above everything, as the map screen does
        // for its callout.
        f.map->bringSubviewToFront(raised);
        ASSERT_EQ(views.back(), raised);
        if (byOwner)
            raised->setSelected(false);
        else
            f.map->deselectAnnotation(north, false);
        // Either way of deselecting puts the marker back at index 0, under the control, which is
        // at index 5 again.
        EXPECT_EQ(views[0], raised) << byOwner;
        EXPECT_EQ(views[5], control) << byOwner;
    }
}

TEST(MAMapViewAnnotations, OverlappingMarkersBelowStreetLevelShowAsOneBadgeThatZoomsInOnATap)
{
    MapFixture f;
    // 10 and 5 points apart at zoom 17; the third far from both.
    auto first = std::make_shared<Pin>(f.at(0, 0));
    auto second = std::make_shared<Pin>(f.at(10, 5));
    auto far = std::make_shared<Pin>(f.at(-160, 200));
    f.map->addAnnotations({first, second, far});
    EXPECT_TRUE(f.map->groupBadges().empty()) << "at street level every marker stands alone";
    for (auto& p : {first, second, far})
        EXPECT_TRUE(f.map->viewForAnnotation(p));

    // Two levels out they would overlap (2.5 and 1.25 points apart): one badge of two.
    f.map->setZoomLevel(15, false);
    ASSERT_EQ(f.map->groupBadges().size(), 1u);
    auto badge = f.map->groupBadges()[0];
    EXPECT_EQ(badge->count(), 2u);
    EXPECT_EQ(badge->descriptionText(), "2");
    EXPECT_TRUE(badge->superview());
    // Grouped markers have no views of their own.
    EXPECT_FALSE(f.map->viewForAnnotation(first));
    EXPECT_FALSE(f.map->viewForAnnotation(second));
    EXPECT_TRUE(f.map->viewForAnnotation(far)) << "40 and 50 points away: its own marker";
    const CGPoint at = badge->center();
    // The ground under the badge is kept to check that the zoom holds it in place.
    const auto ground = f.map->convertPoint(at);

    // A tap on the badge zooms in two levels around it: the markers come apart again.
    ASSERT_TRUE(platform::UITouchDriver::tap(*badge));
    f.t.loop().advance(1);
    // After the one-second animation, the shown zoom is 17 again, two levels in.
    EXPECT_DOUBLE_EQ(f.map->shownZoomLevel(), 17);
    const auto back = f.map->convertCoordinate(ground);
    EXPECT_NEAR(back.x, at.x, 1e-6);
    // The zoom is anchored on the badge: the same ground point maps back to the badge's screen
    // point.
    EXPECT_NEAR(back.y, at.y, 1e-6);
    EXPECT_TRUE(f.map->groupBadges().empty());
    EXPECT_FALSE(badge->superview());
    EXPECT_TRUE(f.map->viewForAnnotation(first) && f.map->viewForAnnotation(second));

    // The selected marker stays itself (its callout lives on it) at any zoom.
    f.map->selectAnnotation(first, false);
    f.map->setZoomLevel(15, false);
    EXPECT_TRUE(f.map->viewForAnnotation(first));
    // The selected marker is never grouped, so the second marker is alone and not a group either.
    EXPECT_TRUE(f.map->groupBadges().empty()) << "alone, the second is no group";
    EXPECT_TRUE(f.map->viewForAnnotation(second));
}

TEST(MapBackdrop, ScaleBarTakesARoundLength)
{
    struct Case {
        double metersPerPoint;
        double metres;
        const char* text;
    };
    const Case cases[] = {
        {1.0, 50, "50 m"}, {0.3, 20, "20 m"}, {30, 2000, "2 km"}, {0.01, 0.5, "0.5 m"}, {120, 5000, "5 km"}};
    for (const auto& c : cases) {
        auto bar = MapBackdrop::scaleBar(c.metersPerPoint, 80);
        EXPECT_DOUBLE_EQ(bar.metres, c.metres) << c.metersPerPoint;
        EXPECT_EQ(bar.text, c.text);
        EXPECT_LE(bar.points, 80);
        EXPECT_GT(bar.points, 30);
    }
    // Zero metres per point gives a bar of zero points.
    EXPECT_EQ(MapBackdrop::scaleBar(0, 80).points, 0);
}

TEST(MAMapViewDrawing, NeutralGroundTileGridAndTheUserWithItsAccuracy)
{
    testing_support::TestEnvironment t;
    t.env().positionSource = std::make_shared<platform::FixedPositionSource>(
        platform::CLLocation(31.2304, 121.4737), platform::kCLAuthorizationStatusAuthorizedWhenInUse);
    auto map = MAMapView::initWithFrame({{0, 0}, {320, 504}});
    map->setZoomLevel(17, false);
    map->setShowsUserLocation(true);
    map->setUserTrackingMode(MAUserTrackingModeFollow, false);
    t.loop().runUntilIdle();
    // A 1× surface makes pixel coordinates equal to view points.
    platform::Surface surface(320, 504, 1);
    cairo_t* cr = surface.createContext();
    platform::Canvas canvas(cr, 1);
    map->drawRect(canvas, map->bounds());
    // The cairo context is destroyed after drawing; the canvas does not outlive it here.
    cairo_destroy(cr);
    // The alpha byte is masked off, so only the colour is compared.
    auto rgb = [&](int x, int y) { return surface.pixelAt(x, y) & 0xffffff; };
    // The dot in the middle, the accuracy circle's tint around it, plain ground far off.
    EXPECT_EQ(rgb(160, 252), 0x1e88e5u);
    EXPECT_NE(rgb(160 + 20, 252), rgb(5, 5));
    auto ground = rgb(3, 3);
    // The red channel is above 0xd0 on the plain ground.
    EXPECT_GT((ground >> 16) & 0xff, 0xd0u);
    // One vertical tile edge crosses the view: a column that differs from the ground.
    auto topLeft = pointForCoordinate(map->centerCoordinate(), 17);
    // topLeft.x - 160 is the view's left edge in world points, and edge is the distance from there
    // to the next tile edge. For example, a left edge at 1000 with 256-point tiles gives ceil(1000
    // / 256) × 256 - 1000 = 24.
    int edge = int(std::ceil((topLeft.x - 160) / kTileSize) * kTileSize - (topLeft.x - 160));
    EXPECT_NE(rgb(edge, 20), ground) << edge;
}
