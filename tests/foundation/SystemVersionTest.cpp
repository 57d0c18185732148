/*
 * Tests compareVersions, which compares dot-separated parts as numbers and counts a missing part
 * as zero. Also tests NSBundle, which reads values by key from the bundled info resource and gives
 * nothing for an unknown key.
 */
#include "platform/foundation/SystemVersion.h"
#include "platform/foundation/NSBundle.h"
#include "tests/support/TestEnvironment.h"

#include <gtest/gtest.h>

TEST(SystemVersion, ComparesPartByPartAsNumbers)
{
    struct Case {
        const char* a;
        const char* b;
        int sign;
    };
    // "10.0" beats "7.0" as numbers though it sorts lower as text; "7.0" equals "7" because the
    // absent part counts as 0, and for the same reason "" equals "0".
    for (auto c : {Case{"10.0", "7.0", 1}, Case{"7.0", "7", 0}, Case{"6.1.3", "7.0", -1}, Case{"8.1", "8.0.2", 1},
                   Case{"7.0.1", "7.0", 1}, Case{"", "0", 0}, Case{"11", "9.9.9", 1}}) {
        int r = platform::compareVersions(c.a, c.b);
        // Only the sign of the result is checked, so any positive or negative magnitude passes.
        EXPECT_EQ((r > 0) - (r < 0), c.sign) << c.a << " vs " << c.b;
    }
}

TEST(Bundle, ReadsInfoValuesFromResources)
{
    testing_support::TestEnvironment t;
    auto& bundle = platform::NSBundle::mainBundle();
    EXPECT_EQ(bundle.objectForInfoDictionaryKey("CFBundleDisplayName"), "凌渡WiFi");
    EXPECT_EQ(bundle.objectForInfoDictionaryKey("CFBundleShortVersionString"), "2.1.0");
    EXPECT_FALSE(bundle.objectForInfoDictionaryKey("NoSuchKey"));
}
