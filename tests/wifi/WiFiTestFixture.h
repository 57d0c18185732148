#pragma once
// A test environment with a simulated radio installed, and a recorder of the
// notifications the WiFi component posts (name and whether they came from the main thread).
#include "platform/foundation/NSNotificationCenter.h"
#include "platform/wifi/SimulatedWiFiBackend.h"
#include "tests/support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <vector>

namespace wifi_test {

inline platform::SimulatedAccessPoint ap(const std::string& ssid, const std::string& bssid,
                                         platform::WiFiSecurity security = platform::WiFiSecurity::Open,
                                         std::optional<std::string> password = std::nullopt)
{
    platform::SimulatedAccessPoint s;
    s.ap.ssid = ssid;
    s.ap.bssid = bssid;
    s.ap.rssi = -60;
    s.ap.strength = 0.7;
    s.ap.security = security;
    s.password = std::move(password);
    return s;
}

class WiFiFixture : public ::testing::Test {
protected:
    WiFiFixture()
    {
        radio = platform::SimulatedWiFiBackend::make();
        t.env().wifi = radio;
    }
    ~WiFiFixture() override { settle(); }

    // Starts again as a new test would: a fresh environment with a fresh radio, so the
    // per-environment instances (the WiFi component, the managers) are made anew.
    void startOver()
    {
        settle();
        t.renew();
        radio = platform::SimulatedWiFiBackend::make();
        t.env().wifi = radio;
    }

    // Lets the radio thread finish what it has, serving the main loop meanwhile (a
    // receiver on the radio thread may be waiting for the main thread).
    void settle()
    {
        t.loop().runUntil([&] { return radio->idle(); });
        t.loop().runUntilIdle();
    }

    void record(const std::string& name)
    {
        t.env().notificationCenter->addObserver(this, name, [this](const platform::NSNotification& n) {
            std::lock_guard lock(mutex);
            posted.push_back({n.name, platform::MainLoop::isMainThread()});
        });
    }
    std::vector<std::pair<std::string, bool>> seen()
    {
        std::lock_guard lock(mutex);
        return posted;
    }
    bool waitFor(std::size_t count)
    {
        return t.loop().runUntil([&] { return seen().size() >= count; });
    }

    testing_support::TestEnvironment t;
    std::shared_ptr<platform::SimulatedWiFiBackend> radio;
    std::mutex mutex;
    std::vector<std::pair<std::string, bool>> posted;
};

} // namespace wifi_test
