// The map moving: glides of animated centre and zoom changes, the fling after a drag,
// double tap, wheel and pinch zoom around a point, zoom limits. Time is the manual
// clock's; the map's frames are main-loop timers.
#include "platform/mapkit/MAMapView.h"
#include "platform/mapkit/MapMotion.h"
#include "platform/positioning/FixedPositionSource.h"
#include "platform/uikit/UITouchDriver.h"
#include "platform/uikit/UIWindow.h"
#include "tests/support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

using namespace mapkit;
using platform::CGPoint;

namespace {

// An annotation at a fixed coordinate; tests read c directly to compare it with where the map
// draws the pin.
struct Pin : MAAnnotation {
    explicit Pin(CLLocationCoordinate2D c)
        : c(c)
    {
    }
    CLLocationCoordinate2D coordinate() const override { return c; }
    CLLocationCoordinate2D c;
};

// Gives every annotation except the user location a "pin" view with an image, so a pin has a view
// to tap and follow, and logs selections and deselections in the order they happen.
struct Delegate : MAMapViewDelegate {
    std::vector<std::string> events;
    std::shared_ptr<MAAnnotationView> viewForAnnotation(MAMapView&, const std::shared_ptr<MAAnnotation>& a) override
    {
        if (std::dynamic_pointer_cast<MAUserLocation>(a))
            return nullptr;
        auto view = MAAnnotationView::initWithAnnotation(a, "pin");
        view->setImage(platform::UIImage::imageNamed("wifi_icon_locate"));
        return view;
    }
    void didSelectAnnotationView(MAMapView&, const std::shared_ptr<MAAnnotationView>&) override
    {
        events.push_back("select");
    }
    void didDeselectAnnotationView(MAMapView&, const std::shared_ptr<MAAnnotationView>&) override
    {
        events.push_back("deselect");
    }
};

// A map of 320 × 504 points under a 64-point bar, so its middle is (160, 252) in the
// map and (160, 316) in the window.
struct MapFixture {
    // Each test starts with a shown, still map at zoom 17 centred on centre: both values are set
    // without animation, and the loop is drained after the map joins the window.
    MapFixture()
    {
        window->makeKeyAndVisible();
        map->setDelegate(delegate);
        map->setZoomLevel(17, false);
        map->setCenterCoordinate(centre, false);
        window->addSubview(map);
        t.loop().runUntilIdle();
    }
    // The map's frame starts at y = 64, so only y shifts: map (160, 252) is window (160, 316).
    CGPoint inWindow(CGPoint p) const { return {p.x, p.y + 64}; }
    // Where `c` is drawn now, in the map's points.
    CGPoint shownAt(CLLocationCoordinate2D c) const { return map->convertCoordinate(c); }
    // A drag in the window: one move every `step` seconds by (dx, dy), released after `holdBeforeRelease`.
    void drag(CGPoint from, double dx, double dy, int moves, double step, double holdBeforeRelease = 0)
    {
        // From {200, 250} in the map, the touch starts at window (200, 314).
        CGPoint p = inWindow(from);
        window->touchBegan(p);
        for (int i = 1; i <= moves; ++i) {
            // The clock moves before each move, so every move lies step seconds after the last; 6
            // moves of −10 every 0.016 s cover 60 points in 0.096 s.
            t.loop().advance(step);
            p = {p.x + dx, p.y + dy};
            window->touchMoved(p);
        }
        // A non-zero hold puts time between the last move and the release; the tests use 0.2 s
        // when they want a release with no fling.
        t.loop().advance(holdBeforeRelease);
        window->touchEnded(p);
    }

    // Declared first because members are initialised in declaration order, so the environment
    // exists before the window and map below are made.
    testing_support::TestEnvironment t;
    CLLocationCoordinate2D centre{31.2304, 121.4737};
    std::shared_ptr<platform::UIWindow> window =
        std::make_shared<platform::UIWindow>(platform::CGRect{{0, 0}, {320, 568}});
    std::shared_ptr<MAMapView> map = MAMapView::initWithFrame({{0, 64}, {320, 504}});
    std::shared_ptr<Delegate> delegate = std::make_shared<Delegate>();
};

void expectNear(CGPoint actual, CGPoint expected, double tolerance = 1e-6)
{
    EXPECT_NEAR(actual.x, expected.x, tolerance);
    EXPECT_NEAR(actual.y, expected.y, tolerance);
}

// True whichever of a and b is larger and false at either end, so a value still at the start or
// already at the target fails.
bool strictlyBetween(double v, double a, double b) { return (v > a && v < b) || (v < a && v > b); }

constexpr double kGlide = MapMotion::kGlideDuration;
constexpr double kFrame = 1.0 / 60;

} // namespace

