/*
 * Sets up the application for headless tests against a service fixture. The constructor points the
 * test environment at the service, then installs the counting HTTP transport, a reachability probe
 * and a fixed position source. launch runs UIApplicationMain and takes the list screen from the
 * navigation controller. settle and the destructor drive the test loop until refreshes and the
 * background queue have finished. CountingTransport records every request URL, can hold requests
 * at a gate, and can make them all fail.
 */
#pragma once
// The application launched headless against a real lingdu-service on loopback:
// manual clock, a settable position source, an always-reachable network, a recording
// pasteboard, and every HTTP request counted on its way to the service.
#include "app/AppDelegate.h"
#include "app/AppViewController.h"
#include "location/LDWifiLocationManager.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/Http.h"
#include "platform/foundation/NSNotificationCenter.h"
#include "platform/foundation/NSUserDefaults.h"
#include "platform/foundation/Services.h"
#include "platform/positioning/FixedPositionSource.h"
#include "platform/uikit/UIApplication.h"
#include "platform/uikit/UINavigationController.h"
#include "radio/LDScanWifiManager.h"
#include "service/LDFreeWifiManager.h"
#include "tests/support/ServiceFixture.h"
#include "tests/support/TestEnvironment.h"
#include "ui/CustomizedHUD.h"

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

namespace app_testing {

// Each URL is recorded before its request waits at the gate, so the counts include requests that
// are still held.
class CountingTransport final : public platform::HttpTransport {
public:
    platform::HttpResponse send(const platform::HttpRequest& request) override
    {
        {
            std::lock_guard lock(m_mutex);
            m_urls.push_back(request.url);
        }
        {
            // Held requests block on their own threads, and release wakes all of them together.
            std::unique_lock lock(m_gateMutex);
            m_gate.wait(lock, [this] { return !m_held; });
        }
        // The down flag is read after the gate opens, so calling setDown(true) before release
        // makes the held requests fail as well.
        if (m_down)
            return testing_support::FakeHttp::failure();
        return m_curl.send(request);
    }
    // Requests of a service method ("Wifi.getNearbyList" ...) so far.
    int count(const std::string& method) const
    {
        std::lock_guard lock(m_mutex);
        int n = 0;
        // The URL is matched by substring: count("Wifi.get") would also count every
        // Wifi.getNearbyList request.
        for (const auto& u : m_urls)
            if (u.find("method=" + method) != std::string::npos)
                ++n;
        return n;
    }
    int total() const
    {
        std::lock_guard lock(m_mutex);
        return int(m_urls.size());
    }
    void setDown(bool down) { m_down = down; }
    // Requests wait (on their own threads) from hold() until release().
    void hold()
    {
        std::lock_guard lock(m_gateMutex);
        m_held = true;
    }
    void release()
    {
        {
            std::lock_guard lock(m_gateMutex);
            m_held = false;
        }
        m_gate.notify_all();
    }

private:
    platform::CurlTransport m_curl;
    mutable std::mutex m_mutex;
    std::vector<std::string> m_urls;
    std::atomic<bool> m_down{false};
    std::mutex m_gateMutex;
    std::condition_variable m_gate;
    bool m_held = false;
};

class AlwaysReachable final : public platform::ReachabilityProbe {
public:
    // Every host gets the same fixed flags value, and never an empty result.
    std::optional<std::uint32_t> flagsForHost(const std::string&) override { return 2; }
};

struct Harness {
    explicit Harness(testing_support::ServiceFixture::Options options = {},
                     platform::CLAuthorizationStatus status = platform::kCLAuthorizationStatusAuthorizedWhenInUse)
        : service(std::move(options))
    {
        // The fixture sets up the environment first, so the http, reachability and positionSource
        // assignments below come after it.
        service.pointEnvironment(t.env());
        t.env().http = http;
        t.env().reachability = std::make_shared<AlwaysReachable>();
        // By default the position is the demo point, with the authorisation passed in; a test may
        // replace positionSource before it calls launch.
        source = std::make_shared<platform::FixedPositionSource>(platform::CLLocation(kLat, kLng), status);
        t.env().positionSource = source;
    }
    ~Harness()
    {
        // Let request threads of this test finish before the next one starts.
        http->release();
        // A refresh starts its search from the background queue, so that must be idle too.
        t.loop().runUntil(
            [] {
                // Both conditions are required: the background queue must be idle and no nearby
                // search may still be flagged. The result of runUntil is ignored here.
                return platform::defaultQueueIsIdle() &&
                    !LDFreeWifiManager::sharedInstance()->isRequestServerNearBy.load();
            },
            35);
    }

    void launch()
    {
        // UIApplicationMain hands back the delegate. If the root is not a navigation controller,
        // or its top is not an AppViewController, the cast gives null.
        delegate = UIApplicationMain();
        auto nav =
            std::dynamic_pointer_cast<platform::UINavigationController>(delegate->window()->rootViewController());
        screen = std::dynamic_pointer_cast<AppViewController>(nav->topViewController());
        // Drains the loop so that everything queued by launching has run before the test looks.
        t.loop().runUntilIdle();
    }
    // Waits (in real time) until the current refresh has ended.
    bool settle()
    {
        // The screen must have stopped connecting and the manager's request flag must be off. The
        // loop is drained afterwards so that handlers queued at the end also run. The result is
        // false if runUntil gave up first.
        bool done = t.loop().runUntil(
            [this] {
                return !screen->isConnecting() && !LDFreeWifiManager::sharedInstance()->isRequestServerNearBy.load();
            },
            40);
        t.loop().runUntilIdle();
        return done;
    }
    std::optional<std::string> hudText() const
    {
        // Only the screen view's direct subviews are checked, and the label of the first
        // CustomizedHUD found is returned.
        for (auto& v : screen->view()->subviews())
            if (auto hud = std::dynamic_pointer_cast<CustomizedHUD>(v))
                return hud->labelText();
        return std::nullopt;
    }
    std::vector<std::string> rowNames() const
    {
        std::vector<std::string> names;
        // A row with no SSID appears as an empty string, so each name stays at the same index as
        // its entry in dataArray.
        for (auto& r : screen->dataArray())
            names.push_back(r->m_ssid().value_or(""));
        return names;
    }

    // This demo position is used by the default position source and by hotspotAt in the list
    // tests.
    static constexpr double kLat = 31.2304;
    static constexpr double kLng = 121.4737;
    testing_support::TestEnvironment t;
    testing_support::ServiceFixture service;
    // The transport is created with the harness and installed by the constructor, so a test can
    // hold requests or make them fail before launch.
    std::shared_ptr<CountingTransport> http = std::make_shared<CountingTransport>();
    std::shared_ptr<platform::FixedPositionSource> source;
    std::shared_ptr<AppDelegate> delegate;
    std::shared_ptr<AppViewController> screen;
};

} // namespace app_testing
