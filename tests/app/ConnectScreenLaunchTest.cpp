// `--screen connect`: the scan-and-connect screen at the root of the stack, presented
// with a front controller, run end to end against lingdu-service with the demo radio.
#include "tests/app/ScenarioHarness.h"

#include "connect/LDFWModuleMainController.h"
#include "map/LDWFMapViewController.h"
#include "platform/wifi/SimulatedWiFiBackend.h"

#include <gtest/gtest.h>

using app_testing::Harness;
using namespace platform;

namespace {

struct ConnectLaunch : app_testing::ScenarioHarness {
    ConnectLaunch()
        : ScenarioHarness("demo.json")
    {
    }
    std::optional<std::string> hudTextOf(const std::shared_ptr<UIView>& view) const
    {
        for (auto& v : view->subviews())
            if (auto hud = std::dynamic_pointer_cast<CustomizedHUD>(v))
                return hud->labelText();
        return std::nullopt;
    }
    std::vector<std::string> section(long s) const
    {
        std::vector<std::string> names;
        for (long r = 0; r < connect->list().numberOfRowsInSection(s); ++r)
            names.push_back(connect->list().rowAt(s, r)->name);
        return names;
    }
};

TEST(ConnectScreenLaunch, ScansMarksTheDemoSharedNetworksAndJoinsOneWithATap)
{
    ConnectLaunch h;
    ASSERT_TRUE(h.radio);
    h.launchConnect();
    ASSERT_TRUE(h.connect) << "the connect screen is not at the root";
    EXPECT_EQ(h.nav->viewControllers().size(), 1u);
    EXPECT_TRUE(LDFWModuleMainController::isRunningAsFrontApp());
    EXPECT_TRUE(h.connect->frontMainController());

    // Back does nothing with a front controller, even over another screen.
    h.nav->pushViewController(std::make_shared<LDTViewController>(), false);
    h.nav->popViewControllerAnimated(false);
    h.connect->popViewControllerWithAnimated(true);
    h.t.loop().runUntilIdle();
    EXPECT_EQ(h.nav->topViewController(), h.connect);

    // The scan, then the service's answer: the demo's shared networks first, strongest first.
    ASSERT_TRUE(h.until([&] { return h.connect->list().hasSharedSection() && h.connect->isFirstLoad(); }))
        << "scans " << h.radio->scanCount() << ", sections " << h.connect->list().numberOfSections() << ", requests "
        << h.http->total() << ", message " << h.hudTextOf(h.connect->view()).value_or("none");
    EXPECT_EQ(h.section(0),
              (std::vector<std::string>{"Coffee-Guest", "ChinaNet-7Kd2", "HUAWEI-Mall-Free", "MERCURY_9F2A",
                                        "FAST_5G_B0C4"}));
    for (const auto& name : h.section(1))
        EXPECT_NE(name, "TP-LINK_3E1042") << "the joined network is listed";

    NSUserDefaults::standardUserDefaults().setFlag("hasSelected");
    h.connect->didSelectRowAtIndexPath(*h.connect->tableView(), NSIndexPath::indexPathForRow(0, 0));
    auto header = h.connect->statusHeader();
    ASSERT_TRUE(h.until([&] { return header->successInfo()->text() == "连接成功！" && !h.connect->isConnecting(); }));
    EXPECT_TRUE(header->onSecondPage());
    EXPECT_EQ(header->currentWiFi()->text(), "Coffee-Guest");
    ASSERT_FALSE(h.radio->joinAttempts().empty());
    EXPECT_EQ(h.radio->joinAttempts().back().password, "latte2015");

    // The map button ends the cycle and opens the map screen over this one.
    h.connect->statusHeader()->autoBtnToMap()->sendActionsForControlEvents(UIControlEventTouchUpInside);
    h.t.loop().runUntilIdle();
    EXPECT_TRUE(std::dynamic_pointer_cast<LDWFMapViewController>(h.nav->topViewController()));
    EXPECT_TRUE(h.connect->isFirstLoad());
}

} // namespace