TEST(MapGestures, AnimatedCentreAndZoomGlideToTheirTargetsWithTheMarkersOnTheirPoints)
{
    MapFixture f;
    // The pin sits on the ground under map point (200, 150) at the starting zoom and centre.
    auto pin = std::make_shared<Pin>(f.map->convertPoint({200, 150}));
    f.map->addAnnotation(pin);
    const CLLocationCoordinate2D target{31.2354, 121.4787};

    // Both calls are animated, so the getters below return the targets at once, while the shown
    // getters still give zoom 17 and the fixture's centre.
    f.map->setCenterCoordinate(target, true);
    f.map->setZoomLevel(15, true);
    // The values are the targets at once; the picture starts where it was.
    EXPECT_DOUBLE_EQ(f.map->centerCoordinate().latitude, target.latitude);
    EXPECT_DOUBLE_EQ(f.map->zoomLevel(), 15);
    // Metres per point follow the target latitude and zoom 15, not the picture on screen.
    EXPECT_NEAR(f.map->metersPerPointForCurrentZoomLevel(), metersPerPoint(target.latitude, 15), 1e-9);
    EXPECT_DOUBLE_EQ(f.map->shownCenterCoordinate().latitude, f.centre.latitude);
    EXPECT_DOUBLE_EQ(f.map->shownZoomLevel(), 17);

    // A third of the way through, the shown centre and zoom both lie strictly between start and
    // target.
    f.t.loop().advance(kGlide / 3);
    auto mid = f.map->shownCenterCoordinate();
    EXPECT_TRUE(strictlyBetween(mid.latitude, f.centre.latitude, target.latitude)) << mid.latitude;
    EXPECT_TRUE(strictlyBetween(mid.longitude, f.centre.longitude, target.longitude)) << mid.longitude;
    EXPECT_TRUE(strictlyBetween(f.map->shownZoomLevel(), 17, 15)) << f.map->shownZoomLevel();
    EXPECT_TRUE(f.map->isMoving());
    // Annotation views follow every frame.
    expectNear(f.map->viewForAnnotation(pin)->center(), f.shownAt(pin->c));

    // One more whole glide, 4/3 of a glide in all, is past the end.
    f.t.loop().advance(kGlide);
    EXPECT_FALSE(f.map->isMoving());
    EXPECT_NEAR(f.map->shownCenterCoordinate().latitude, target.latitude, 1e-9);
    EXPECT_NEAR(f.map->shownCenterCoordinate().longitude, target.longitude, 1e-9);
    EXPECT_DOUBLE_EQ(f.map->shownZoomLevel(), 15);
    expectNear(f.map->viewForAnnotation(pin)->center(), f.shownAt(pin->c));
    // After the glide, the target coordinate is drawn at the map's middle, (160, 252).
    expectNear(f.shownAt(target), {160, 252});
    EXPECT_EQ(f.t.loop().pendingTimers(), 0u) << "no frames once the map stands still";
}

