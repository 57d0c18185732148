#pragma once
// The map screen pushed on a navigation stack over a plain screen, headless, against
// a real lingdu-service on loopback: manual clock, a settable fixed position, and every
// nearby search counted on its way to the service.
#include "location/LDWifiLocationManager.h"
#include "map/LDWFMapViewController.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/Http.h"
#include "platform/foundation/Services.h"
#include "platform/positioning/FixedPositionSource.h"
#include "platform/uikit/UINavigationController.h"
#include "platform/uikit/UIWindow.h"
#include "service/LDFreeWiFiNetParse.h"
#include "service/LDFreeWifiManager.h"
#include "tests/support/ServiceFixture.h"
#include "tests/support/TestEnvironment.h"
#include "ui/CustomizedHUD.h"

#include <atomic>
#include <mutex>

namespace map_testing {

class CountingTransport final : public platform::HttpTransport {
public:
    platform::HttpResponse send(const platform::HttpRequest& request) override
    {
        if (request.url.find("method=Wifi.getNearbyList") != std::string::npos)
            ++nearby;
        if (down)
            return testing_support::FakeHttp::failure();
        return m_curl.send(request);
    }
    std::atomic<int> nearby{0};
    std::atomic<bool> down{false};

private:
    platform::CurlTransport m_curl;
};

class AlwaysReachable final : public platform::ReachabilityProbe {
public:
    std::optional<std::uint32_t> flagsForHost(const std::string&) override { return 2; }
};

struct MapHarness {
    static constexpr double kLat = 31.2304, kLng = 121.4737;

    explicit MapHarness(testing_support::ServiceFixture::Options options = {},
                        platform::CLAuthorizationStatus status = platform::kCLAuthorizationStatusAuthorizedWhenInUse)
        : service(std::move(options))
    {
        service.pointEnvironment(t.env());
        t.env().http = http;
        t.env().reachability = std::make_shared<AlwaysReachable>();
        source = std::make_shared<platform::FixedPositionSource>(platform::CLLocation(kLat, kLng), status);
        t.env().positionSource = source;
    }
    ~MapHarness()
    {
        // A refresh starts its search from the background queue, so that must be idle too.
        t.loop().runUntil(
            [] {
                return platform::defaultQueueIsIdle() &&
                    !LDFreeWifiManager::sharedInstance()->isRequestServerNearBy.load();
            },
            35);
    }

    // The list screen below has fetched the sign key before the map opens, so each
    // search is one nearby request.
    void open(bool withSignKey = true)
    {
        if (withSignKey)
            LDFreeWiFiNetParse::generateSignKey();
        window = std::make_shared<platform::UIWindow>(platform::CGRect{{0, 0}, {320, 568}});
        below = std::make_shared<LDTViewController>();
        nav = platform::UINavigationController::initWithRootViewController(below);
        window->setRootViewController(nav);
        window->makeKeyAndVisible();
        t.loop().runUntilIdle();
        screen = std::make_shared<LDWFMapViewController>();
        screen->setMapApiKeyWithInFrontApp(false);
        nav->pushViewController(screen, false);
        t.loop().runUntilIdle();
    }
    // Waits (in real time) until no search is in flight and its answer has been handled.
    bool settle()
    {
        bool done =
            t.loop().runUntil([] { return !LDFreeWifiManager::sharedInstance()->isRequestServerNearBy.load(); }, 30);
        t.loop().runUntilIdle();
        return done;
    }
    std::optional<std::string> hudText() const
    {
        for (auto& v : screen->view()->subviews())
            if (auto hud = std::dynamic_pointer_cast<CustomizedHUD>(v))
                return hud->labelText();
        return std::nullopt;
    }
    std::vector<std::string> markerNames() const
    {
        std::vector<std::string> names;
        for (auto& a : screen->mapViewForTests()->annotations())
            if (auto m = std::dynamic_pointer_cast<MyCustomAnnotation>(a))
                names.push_back(m->record()->m_ssid().value_or(""));
        return names;
    }
    std::shared_ptr<mapkit::MAAnnotationView> markerView(const std::string& ssid) const
    {
        auto map = screen->mapViewForTests();
        for (auto& a : map->annotations())
            if (auto m = std::dynamic_pointer_cast<MyCustomAnnotation>(a); m && m->record()->m_ssid() == ssid)
                return map->viewForAnnotation(a);
        return nullptr;
    }

    testing_support::TestEnvironment t;
    testing_support::ServiceFixture service;
    std::shared_ptr<CountingTransport> http = std::make_shared<CountingTransport>();
    std::shared_ptr<platform::FixedPositionSource> source;
    std::shared_ptr<platform::UIWindow> window;
    std::shared_ptr<LDTViewController> below;
    std::shared_ptr<platform::UINavigationController> nav;
    std::shared_ptr<LDWFMapViewController> screen;
};

} // namespace map_testing
