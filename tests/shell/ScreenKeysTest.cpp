// The desktop's keys on each screen, through the headless host (as the window host
// hands them over when no text view has the focus) and, for the focus rule and quitting,
// through the window host itself on SDL's dummy display.
#include "connect/LDFWModuleMainController.h"
#include "lingdu/SourcePaths.h"
#include "map/LDWFMapViewController.h"
#include "menu/LDFeedbackViewController.h"
#include "menu/LDQuestionViewController.h"
#include "platform/uikit/UITextView.h"
#include "platform/wifi/SimulatedWiFiBackend.h"
#include "shell/HeadlessHost.h"
#include "shell/WindowHost.h"
#include "tests/app/AppHarness.h"

#include <GeographicLib/Geodesic.hpp>
#include <SDL.h>
#include <gtest/gtest.h>

using namespace platform;
using shell::KeyCommand;

namespace {

server::Hotspot hotspotAt(int i)
{
    double lat, lng;
    // Places hotspot i at a distance of 30 + 15·i metres along an azimuth of 10·i degrees from the
    // harness position on the WGS84 ellipsoid. For example, i = 2 gives 60 m at 20°.
    GeographicLib::Geodesic::WGS84().Direct(app_testing::Harness::kLat, app_testing::Harness::kLng, 10.0 * i,
                                            30 + 15.0 * i, lat, lng);
    char mac[32];
    // The MAC's last byte is i in hex, so i = 20 gives "…:01:14". Each i gets its own SSID and
    // password as well.
    std::snprintf(mac, sizeof mac, "00:00:00:00:01:%02x", i);
    return testing_support::ServiceFixture::hotspot(mac, "Net" + std::to_string(i), "pass-" + std::to_string(i), lat,
                                                    lng);
}

struct KeyedApp {
    // Twenty hotspots by default, enough rows for the list to scroll.
    explicit KeyedApp(int hotspots = 20)
        : h(options(hotspots))
    {
        h.launch();
        // settled is stored rather than asserted, because a constructor cannot ASSERT. Each test
        // checks it first.
        settled = h.settle();
        host = std::make_unique<shell::HeadlessHost>(h.delegate->window(), h.t.dataDir() / "out");
        nav = std::dynamic_pointer_cast<UINavigationController>(h.delegate->window()->rootViewController());
    }
    static testing_support::ServiceFixture::Options options(int hotspots)
    {
        testing_support::ServiceFixture::Options o;
        for (int i = 0; i < hotspots; ++i)
            o.hotspots.push_back(hotspotAt(i));
        return o;
    }
    bool press(KeyCommand k)
    {
        bool done = host->pressKey(k);
        // Returns whether the host handled the key. The half-second advance lets animated moves
        // finish before positions are read.
        h.t.loop().advance(0.5); // past slides and glides
        return done;
    }
    std::shared_ptr<UIViewController> top() const { return nav->topViewController(); }
    // Counts the nearby-list calls the fake service has received.
    int searches() const { return h.http->count("Wifi.getNearbyList"); }

    app_testing::Harness h;
    bool settled = false;
    std::unique_ptr<shell::HeadlessHost> host;
    std::shared_ptr<UINavigationController> nav;
};

} // namespace