TEST(MapGestures, ANewGlideReplacesARunningOneFromWhereTheMapIsShown)
{
    MapFixture f;
    const CLLocationCoordinate2D first{31.2504, 121.4737}, second{31.2304, 121.5037};
    // The zoom and centre glides start together; only the centre glide is replaced below.
    f.map->setZoomLevel(16, true);
    f.map->setCenterCoordinate(first, true);
    f.t.loop().advance(kGlide / 2);
    const auto halfway = f.map->shownCenterCoordinate();
    ASSERT_TRUE(strictlyBetween(halfway.latitude, f.centre.latitude, first.latitude));

    // This glide starts from halfway: the shown latitude heads back down towards second's 31.2304
    // and the longitude heads east towards 121.5037.
    f.map->setCenterCoordinate(second, true);
    EXPECT_DOUBLE_EQ(f.map->centerCoordinate().longitude, second.longitude);
    // Two frames are enough to see the shown centre leave halfway in the direction of second.
    f.t.loop().advance(kFrame * 2);
    auto on = f.map->shownCenterCoordinate();
    EXPECT_TRUE(strictlyBetween(on.longitude, halfway.longitude, second.longitude)) << on.longitude;
    EXPECT_TRUE(strictlyBetween(on.latitude, halfway.latitude, second.latitude)) << on.latitude;

    f.t.loop().advance(kGlide);
    EXPECT_NEAR(f.map->shownCenterCoordinate().latitude, second.latitude, 1e-9);
    EXPECT_NEAR(f.map->shownCenterCoordinate().longitude, second.longitude, 1e-9);
    EXPECT_DOUBLE_EQ(f.map->shownZoomLevel(), 16) << "the replaced glide's zoom target still holds";

    // A jump while gliding: the centre holds the jump's value, the zoom glides on.
    f.map->setZoomLevel(18, true);
    // One frame into the zoom glide, the centre jumps without animation; after a glide, both the
    // jumped centre and zoom 18 hold.
    f.t.loop().advance(kFrame);
    f.map->setCenterCoordinate(f.centre, false);
    f.t.loop().advance(kGlide);
    EXPECT_NEAR(f.map->shownCenterCoordinate().latitude, f.centre.latitude, 1e-9);
    EXPECT_DOUBLE_EQ(f.map->shownZoomLevel(), 18);
}

TEST(MapGestures, AFlingSlidesOnSlowsDownAndStops)
{
    MapFixture f;
    // 10 points every 16 ms to the left: the content moves left at 625 points a second.
    f.drag({200, 250}, -10, 0, 6, 0.016);
    // Taken right after release, while the fling has only begun.
    const auto released = f.map->shownCenterCoordinate();
    ASSERT_TRUE(f.map->isMoving());
    // centerCoordinate() already names where the fling will rest, while the shown centre still
    // moves.
    const auto resting = f.map->centerCoordinate();

    std::vector<double> steps;
    double last = released.longitude;
    // The cap of 400 frames ends the loop if the fling never stops.
    while (f.map->isMoving() && steps.size() < 400) {
        f.t.loop().advance(kFrame);
        steps.push_back(f.map->shownCenterCoordinate().longitude - last);
        last = f.map->shownCenterCoordinate().longitude;
        // The drag was horizontal, so the fling never changes the latitude.
        EXPECT_NEAR(f.map->shownCenterCoordinate().latitude, released.latitude, 1e-9);
    }
    ASSERT_FALSE(f.map->isMoving()) << "the fling stops";
    ASSERT_GT(steps.size(), 10u);
    // The centre goes east (the content went west), each frame less than the one before.
    EXPECT_GT(steps.front(), 0);
    // Each step is checked against the one before, with 1e-12 of slack; the last step is left out
    // of the comparison.
    for (std::size_t i = 1; i + 1 < steps.size(); ++i)
        EXPECT_LE(steps[i], steps[i - 1] + 1e-12) << "frame " << i;
    EXPECT_NEAR(last, resting.longitude, 1e-9) << "it rests where centerCoordinate() said";
    // About speed × time constant: 625 × 0.325 ≈ 200 points, short of it by the stop speed's share.
    const double travelled = 160 - f.shownAt(released).x;
    // The released centre now sits left of the middle by the distance the map slid, so 160 minus
    // its x is that distance in points.
    EXPECT_GT(travelled, 170);
    EXPECT_LT(travelled, 205);
}

TEST(MapGestures, NoFlingAfterAPauseOrASameInstantDragAndATouchStopsOne)
{
    MapFixture f;
    // A 0.2 s hold after the last move means no fling.
    f.drag({200, 250}, -10, 0, 6, 0.016, 0.2); // held still before lifting
    EXPECT_FALSE(f.map->isMoving());
    // With every move at one instant, there is no elapsed time to take a speed from.
    ASSERT_TRUE(platform::UITouchDriver::dragFromCenter(*f.map, -80, 0)); // every move at one instant
    EXPECT_FALSE(f.map->isMoving());

    f.drag({200, 250}, -10, 0, 6, 0.016);
    ASSERT_TRUE(f.map->isMoving());
    // 0.1 s into a new fling.
    f.t.loop().advance(0.1);
    const auto touched = f.map->shownCenterCoordinate();
    // A touch down stops the fling at once, before any release.
    f.window->touchBegan(f.inWindow({100, 100}));
    EXPECT_FALSE(f.map->isMoving());
    f.t.loop().advance(1);
    f.window->touchEnded(f.inWindow({100, 100}));
    // A second with the finger down, then a lift without moving, leaves the centre exactly where
    // the touch caught it.
    EXPECT_DOUBLE_EQ(f.map->shownCenterCoordinate().longitude, touched.longitude);
}

