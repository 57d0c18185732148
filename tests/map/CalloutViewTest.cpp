// The hotspot marker model and the callout card alone.
#include "map/MyCustomAnnotation.h"
#include "map/WifiAnnotationCalloutView.h"
#include "platform/graphics/Image.h"
#include "platform/uikit/UITouchDriver.h"
#include "platform/uikit/UIWindow.h"
#include "tests/support/TestEnvironment.h"

#include <gtest/gtest.h>

using namespace platform;

namespace {

// Counts plain taps and accessory taps separately and keeps the callout of the last plain tap, so
// the test can check that each tap arrives exactly once and comes from the right card.
struct CountingDelegate : WifiAnnotationCalloutViewDelegate {
    int taps = 0, accessoryTaps = 0;
    WifiAnnotationCalloutView* last = nullptr;
    void calloutViewDidTap(WifiAnnotationCalloutView& v) override
    {
        ++taps;
        last = &v;
    }
    void calloutViewDidAccessoryViewTap(WifiAnnotationCalloutView&) override { ++accessoryTaps; }
};

} // namespace

TEST(MyCustomAnnotation, KeepsItsPositionAndRecord)
{
    auto a = MyCustomAnnotation::initWithLocation({31.5, 121.25});
    auto record = std::make_shared<LDWiFiRecord>();
    a->setRecord(record);
    a->setTitle("x");
    EXPECT_DOUBLE_EQ(a->coordinate().latitude, 31.5);
    EXPECT_DOUBLE_EQ(a->coordinate().longitude, 121.25);
    EXPECT_EQ(a->record(), record);
    // A title was set just above, yet the subtitle stays unset.
    EXPECT_FALSE(a->subtitle());
}

TEST(WifiAnnotationCalloutView, LaysOutFromTheImageSizes)
{
    testing_support::TestEnvironment t;
    auto freeImage = UIImage::imageNamed("icon_map_free");
    auto distance = UIImage::imageNamed("map_icon_distance");
    ASSERT_TRUE(freeImage && distance);
    // The expected frames are built from the real image sizes, so the test holds whatever the
    // icons measure.
    const auto I = freeImage->size(), D = distance->size();
    auto callout = WifiAnnotationCalloutView::initWithFrame({{0, 0}, {267, 142}});
    // The text column starts 20 points to the right of the free icon's width. With a missing
    // image, as in the next test, L is 20 and the title width is 267 - 40 + 0 = 227.
    const double L = I.width + 20;
    EXPECT_EQ(callout->titleLabel()->frame(), (CGRect{{L, 17}, {267 - 2 * L + I.width, 25}}));
    // The distance row starts 30.5 points below the free icon's height and is as tall as the
    // distance icon.
    EXPECT_EQ(callout->distanceLabel()->frame(), (CGRect{{L, I.height + 30.5}, {267 - 2 * L + D.width, D.height}}));
    // The address text starts 20.5 points below the bottom of the distance row.
    EXPECT_EQ(callout->locationText()->frame().origin.y, I.height + 30.5 + D.height + 20.5);
    // Before any record is given, the card shows placeholder texts.
    EXPECT_EQ(callout->titleLabel()->text(), "WiFi1234");
    EXPECT_EQ(callout->distanceLabel()->text(), "0m");
    EXPECT_EQ(callout->locationText()->text(), "暂无地址信息");
    // The pointer starts at y 140, two points above the bottom of the 142-point card.
    EXPECT_EQ(callout->pointerView()->frame().origin.y, 140);
    // The text is shown as given, with no parsing or reformatting.
    callout->updateDistanceWithText("1,234 m?");
    EXPECT_EQ(callout->distanceLabel()->text(), "1,234 m?");
}

TEST(WifiAnnotationCalloutView, MissingImagesCountAsSizeZero)
{
    testing_support::TestEnvironment t;
    testing_support::TempDir empty;
    // An empty resource directory makes every image lookup fail. The cache is cleared so that
    // images loaded by earlier tests are not reused.
    t.env().resourceDir = empty.path();
    Image::clearCache();
    auto callout = WifiAnnotationCalloutView::initWithFrame({{0, 0}, {267, 142}});
    // All image sizes are 0, so L = 20 and the width is 267 - 40 = 227. The distance row sits at 0
    // + 30.5 with height 0, and the address at 30.5 + 0 + 20.5 = 51.
    EXPECT_EQ(callout->titleLabel()->frame(), (CGRect{{20, 17}, {227, 25}}));
    EXPECT_EQ(callout->distanceLabel()->frame(), (CGRect{{20, 30.5}, {227, 0}}));
    EXPECT_EQ(callout->locationText()->frame(), (CGRect{{20, 51}, {227, 0}}));
    // A zero-width pointer is centred at 267 / 2 = 133.5.
    EXPECT_EQ(callout->pointerView()->frame(), (CGRect{{133.5, 140}, {0, 0}}));
    // Clearing again makes later tests load images from their own resource directory.
    Image::clearCache();
}

TEST(WifiAnnotationCalloutView, EachTapReachesTheDelegateOnce)
{
    testing_support::TestEnvironment t;
    auto window = std::make_shared<UIWindow>(CGRect{{0, 0}, {320, 568}});
    window->makeKeyAndVisible();
    auto callout = WifiAnnotationCalloutView::initWithFrame({{20, 100}, {267, 142}});
    window->addSubview(callout);
    auto delegate = std::make_shared<CountingDelegate>();
    callout->setDelegate(delegate);
    // Running the loop first gives the window and card their layout before any synthetic touch.
    t.loop().runUntilIdle();
    ASSERT_TRUE(UITouchDriver::tap(*callout));
    EXPECT_EQ(delegate->taps, 1);
    // On a label inside the card too.
    ASSERT_TRUE(UITouchDriver::tap(*callout->titleLabel()));
    // A tap on a label inside the card counts as a tap on the card itself.
    EXPECT_EQ(delegate->taps, 2);
    EXPECT_EQ(delegate->last, callout.get());
    EXPECT_EQ(delegate->accessoryTaps, 0);
    // A delegate that has gone is not called.
    delegate.reset();
    // With the only strong reference released, the tap must still be handled without reaching the
    // freed delegate.
    EXPECT_TRUE(UITouchDriver::tap(*callout));
}