TEST(ScreenKeys, OnTheNearbyListRefreshScrollAndCloseTheMenu)
{
    KeyedApp a;
    ASSERT_TRUE(a.settled);
    auto list = a.h.screen->tableView();
    ASSERT_GE(a.h.screen->dataArray().size(), 12u) << "rows enough to scroll";

    // F5 and Ctrl+R take the pull-to-refresh path: the header loads, the service is asked.
    for (auto key : {KeyCommand::Refresh, KeyCommand::Refresh}) {
        const int before = a.searches();
        EXPECT_TRUE(a.host->pressKey(key));
        EXPECT_TRUE(a.h.screen->refreshHeader()->loading());
        ASSERT_TRUE(a.h.settle());
        EXPECT_EQ(a.searches(), before + 1);
        a.h.t.loop().advance(1);
        EXPECT_FALSE(a.h.screen->refreshHeader()->loading());
    }

    // The scroll keys move the list within its content; sideways and zoom keys do nothing.
    EXPECT_EQ(list->contentOffset().y, list->minimumContentOffset().y);
    // A key that moves nothing reports itself as unhandled.
    EXPECT_FALSE(a.press(KeyCommand::Up)) << "already at the top";
    EXPECT_TRUE(a.press(KeyCommand::Down));
    // One Down press moves the list by exactly kLineStep.
    EXPECT_EQ(list->contentOffset().y, list->minimumContentOffset().y + shell::ScreenKeys::kLineStep);
    EXPECT_TRUE(a.press(KeyCommand::PageDown));
    // The loop stops as soon as a PageDown goes unhandled, or after 10 presses.
    for (int i = 0; i < 10 && a.press(KeyCommand::PageDown); ++i) { }
    EXPECT_EQ(list->contentOffset().y, list->maximumContentOffset().y) << "never past the end";
    EXPECT_FALSE(a.press(KeyCommand::PageDown)) << "at the end";
    EXPECT_TRUE(a.press(KeyCommand::PageUp));
    EXPECT_LT(list->contentOffset().y, list->maximumContentOffset().y);
    EXPECT_FALSE(a.press(KeyCommand::Left));
    EXPECT_FALSE(a.press(KeyCommand::ZoomIn)) << "the list's hidden map takes no keys";

    // Esc at the root does nothing; it cancels an open alert, and closes an open side menu.
    EXPECT_FALSE(a.press(KeyCommand::Back));
    // Selecting row 0 opens one alert, and Back dismisses it.
    a.h.screen->didSelectRowAtIndexPath(*list, NSIndexPath::indexPathForRow(0, 0));
    ASSERT_EQ(UIApplication::sharedApplication().visibleAlerts().size(), 1u);
    EXPECT_TRUE(a.press(KeyCommand::Back));
    EXPECT_TRUE(UIApplication::sharedApplication().visibleAlerts().empty());
    a.h.screen->showMenuView();
    a.h.t.loop().advance(1);
    // The side menu is open while its x is at least 0 and closed when x is negative. Back closes
    // it without popping the navigation stack.
    ASSERT_GE(a.h.screen->sideMenu()->frame().x(), 0);
    EXPECT_FALSE(a.press(KeyCommand::Refresh)) << "the menu covers the list";
    EXPECT_TRUE(a.press(KeyCommand::Back));
    EXPECT_LT(a.h.screen->sideMenu()->frame().x(), 0);
    EXPECT_EQ(a.nav->viewControllers().size(), 1u);
}

