/*
 * Tests three graphics pieces. TextLayout measures text in the system font within a bounding size,
 * counts its lines and shrinks a font to fit a width. Image looks up resource images by name and
 * rasters them at a pixel scale. Canvas draws in points onto a Surface whose scale turns points
 * into pixels, with clipping and alpha layers.
 */
#include "platform/graphics/Canvas.h"
#include "platform/graphics/Image.h"
#include "platform/graphics/TextLayout.h"
#include "tests/support/TestEnvironment.h"

#include <cairo.h>
#include <gtest/gtest.h>

using namespace platform;

namespace {
// Builds a TextStyle in the system font; the tests pass 0 lines for an unlimited layout and 2 for
// a capped one.
TextStyle style(double size, int lines = 0, bool bold = false)
{
    TextStyle s;
    s.font = bold ? Font::boldSystemFontOfSize(size) : Font::systemFontOfSize(size);
    s.numberOfLines = lines;
    return s;
}
} // namespace

TEST(TextLayout, MeasuresWithTheCjkSystemFontWrapsAndLimitsLines)
{
    const std::string title = "凌渡WiFi";
    CGSize one = TextLayout::measure(title, style(17, 0, true), {1e6, 1e6});
    // Six glyphs of a 17-point face: each CJK glyph is about one em wide.
    EXPECT_GT(one.width, 17 * 3);
    EXPECT_LT(one.width, 17 * 6);
    EXPECT_GE(one.height, 17);
    // A single line is at least the point size tall and less than 1.6 times it.
    EXPECT_LT(one.height, 17 * 1.6);

    const std::string message = "此功能需要访问您的定位服务，请到系统设置->隐私->定位服务中开启凌渡WiFi开关。";
    CGSize wrapped = TextLayout::measure(message, style(13), {130, 1e6});
    CGSize two = TextLayout::measure(message, style(13, 2), {130, 1e6});
    CGSize fitHeight = TextLayout::measure(message, style(13), {130, two.height});
    EXPECT_LE(wrapped.width, 130);
    EXPECT_GT(TextLayout::lineCount(message, style(13), 130), 2);
    // Two capped lines should be about two average lines of the unlimited layout, within 1.5
    // points.
    EXPECT_NEAR(two.height, 2 * wrapped.height / TextLayout::lineCount(message, style(13), 130), 1.5);
    // The height limit is exactly two lines tall, so its result equals the two-line cap.
    EXPECT_EQ(fitHeight.height, two.height); // only whole lines that fit count
    // Empty text measures to zero in both directions, whatever the bounds.
    EXPECT_EQ(TextLayout::measure("", style(13), {100, 100}), (CGSize{0, 0}));

    // Shrinking to fit never goes below the minimum and leaves short texts alone.
    Font f = Font::boldSystemFontOfSize(17);
    // The title already fits in 160 points at size 17, so that size is kept.
    EXPECT_EQ(TextLayout::fontSizeToFitWidth(title, f, 160, 8), 17);
    double shrunk = TextLayout::fontSizeToFitWidth("附近的免费WiFi附近的免费WiFi", f, 160, 8);
    EXPECT_LT(shrunk, 17);
    EXPECT_GE(shrunk, 8);
    TextStyle s = style(shrunk, 1, true);
    // The shrunk size must really make the text fit on one line within 160 points.
    EXPECT_LE(TextLayout::measure("附近的免费WiFi附近的免费WiFi", s, {1e6, 1e6}).width, 160);
}

TEST(Image, LooksUpResourceImagesByNameWithTheirSizeInPoints)
{
    testing_support::TestEnvironment t;
    auto icon = Image::named("wifi_icon_free");
    ASSERT_TRUE(icon);
    EXPECT_GT(icon->size().width, 0);
    // ".png" and "@2x" are dropped; the same image comes back.
    EXPECT_EQ(Image::named("wifi_icon_free@2x.png"), icon);
    EXPECT_EQ(Image::named("wifi_icon_free.png"), icon);
    EXPECT_FALSE(Image::named("no_such_image"));
    // Names never leave the images folder.
    EXPECT_FALSE(Image::named("../Info.json"));
    EXPECT_FALSE(Image::named("/etc/passwd"));
    // Rasters follow the pixel density.
    cairo_surface_t* r2 = icon->rasterAtScale(2);
    // At scale 2 the raster is twice the width in points, rounded up to whole pixels.
    EXPECT_EQ(cairo_image_surface_get_width(r2), int(std::ceil(icon->size().width * 2)));
}

TEST(Canvas, DrawsInPointsAtTheSurfaceScaleWithClipAndAlphaLayers)
{
    Surface surface(10, 10, 2);
    // 10 points at scale 2 make 20 pixels.
    EXPECT_EQ(surface.pixelWidth(), 20);
    cairo_t* cr = surface.createContext();
    Canvas c(cr, 2);
    c.fillRect(CGRectMake(0, 0, 10, 10), Color::whiteColor());
    c.save();
    c.clipRect(CGRectMake(0, 0, 5, 10));
    c.fillRect(CGRectMake(0, 0, 10, 5), Color::redColor()); // only the left half lands
    c.restore();
    c.beginLayer();
    c.fillRect(CGRectMake(0, 5, 10, 5), Color::blackColor());
    c.endLayer(0.5);
    cairo_destroy(cr);
    // Pixel (2,2) is point (1,1), inside both the clip and the red rectangle; pixel (18,2) is
    // point (9,1), right of the clip, so it stays white.
    EXPECT_EQ(surface.pixelAt(2, 2) & 0xFFFFFF, 0xFF0000u);
    EXPECT_EQ(surface.pixelAt(18, 2) & 0xFFFFFF, 0xFFFFFFu);
    // Pixel (10,15) is point (5,7.5) in the bottom half: black at 0.5 opacity over white gives
    // about 128 in the low byte.
    std::uint32_t grey = surface.pixelAt(10, 15) & 0xFF;
    EXPECT_NEAR(double(grey), 128, 2);
}
