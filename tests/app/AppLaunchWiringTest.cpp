// What the launched application wires for the modules below it: the radio module's
// alerts and the location-services switch.
#include "tests/app/AppHarness.h"

#include "platform/uikit/UIAlertView.h"
#include "platform/uikit/UIApplication.h"
#include "radio/LDFWModuleUtility.h"

#include <gtest/gtest.h>

using app_testing::Harness;

TEST(AppLaunchWiring, TheRadioModulesAlertShowsInTheRunningApplication)
{
    Harness h;
    h.launch();
    // The radio module's alert is searched for by its title among the application's visible
    // alerts, not among the screen's own alerts.
    LDFWModuleUtility::showAlert("已连接");
    h.t.loop().runUntilIdle();
    std::shared_ptr<platform::UIAlertView> shown;
    for (const auto& alert : platform::UIApplication::sharedApplication().visibleAlerts())
        if (alert->title() == "已连接")
            shown = alert;
    ASSERT_TRUE(shown) << "no alert on screen";
    EXPECT_FALSE(shown->message());
    ASSERT_EQ(shown->numberOfButtons(), 1);
    EXPECT_EQ(shown->buttonTitleAtIndex(0), "好");
    shown->dismissWithClickedButtonIndex(0, false);
}

TEST(AppLaunchWiring, LocationUseNeedsLocationServicesSwitchedOn)
{
    Harness h;
    // Location services are switched off before launch, so the screen must report no authorisation
    // even though the status is authorised-when-in-use.
    h.source->setLocationServicesEnabled(false);
    h.launch();
    EXPECT_FALSE(h.screen->locationAuthorization()) << "authorised, but the device-wide switch is off";
    // Switching the setting back on is seen at once without a relaunch, so the setting is read
    // each time it is checked.
    h.source->setLocationServicesEnabled(true);
    EXPECT_TRUE(h.screen->locationAuthorization());
}