TEST(ScreenKeys, OnTheMapArrowsPanPlusAndMinusZoomF5SearchesAndEscGoesBack)
{
    KeyedApp a(3);
    ASSERT_TRUE(a.settled);
    a.h.screen->showMapView();
    a.h.t.loop().advance(1);
    ASSERT_TRUE(a.h.settle());
    auto screen = std::dynamic_pointer_cast<LDWFMapViewController>(a.top());
    ASSERT_TRUE(screen);
    // Finds the map among the screen's direct subviews.
    auto map = std::dynamic_pointer_cast<mapkit::MAMapView>([&] {
        for (auto& v : screen->view()->subviews())
            if (std::dynamic_pointer_cast<mapkit::MAMapView>(v))
                return v;
        return std::shared_ptr<UIView>();
    }());
    ASSERT_TRUE(map);
    ASSERT_DOUBLE_EQ(map->zoomLevel(), 17);

    // Each zoom key moves one level: 17 to 18, then twice down to 16.
    EXPECT_TRUE(a.press(KeyCommand::ZoomIn));
    EXPECT_DOUBLE_EQ(map->shownZoomLevel(), 18);
    EXPECT_TRUE(a.press(KeyCommand::ZoomOut));
    EXPECT_TRUE(a.press(KeyCommand::ZoomOut));
    EXPECT_DOUBLE_EQ(map->shownZoomLevel(), 16);

    const auto start = map->centerCoordinate();
    EXPECT_TRUE(a.press(KeyCommand::Right));
    EXPECT_TRUE(a.press(KeyCommand::Up));
    EXPECT_GT(map->centerCoordinate().longitude, start.longitude);
    EXPECT_GT(map->centerCoordinate().latitude, start.latitude);
    // What was 40 points right of and above the middle is in the middle now.
    const double metres = 40 * map->metersPerPointForCurrentZoomLevel();
    // East is measured at the starting latitude so that the northward pan does not count toward
    // it. The tolerance is 1%.
    const double east = LDWifiLocationManager::distanceBetweenTwoLocationOtherLat(
        start.latitude, map->centerCoordinate().longitude, start.latitude, start.longitude);
    EXPECT_NEAR(east, metres, metres * 0.01);
    // Panning by key switches user tracking off.
    EXPECT_EQ(map->userTrackingMode(), mapkit::MAUserTrackingModeNone) << "the user moved the map";

    // F5 is the refresh button: a search around the map's centre.
    const int before = a.searches();
    EXPECT_TRUE(a.press(KeyCommand::Refresh));
    ASSERT_TRUE(a.h.settle());
    EXPECT_EQ(a.searches(), before + 1);
    // The search uses the map's centre, which is written into the location helper.
    EXPECT_NEAR(LDWifiLocationManager::sharedHelper()->getLatitude(), map->centerCoordinate().latitude, 1e-9);

    // Back pops the map screen and returns to the list.
    EXPECT_TRUE(a.press(KeyCommand::Back));
    a.h.t.loop().advance(1);
    EXPECT_EQ(a.top(), a.h.screen);
}

TEST(ScreenKeys, EscLeavesTheMenusScreensAndArrowsScrollTheHelp)
{
    KeyedApp a(1);
    ASSERT_TRUE(a.settled);
    // Menu row 0 opens the feedback screen and row 1 the question screen. On the question screen
    // PageDown is handled, and Back returns from both.
    for (long row : {0L, 1L}) {
        a.h.screen->showMenuView();
        a.h.t.loop().advance(1);
        a.h.screen->menuView(*a.h.screen->sideMenu(), row);
        a.h.t.loop().advance(1);
        ASSERT_EQ(a.nav->viewControllers().size(), 2u) << row;
        if (row == 1) {
            EXPECT_TRUE(std::dynamic_pointer_cast<LDQuestionViewController>(a.top()));
            EXPECT_TRUE(a.press(KeyCommand::PageDown)) << "the answers scroll";
        } else {
            EXPECT_TRUE(std::dynamic_pointer_cast<LDFeedbackViewController>(a.top()));
        }
        EXPECT_TRUE(a.press(KeyCommand::Back)) << row;
        a.h.t.loop().advance(1);
        EXPECT_EQ(a.top(), a.h.screen) << row;
    }
}

