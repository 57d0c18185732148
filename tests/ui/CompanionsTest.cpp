/*
 * Tests small UI helpers: colour components surviving a round trip, MyAlignmentButton's title
 * layout, and the bundle images the screens load. The last two first build a TestEnvironment,
 * which installs an environment with LINGDU_RESOURCE_DIR as its resource folder.
 */
#include "tests/support/TestEnvironment.h"
#include "ui/LDColor.h"
#include "ui/MyAlignmentButton.h"
#include "ui/UIImageBundleExtension.h"

#include <gtest/gtest.h>

using namespace platform;

TEST(LDColor, ComponentsOf255SurviveARoundTripThroughABitmap)
{
    struct Case {
        int r, g, b;
        float alpha;
    };
    // Black, white, two dark colours, and alpha values of 0.3 and 0 cover both ends of the range
    // and check that alpha leaves the components alone.
    for (auto c : {Case{0, 0, 0, 1}, Case{255, 255, 255, 1}, Case{46, 50, 62, 1}, Case{38, 42, 52, 1},
                   Case{136, 136, 136, 0.3f}, Case{0, 170, 255, 0}}) {
        Color color = LDColor::LDColorWithRed(c.r, c.g, c.b, c.alpha);
        // The comparison is exact, against the float division widened to double; for example, 46
        // must give exactly (double)(46.0f / 255.0f).
        EXPECT_EQ(color.red, static_cast<double>(static_cast<float>(c.r) / 255.0f));
        EXPECT_EQ(color.alpha, static_cast<double>(c.alpha));
        // The array is prefilled with -1, so an entry getRGBComponents leaves unwritten fails the
        // check.
        std::int32_t rgb[3] = {-1, -1, -1};
        LDColor::getRGBComponents(rgb, color);
        EXPECT_EQ(rgb[0], c.r);
        EXPECT_EQ(rgb[1], c.g);
        EXPECT_EQ(rgb[2], c.b);
    }
}

TEST(MyAlignmentButton, TitleFillsTheBoundsLessTheTitleInsetsWhateverTheContent)
{
    testing_support::TestEnvironment t;
    auto button = std::make_shared<MyAlignmentButton>(UIButtonType::Custom, CGRectMake(0, 0, 320, 56));
    button->setTitle("凌渡WiFi是什么？", UIControlStateNormal);
    button->setTitleEdgeInsets(UIEdgeInsetsMake(0, 15, 0, 15));
    button->setContentEdgeInsets(UIEdgeInsetsMake(5, 40, 5, 40));
    button->setImage(BundleExtension::bundleImageNamed("icon_list_wenti_open.png"), UIControlStateNormal);
    button->setImageEdgeInsets(UIEdgeInsetsMake(22, 293, 22, 15));
    button->layoutIfNeeded();
    // The 320-wide bounds, less the 15-point left and right title insets, give x 15 and width 290,
    // at the full height of 56. The content rect passed in, the content insets and the image
    // insets do not change it.
    EXPECT_EQ(button->titleRectForContentRect(CGRectMake(1, 2, 3, 4)), CGRectMake(15, 0, 290, 56));
    EXPECT_EQ(button->titleLabel()->frame(), CGRectMake(15, 0, 290, 56));
}

TEST(BundleExtension, FindsEveryImageTheScreensName)
{
    testing_support::TestEnvironment t;
    // Names appear with and without .png, and one with @2x, as the screens ask for them.
    for (auto name : {"InfoIcon.png",
                      "warningIcon.png",
                      "free_wifi_lock",
                      "free_wifi_lock_free",
                      "icon_dingwei_nm",
                      "icon_list_wenti_open.png",
                      "icon_lp",
                      "icon_map_free",
                      "icon_mylocat",
                      "icon_title_back.png",
                      "icon_title_back_press.png",
                      "id_map_dx",
                      "id_map_lt",
                      "id_map_yd",
                      "list_yinying@2x.png",
                      "logo_nav.png",
                      "map_icon_conner",
                      "map_icon_distance",
                      "map_icon_lociate",
                      "nav_icon_about",
                      "set_icon_feedback.png",
                      "set_icon_question.png",
                      "set_icon_update.png",
                      "setting_icon",
                      "wifi_auto_1",
                      "wifi_auto_2",
                      "wifi_auto_3",
                      "wifi_auto_bg",
                      "wifi_auto_no",
                      "wifi_auto_ok",
                      "wifi_icon_free",
                      "wifi_icon_locate",
                      "wifi_icon_nav_map",
                      "wifi_icon_nav_refresh",
                      "wifi_refresh",
                      "wifi_refresh_down",
                      "wifi_strong_1",
                      "wifi_strong_2",
                      "wifi_strong_3"}) {
        auto image = BundleExtension::bundleImageNamed(name);
        ASSERT_TRUE(image) << name;
        EXPECT_GT(image->size().width, 0);
    }
    // logo_nav.png is expected at 17 by 17, and an unknown name yields no image.
    EXPECT_EQ(BundleExtension::bundleImageNamed("logo_nav.png")->size(), CGSizeMake(17, 17));
    EXPECT_FALSE(BundleExtension::bundleImageNamed("no_such_image"));
}
