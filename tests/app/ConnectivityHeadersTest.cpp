// Page 2 of the scan screen's header for a joined network that does not reach the
// internet, and the list screen's header beside it: the line, the login button, and
// each header state giving the page its own texts back.
#include "app/ConnectionHeaderView.h"
#include "connect/ConnectStatusHeaderView.h"
#include "tests/support/TestEnvironment.h"

#include <gtest/gtest.h>

using namespace platform;

namespace {

struct Case {
    Connectivity reach;
    std::string line;
    bool login;
};
const Case kCases[] = {
    {Connectivity::Portal, "需要登录网页才能上网", true},
    {Connectivity::Limited, "已连接，但无法访问互联网", false},
    {Connectivity::Full, "连接成功！", false},
    {Connectivity::Unknown, "连接成功！", false},
    {Connectivity::Portal, "需要登录网页才能上网", true}, // and back from unknown
};

} // namespace

TEST(ConnectivityHeaders, AJoinedNetworksReachPicksTheSecondLineAndTheLoginButton)
{
    testing_support::TestEnvironment t;
    ConnectStatusHeaderView scan(320, "8.1");
    ConnectionHeaderView list(320);
    list.showNetwork(std::string("Mall"));
    scan.connectionOK();
    for (const auto& c : kCases) {
        scan.showConnectivity(c.reach);
        list.showConnectivity(c.reach);
        EXPECT_EQ(scan.successInfo()->text(), c.line) << connectivityName(c.reach);
        EXPECT_EQ(list.infoLabel()->text(), c.line) << connectivityName(c.reach);
        for (auto& button : {scan.loginButton(), list.loginButton()}) {
            EXPECT_EQ(!button->isHidden(), c.login) << connectivityName(c.reach);
            EXPECT_EQ(button->titleForState(UIControlStateNormal), "去登录");
        }
        // The button sits under the line, inside the header.
        EXPECT_LE(scan.successInfo()->frame().maxY(), c.login ? scan.loginButton()->frame().minY() + 0.01 : 100.0);
        EXPECT_LE(list.infoLabel()->frame().maxY(), c.login ? list.loginButton()->frame().minY() + 0.01 : 100.0);
        EXPECT_LE(scan.loginButton()->frame().maxY(), ConnectStatusHeaderView::kHeight);
    }
    // Not joined: the list header keeps its own texts whatever the reach.
    list.showNetwork(std::nullopt);
    list.showConnectivity(Connectivity::Portal);
    EXPECT_EQ(list.infoLabel()->text(), "可在下方列表中自行选择连接");
    EXPECT_TRUE(list.loginButton()->isHidden());
}

TEST(ConnectivityHeaders, EveryScanHeaderStateStartsFromItsOwnTexts)
{
    testing_support::TestEnvironment t;
    ConnectStatusHeaderView scan(375, "8.1");
    scan.connectionOK();
    scan.showConnectivity(Connectivity::Portal);
    scan.connectioning();
    EXPECT_EQ(scan.successInfo()->text(), "拼命连接中...");
    EXPECT_TRUE(scan.loginButton()->isHidden());
    scan.showConnectivity(Connectivity::Limited);
    scan.connectionError();
    EXPECT_FALSE(scan.onSecondPage());
    EXPECT_EQ(scan.successInfo()->text(), "连接成功！");
    scan.showConnectivity(Connectivity::Portal);
    scan.connectionOK();
    EXPECT_EQ(scan.successInfo()->text(), "连接成功！");
    EXPECT_TRUE(scan.loginButton()->isHidden());
    EXPECT_EQ(scan.successInfo()->frame().size.height, 50);
}