TEST(ScreenKeys, OnTheScanScreenF5RunsTheScanCycle)
{
    app_testing::Harness h;
    std::string error;
    auto radio = SimulatedWiFiBackend::fromFile(
        std::filesystem::path(LINGDU_SOURCE_DIR) / "resources/scenarios/demo.json", &error);
    ASSERT_TRUE(radio) << error;
    h.t.env().wifi = radio;
    auto delegate = UIApplicationMain(AppDelegate::RootScreen::Connect);
    auto nav = std::dynamic_pointer_cast<UINavigationController>(delegate->window()->rootViewController());
    auto connect = std::dynamic_pointer_cast<LDFWModuleMainController>(nav->topViewController());
    ASSERT_TRUE(connect);
    // Up to 100 rounds wait for the first scan to stop loading. Each round runs the loop until the
    // radio is idle, for at most 5 s, then advances 0.1 s.
    for (int i = 0; i < 100 && connect->egoRefreshTableHeaderDataSourceIsLoading(); ++i) {
        h.t.loop().runUntil([&] { return radio->idle(); }, 5);
        h.t.loop().advance(0.1);
    }
    shell::HeadlessHost host(delegate->window(), h.t.dataDir() / "out");
    ASSERT_FALSE(connect->egoRefreshTableHeaderDataSourceIsLoading());
    // Refresh starts the scan cycle, so loading is true immediately.
    EXPECT_TRUE(host.pressKey(KeyCommand::Refresh));
    EXPECT_TRUE(connect->egoRefreshTableHeaderDataSourceIsLoading());
    EXPECT_FALSE(host.pressKey(KeyCommand::Back)) << "the root has no way back";
    // Drains the scan, so the test ends with the radio idle.
    for (int i = 0; i < 100 && !radio->idle(); ++i) {
        h.t.loop().runUntil([&] { return radio->idle(); }, 5);
        h.t.loop().advance(0.1);
    }
}

TEST(WindowHost, KeysGoToTheScreenShownExceptPastAFocusedTextViewAndCtrlQQuits)
{
    KeyedApp a(2);
    ASSERT_TRUE(a.settled);
    // The dummy video driver is set before open, so the window host can open without a real
    // display.
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    shell::WindowHost host(a.h.delegate->window(), 1);
    ASSERT_TRUE(host.open()) << SDL_GetError();
    auto press = [&](SDL_Keycode sym, Uint16 mod = KMOD_NONE) {
        SDL_Event e{};
        e.type = SDL_KEYDOWN;
        e.key.keysym.sym = sym;
        e.key.keysym.mod = mod;
        // handleEvent returns whether the run should go on, so it stays true for handled and
        // unhandled keys alike.
        bool on = host.handleEvent(e);
        a.h.t.loop().advance(0.5);
        return on;
    };
    // A focused text view keeps F5 and the arrows to itself.
    auto text = std::make_shared<UITextView>(CGRectMake(0, 300, 320, 100));
    a.h.delegate->window()->addSubview(text);
    ASSERT_TRUE(text->becomeFirstResponder());
    const int before = a.searches();
    // Both keys still return true, but the focused text view absorbs them: no search and no
    // scroll.
    EXPECT_TRUE(press(SDLK_F5));
    EXPECT_TRUE(press(SDLK_PAGEDOWN));
    ASSERT_TRUE(a.h.settle());
    EXPECT_EQ(a.searches(), before);
    EXPECT_EQ(a.h.screen->tableView()->contentOffset().y, a.h.screen->tableView()->minimumContentOffset().y);
    // Focus is dropped and the view removed, so the next keys reach the list.
    text->resignFirstResponder();
    text->removeFromSuperview();
    // Without one they reach the list.
    EXPECT_TRUE(press(SDLK_r, KMOD_LCTRL));
    ASSERT_TRUE(a.h.settle());
    EXPECT_EQ(a.searches(), before + 1);

    // Esc goes back even from the feedback screen's focused text view.
    a.h.screen->showMenuView();
    a.h.t.loop().advance(1);
    a.h.screen->menuView(*a.h.screen->sideMenu(), 0);
    a.h.t.loop().advance(1);
    auto feedback = std::dynamic_pointer_cast<LDFeedbackViewController>(a.top());
    ASSERT_TRUE(feedback);
    ASSERT_TRUE(feedback->myTextView()->becomeFirstResponder());
    // Esc goes back even past the feedback screen's focused text view.
    EXPECT_TRUE(press(SDLK_ESCAPE));
    a.h.t.loop().advance(1);
    EXPECT_EQ(a.top(), a.h.screen);
    EXPECT_FALSE(press(SDLK_q, KMOD_LCTRL)) << "Ctrl+Q ends the run as closing does";
}
