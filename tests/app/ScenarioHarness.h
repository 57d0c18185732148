#pragma once
// The application against the demo service with a simulated radio played from one of
// resources/scenarios, started on the scan-and-connect screen.
#include "connect/LDFWModuleMainController.h"
#include "lingdu/SourcePaths.h"
#include "platform/wifi/SimulatedWiFiBackend.h"
#include "tests/app/AppHarness.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>

namespace app_testing {

struct ScenarioHarness : Harness {
    explicit ScenarioHarness(const std::string& scenario)
        : Harness([] {
            testing_support::ServiceFixture::Options o;
            o.seedDemo = true;
            return o;
        }())
    {
        std::string error;
        radio = platform::SimulatedWiFiBackend::fromFile(
            std::filesystem::path(LINGDU_SOURCE_DIR) / "resources/scenarios" / scenario, &error);
        EXPECT_TRUE(radio) << error;
        t.env().wifi = radio;
    }
    ~ScenarioHarness()
    {
        if (radio)
            t.loop().runUntil([&] { return radio->idle(); });
    }
    void launchConnect()
    {
        delegate = UIApplicationMain(AppDelegate::RootScreen::Connect);
        nav = std::dynamic_pointer_cast<platform::UINavigationController>(delegate->window()->rootViewController());
        connect = std::dynamic_pointer_cast<LDFWModuleMainController>(nav->topViewController());
        t.loop().runUntilIdle();
    }
    // Runs the radio's delays on the manual clock, 0.1 s at a time, until `done` holds.
    bool until(const std::function<bool()>& done)
    {
        for (int i = 0; i < 400 && !done(); ++i) {
            t.loop().runUntil(
                [&] { return radio->idle() && !LDFreeWifiManager::sharedInstance()->isRequestNearByWifiData.load(); },
                5);
            t.loop().advance(0.1);
        }
        return done();
    }

    std::shared_ptr<platform::SimulatedWiFiBackend> radio;
    std::shared_ptr<platform::UINavigationController> nav;
    std::shared_ptr<LDFWModuleMainController> connect;
};

} // namespace app_testing