TEST(MapGestures, DoubleTapZoomsInOneLevelAroundTheTappedPointAndSelectsOnce)
{
    MapFixture f;
    const CGPoint tapped{240, 120};
    // The ground under the tapped point before the zoom, checked below to stay under it.
    const auto ground = f.map->convertPoint(tapped);
    ASSERT_TRUE(platform::UITouchDriver::tapAt(*f.map, tapped));
    ASSERT_TRUE(platform::UITouchDriver::tapAt(*f.map, tapped));
    // Two taps close in time make a double tap: the target is 17 + 1 = 18 right after the second.
    EXPECT_DOUBLE_EQ(f.map->zoomLevel(), 18);
    f.t.loop().advance(kGlide / 2);
    EXPECT_TRUE(strictlyBetween(f.map->shownZoomLevel(), 17, 18));
    expectNear(f.shownAt(ground), tapped, 1e-6); // under the finger all the way
    f.t.loop().advance(kGlide);
    EXPECT_DOUBLE_EQ(f.map->shownZoomLevel(), 18);
    expectNear(f.shownAt(ground), tapped, 1e-6);

    // Taps apart in time are single taps: they zoom nothing.
    f.t.loop().advance(1);
    // With a second between taps, each tap stays single, and the shown zoom stays 18.
    ASSERT_TRUE(platform::UITouchDriver::tapAt(*f.map, tapped));
    f.t.loop().advance(1);
    ASSERT_TRUE(platform::UITouchDriver::tapAt(*f.map, tapped));
    f.t.loop().advance(1);
    EXPECT_DOUBLE_EQ(f.map->shownZoomLevel(), 18);

    // On a marker: the first tap selects, the second zooms without deselecting.
    auto pin = std::make_shared<Pin>(f.map->convertPoint({100, 300}));
    // At zoom 18 now, a pin under map point (100, 300).
    f.map->addAnnotation(pin);
    auto view = f.map->viewForAnnotation(pin);
    ASSERT_TRUE(view);
    // Two taps on the view: the first selects it, the second zooms from 18 to 19, and the log
    // holds one select and no deselect.
    ASSERT_TRUE(platform::UITouchDriver::tap(*view));
    ASSERT_TRUE(platform::UITouchDriver::tap(*view));
    f.t.loop().advance(1);
    EXPECT_EQ(f.delegate->events, std::vector<std::string>{"select"});
    EXPECT_DOUBLE_EQ(f.map->zoomLevel(), 19);
    EXPECT_EQ(f.map->selectedAnnotations().size(), 1u);
}

TEST(MapGestures, WheelOrTouchpadDecidesBetweenPanningAndZooming)
{
    using platform::UIWheelKind;
    // Each row gives a scroll delta, a wheel kind and the action wheelAction must choose. Without
    // Ctrl, any sideways part pans, a vertical notch step-zooms and fine vertical steps pan. With
    // Ctrl, vertical input step-zooms for a notch and smooth-zooms for a touchpad.
    const struct {
        const char* what;
        double dx, dy;
        UIWheelKind kind;
        MapWheelAction action;
    } cases[] = {
        {"a mouse wheel's notch", 0, -40, {true, false}, MapWheelAction::StepZoom},
        {"a touchpad's fine vertical steps", 0, -13.5, {false, false}, MapWheelAction::Pan},
        {"a touchpad's sideways scroll", 12, 0, {false, false}, MapWheelAction::Pan},
        {"a tilted wheel's notch sideways", 40, 0, {true, false}, MapWheelAction::Pan},
        {"whole steps with a sideways part", 40, -40, {true, false}, MapWheelAction::Pan},
        {"Ctrl and a notch", 0, 40, {true, true}, MapWheelAction::StepZoom},
        {"Ctrl and a touchpad (a pinch on many pads)", 0, -7.25, {false, true}, MapWheelAction::SmoothZoom},
    };
    // wheelAction is called as a static, with no map, and each failing row names its case.
    for (const auto& c : cases)
        EXPECT_EQ(MAMapView::wheelAction(c.dx, c.dy, c.kind), c.action) << c.what;
}

