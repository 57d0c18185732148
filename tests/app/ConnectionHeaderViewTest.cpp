// The current-connection header alone: one operation, a network or none.
#include "app/ConnectionHeaderView.h"
#include "tests/support/TestEnvironment.h"

#include <gtest/gtest.h>

// The cases alternate between a network and none, so each case also checks that the previous
// state's texts are replaced rather than kept.
TEST(ConnectionHeaderView, ShowsTheNetworkOrNone)
{
    testing_support::TestEnvironment t;
    // Built 320 points wide, the header is expected at the origin with a fixed 120-point height.
    ConnectionHeaderView header(320);
    EXPECT_EQ(header.frame(), (platform::CGRect{{0, 0}, {320, 120}}));
    EXPECT_EQ(header.nameLabel()->text(), "当前WiFi");

    struct Case {
        std::optional<std::string> network;
        const char* name;
        const char* info;
    };
    const Case cases[] = {{"Cafe-Guest", "Cafe-Guest", "连接成功！"},
                          {std::nullopt, "无WiFi连接", "可在下方列表中自行选择连接"},
                          {"凌渡", "凌渡", "连接成功！"},
                          {"", "无WiFi连接", "可在下方列表中自行选择连接"}};
    for (const auto& c : cases) {
        header.showNetwork(c.network);
        EXPECT_EQ(header.nameLabel()->text(), c.name) << c.network.value_or("(none)");
        EXPECT_EQ(header.infoLabel()->text(), c.info) << c.network.value_or("(none)");
    }
}