TEST(MapGestures, WheelNotchesZoomAroundThePointerAndSettleOnAWholeLevel)
{
    MapFixture f;
    const CGPoint pointer{60, 400};
    const auto ground = f.map->convertPoint(pointer);
    f.window->scrollWheel(f.inWindow(pointer), 0, -40); // one notch away from the user: in
    // One notch of −40 adds half a level: from 17 to a target of 17.5.
    EXPECT_DOUBLE_EQ(f.map->zoomLevel(), 17.5) << "where it is going";
    EXPECT_TRUE(f.map->isMoving());
    f.t.loop().advance(0.1);
    // 0.1 s later, before the first glide ends, the second notch adds to the target rather than to
    // the shown zoom: 17.5 + 0.5 = 18.
    f.window->scrollWheel(f.inWindow(pointer), 0, -40); // notches add up
    EXPECT_DOUBLE_EQ(f.map->zoomLevel(), 18);
    f.t.loop().advance(0.1);
    f.window->scrollWheel(f.inWindow(pointer), 0, -40);
    // A third notch makes the target 18.5; after 2 s the zoom has settled on 19, the next whole
    // level in.
    f.t.loop().advance(2);
    // Settled on the next whole level in, the ground still under the pointer.
    EXPECT_DOUBLE_EQ(f.map->shownZoomLevel(), 19);
    expectNear(f.shownAt(ground), pointer, 1e-6);
    EXPECT_FALSE(f.map->isMoving());
    // Wheel zooming leaves the map with no user tracking mode.
    EXPECT_EQ(f.map->userTrackingMode(), MAUserTrackingModeNone);

    f.window->scrollWheel(f.inWindow(pointer), 0, 40); // one notch out: half a level, then the level below
    f.t.loop().advance(2);
    EXPECT_DOUBLE_EQ(f.map->shownZoomLevel(), 18);
    expectNear(f.shownAt(ground), pointer, 1e-6);

    // Ctrl with a touchpad: the zoom follows the fingers at once, then goes to the nearest level.
    platform::UIWheelKind pad{false, true};
    f.window->scrollWheel(f.inWindow(pointer), 0, 24, pad);
    // From 18, the shown zoom moves at once, without a glide, to 17.7, then settles on 18, the
    // nearest whole level.
    EXPECT_DOUBLE_EQ(f.map->shownZoomLevel(), 17.7);
    f.t.loop().advance(2);
    EXPECT_DOUBLE_EQ(f.map->shownZoomLevel(), 18);
    expectNear(f.shownAt(ground), pointer, 1e-6);
}

TEST(MapGestures, ATouchpadScrollPansTheMapAndKeepsTheZoom)
{
    MapFixture f;
    const CGPoint middle{160, 252};
    // The coordinate under the point 30 right of and 12.5 below the middle.
    const auto east = f.map->convertPoint({middle.x + 30, middle.y + 12.5});
    // The two scrolls sum to (30, 12.5), from 20 + 10 and 7.5 + 5, which brings that point to the
    // middle.
    f.window->scrollWheel(f.inWindow({100, 100}), 20, 7.5, {false, false});
    f.window->scrollWheel(f.inWindow({100, 100}), 10, 5, {false, false});
    // What was 30 right and 12.5 below the middle is there now, at once, at the same zoom.
    expectNear(f.shownAt(east), middle, 1e-6);
    EXPECT_DOUBLE_EQ(f.map->zoomLevel(), 17);
    // A pan applies at once, with no glide left running.
    EXPECT_FALSE(f.map->isMoving());
    f.t.loop().advance(2);
    EXPECT_DOUBLE_EQ(f.map->zoomLevel(), 17) << "panning never settles the zoom";
}

TEST(MapGestures, ZoomButtonsStepWholeLevelsWithinTheLimits)
{
    MapFixture f;
    auto in = f.map->zoomInButton(), out = f.map->zoomOutButton();
    ASSERT_TRUE(in && out);
    // Both buttons are 40 × 40 at x = 10 in a 504-high map: zoom out spans y 396 to 436, 68 above
    // the bottom, and zoom in spans 348 to 388, 8 points above it.
    EXPECT_EQ(in->frame(), platform::CGRectMake(10, 504 - 68 - 88, 40, 40));
    EXPECT_EQ(out->frame(), platform::CGRectMake(10, 504 - 68 - 40, 40, 40));
    // Each tap waits a glide and a frame, so the next one starts from a finished zoom.
    auto tap = [&](const std::shared_ptr<platform::UIButton>& b) {
        ASSERT_TRUE(platform::UITouchDriver::tap(*b));
        f.t.loop().advance(kGlide + kFrame);
    };
    const auto centre = f.map->centerCoordinate();
    tap(in);
    EXPECT_DOUBLE_EQ(f.map->shownZoomLevel(), 18);
    EXPECT_NEAR(f.map->shownCenterCoordinate().latitude, centre.latitude, 1e-9) << "around the middle";
    // The first tap goes from 18 to 19; the second, at 19, leaves it there.
    tap(in);
    tap(in);
    EXPECT_DOUBLE_EQ(f.map->shownZoomLevel(), 19);
    // From a non-whole 4.6, one tap out lands on 4, the whole level below, not 3.6; the next two
    // stop at 3.
    f.map->setZoomLevel(4.6, false);
    tap(out);
    EXPECT_DOUBLE_EQ(f.map->shownZoomLevel(), 4);
    tap(out);
    tap(out);
    EXPECT_DOUBLE_EQ(f.map->shownZoomLevel(), 3);
}

TEST(MapGestures, FollowingEndsWithADragAZoomOrASelectionAndTheLocateCentringResumesIt)
{
    MapFixture f;
    auto source = std::make_shared<platform::FixedPositionSource>(platform::CLLocation(31.2304, 121.4737),
                                                                  platform::kCLAuthorizationStatusAuthorizedWhenInUse);
    f.t.env().positionSource = source;
    f.map->setShowsUserLocation(true);
    f.t.loop().runUntilIdle();
    // Each move waits a glide and a frame, so a following map has finished gliding to the new fix.
    auto moveUser = [&](double lat) {
        source->setPosition(platform::CLLocation(lat, 121.4737));
        f.t.loop().advance(kGlide + kFrame);
    };
    auto follow = [&] {
        f.map->setUserTrackingMode(MAUserTrackingModeFollow, true);
        moveUser(31.2310);
        EXPECT_NEAR(f.map->centerCoordinate().latitude, 31.2310, 1e-9) << "following";
    };
    // Four ways to end following: a drag released after a 0.2 s hold with no fling, a wheel notch,
    // the zoom out button, and selecting a marker.
    const std::function<void()> ends[] = {
        [&] {
            f.drag({160, 300}, 0, 20, 4, 0.05, 0.2);
        },
        [&] {
            f.window->scrollWheel(f.inWindow({100, 100}), 0, -40);
        },
        [&] { ASSERT_TRUE(platform::UITouchDriver::tap(*f.map->zoomOutButton())); },
        [&] {
            auto pin = std::make_shared<Pin>(f.map->convertPoint({250, 100}));
            f.map->addAnnotation(pin);
            f.map->selectAnnotation(pin, true);
            ASSERT_EQ(f.map->selectedAnnotations().size(), 1u);
        },
    };
    for (const auto& end : ends) {
        follow();
        end();
        // A second lets any glide the gesture began run out before the checks.
        f.t.loop().advance(1);
        EXPECT_EQ(f.map->userTrackingMode(), MAUserTrackingModeNone);
        const auto shown = f.map->centerCoordinate();
        moveUser(31.2320);
        EXPECT_DOUBLE_EQ(f.map->centerCoordinate().latitude, shown.latitude) << "the next fix leaves the map be";
        // Selections are cleared so each round starts with nothing selected.
        for (const auto& a : f.map->selectedAnnotations())
            f.map->deselectAnnotation(a, false);
    }
    // The locate button centres on the user's own position: following again.
    f.map->setCenterCoordinate(f.map->userLocation()->coordinate(), true);
    EXPECT_EQ(f.map->userTrackingMode(), MAUserTrackingModeFollow);
    moveUser(31.2330);
    EXPECT_NEAR(f.map->centerCoordinate().latitude, 31.2330, 1e-9);
    // Elsewhere it does not.
    f.map->setUserTrackingMode(MAUserTrackingModeNone, false);
    // Following was turned off by a call, not by a gesture, so centring on the user does not bring
    // it back.
    f.map->setCenterCoordinate(f.map->userLocation()->coordinate(), true);
    EXPECT_EQ(f.map->userTrackingMode(), MAUserTrackingModeNone) << "only after a gesture ended following";
}

TEST(MapGestures, PinchZoomsAroundTheFingersAndTheGroundFollowsThem)
{
    MapFixture f;
    auto pinch = f.map->pinchGestureRecognizer();
    ASSERT_TRUE(pinch);
    ASSERT_EQ(f.map->gestureRecognizers().size(), 1u) << "one recogniser, made with the window";
    const CGPoint fingers{200, 300};
    const auto ground = f.map->convertPoint(fingers);

    f.window->pinchBegan(f.inWindow(fingers));
    EXPECT_TRUE(pinch->isPinching());
    // Scale 2 from the pinch start at 17 gives 17 + log2 2 = 18, with the ground kept under the
    // fingers.
    f.window->pinchChanged(f.inWindow(fingers), 2);
    EXPECT_NEAR(f.map->zoomLevel(), 18, 1e-9);
    expectNear(f.shownAt(ground), fingers);
    // Scale 0.5 gives 16, which is 17 + log2 0.5, so the scale counts from the pinch start and not
    // from the 18 before; the ground follows the fingers to (150, 320).
    f.window->pinchChanged(f.inWindow({150, 320}), 0.5);
    EXPECT_NEAR(f.map->zoomLevel(), 16, 1e-9);
    expectNear(f.shownAt(ground), {150, 320});
    f.window->pinchEnded();
    EXPECT_FALSE(pinch->isPinching());
    EXPECT_NEAR(f.map->zoomLevel(), 16, 1e-9);

    // Driven directly, as a window system without two-finger events never would.
    ASSERT_TRUE(pinch->beginPinch(f.inWindow(fingers)));
    // A scale of 1/2^20 would be twenty levels out from 17 and is held at minZoomLevel; 2^20 is
    // held at maxZoomLevel.
    pinch->changePinch(f.inWindow(fingers), 1 / (1024.0 * 1024));
    EXPECT_DOUBLE_EQ(f.map->zoomLevel(), f.map->minZoomLevel());
    pinch->changePinch(f.inWindow(fingers), 1024.0 * 1024);
    EXPECT_DOUBLE_EQ(f.map->zoomLevel(), f.map->maxZoomLevel());
    pinch->endPinch();
}

TEST(MapGestures, ZoomStaysWithinTheMapsLimits)
{
    MapFixture f;
    struct Case {
        double asked;
        bool animated;
        double expected;
    };
    // Each row gives the zoom asked for, whether it is animated, and where both the target and
    // shown zoom end. Values outside 3 to 19 are clamped either way, and 12.5 shows that non-whole
    // levels pass unchanged.
    const Case cases[] = {{25, false, 19}, {-4, false, 3}, {40, true, 19}, {1, true, 3}, {12.5, true, 12.5}};
    for (const auto& c : cases) {
        f.map->setZoomLevel(c.asked, c.animated);
        f.t.loop().advance(kGlide + kFrame);
        EXPECT_DOUBLE_EQ(f.map->shownZoomLevel(), c.expected) << c.asked;
        EXPECT_DOUBLE_EQ(f.map->zoomLevel(), c.expected) << c.asked;
    }
    f.map->setZoomLevel(19, false);
    // A wheel scroll of −4000 at the maximum leaves the target at 19; 4000 at the minimum leaves
    // it at 3.
    f.window->scrollWheel(f.inWindow({100, 100}), 0, -4000);
    EXPECT_DOUBLE_EQ(f.map->zoomLevel(), 19);
    f.map->setZoomLevel(3, false);
    f.window->scrollWheel(f.inWindow({100, 100}), 0, 4000);
    EXPECT_DOUBLE_EQ(f.map->zoomLevel(), 3);
    // A double tap from 3 still goes one level in, to 4.
    ASSERT_TRUE(platform::UITouchDriver::tapAt(*f.map, {100, 100}));
    ASSERT_TRUE(platform::UITouchDriver::tapAt(*f.map, {100, 100}));
    f.t.loop().advance(1);
    EXPECT_DOUBLE_EQ(f.map->zoomLevel(), 4) << "a double tap still zooms in from the minimum";
    f.map->setZoomLevel(19, false);
    f.t.loop().advance(1);
    // At 19, a double tap leaves the zoom at the maximum.
    ASSERT_TRUE(platform::UITouchDriver::tapAt(*f.map, {100, 100}));
    ASSERT_TRUE(platform::UITouchDriver::tapAt(*f.map, {100, 100}));
    f.t.loop().advance(1);
    EXPECT_DOUBLE_EQ(f.map->zoomLevel(), 19);
}
