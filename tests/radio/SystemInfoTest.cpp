/*
 * Tests the system-information helpers against the test environment's defaults store, clock,
 * device profile and data folder. The cases cover the device bind ID kept in user defaults,
 * version-string parsing, screen class, date and boot-time text, and MAC address lookup from an
 * interface folder. They also cover the alert and bundle helpers of LDFWModuleUtility. shaped()
 * lets tests that read the real clock check a result's layout instead of its value.
 */
#include "radio/LDFWModuleUtility.h"
#include "radio/LDSystemInfo.h"
#include "radio/LDWifiSystemInfo.h"

#include "platform/foundation/NSUserDefaults.h"
#include "tests/support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <thread>

namespace {

// Whether `text` has the shape of `pattern`: 'd' is a digit, anything else stands for itself.
bool shaped(const std::string& text, const std::string& pattern)
{
    // Lengths must match, because each pattern character pairs with exactly one text character.
    if (text.size() != pattern.size())
        return false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        bool digit = text[i] >= '0' && text[i] <= '9';
        // A 'd' in the pattern requires a digit; any other pattern character must match exactly.
        if (pattern[i] == 'd' ? !digit : text[i] != pattern[i])
            return false;
    }
    return true;
}

class SystemInfoTest : public ::testing::Test {
protected:
    testing_support::TestEnvironment t;
};

TEST_F(SystemInfoTest, DeviceBindIDIsMadeOnceAndSurvivesARestart)
{
    std::string id = LDWifiSystemInfo::deviceBindID();
    EXPECT_EQ(id, "0123456789ABCDEF0123456789ABCDEF");
    EXPECT_EQ(id.find_first_not_of("0123456789ABCDEF"), std::string::npos);
    EXPECT_EQ(id.size(), 32u);
    // Written through at once: a store re-read from disk sees it.
    platform::NSUserDefaults reread(t.dataDir() / "defaults.json");
    // A separate store read from defaults.json shows the ID was saved at once under
    // ffWifiAPPServiceName.
    EXPECT_EQ(reread.stringForKey("ffWifiAPPServiceName"), id);

    // Making the ID again from this UUID would give a different value, so an unchanged result
    // shows the stored one is read back.
    t.env().uuid = [] { return std::string("FFFFFFFF-FFFF-FFFF-FFFF-FFFFFFFFFFFF"); };
    t.restartDefaults();
    EXPECT_EQ(LDWifiSystemInfo::deviceBindID(), id);
}

TEST_F(SystemInfoTest, DeviceBindIDKeepsAnOddStoredValueAndReplacesALostOne)
{
    t.env().defaults->setObject("not-hex", "ffWifiAPPServiceName");
    // A stored value comes back as it is, even when it isn't hex.
    EXPECT_EQ(LDWifiSystemInfo::deviceBindID(), "not-hex");

    t.env().defaults->removeObjectForKey("ffWifiAPPServiceName");
    t.env().uuid = [] { return std::string("AAAAAAAA-BBBB-CCCC-DDDD-EEEEEEEEEEEE"); };
    // With the key gone, a new ID is made from the UUID with its dashes taken out.
    EXPECT_EQ(LDWifiSystemInfo::deviceBindID(), "AAAAAAAABBBBCCCCDDDDEEEEEEEEEEEE");
}

TEST_F(SystemInfoTest, VersionNumbersFollowTheTextRules)
{
    // Rows as asserted: "7.1.2" gives 7 and 7120, "6.1" gives 6100, "7" gives 7000, "10.3.1" gives
    // 10 and 1031, and empty or non-numeric text gives 0 for both.
    const struct {
        const char* version;
        int shortInt;
        int longInt;
    } cases[] = {{"7.1.2", 7, 7120}, {"6.1", 6, 6100}, {"10.3.1", 10, 1031}, {"8.0", 8, 8000},
                 {"7", 7, 7000},     {"8.1", 8, 8100}, {"", 0, 0},           {"abc", 0, 0}};
    for (const auto& c : cases) {
        EXPECT_EQ(LDSystemInfo::shortIntOfVersion(c.version), c.shortInt) << c.version;
        EXPECT_EQ(LDSystemInfo::longIntOfVersion(c.version), c.longInt) << c.version;
    }
    t.env().profile.systemVersion = "10.3.1";
    t.env().profile.model = "iPhone7,2";
    auto& info = LDSystemInfo::Instance();
    EXPECT_EQ(info.systemVersionString(), "10.3.1");
    EXPECT_EQ(info.systemVersionShortInt(), 10);
    EXPECT_EQ(info.systemVersionLongInt(), 1031);
    EXPECT_EQ(info.platform(), "iPhone7,2");
    // Cached once read; getSystemPlatform reads afresh.
    t.env().profile.model = "x86_64";
    EXPECT_EQ(info.platform(), "iPhone7,2");
    EXPECT_EQ(info.getSystemPlatform(), "x86_64");
}

TEST_F(SystemInfoTest, ScreenClassComesFromTheHeight)
{
    // Only 480, 568, 667 and 736 give classes 0 to 3; any other height, 1024 and 0 included, gives
    // 0.
    const std::pair<double, unsigned> cases[] = {{480, 0}, {568, 1}, {667, 2}, {736, 3}, {1024, 0}, {0, 0}};
    for (auto [height, inch] : cases) {
        t.env().profile.height = height;
        EXPECT_EQ(LDSystemInfo::screenInch(), inch) << height;
    }
}

TEST_F(SystemInfoTest, CurrentDateUsesTheCalendarYearAtTheEndOfDecember)
{
    // 2024-12-30 12:00 UTC: a Monday that belongs to week 1 of 2025, in every time zone
    // still the 30th or 31st of December 2024.
    auto date = LDSystemInfo::formatDate(1735560000.0);
    // The year must be the calendar year, not the week's year, and only the day's last digit and
    // the time may vary with the zone.
    EXPECT_TRUE(shaped(date, "2024.12.3d dd:dd:dd")) << date;
    t.env().clock = std::make_shared<platform::ManualClock>(1735560000.0);
    // A manual clock at the same instant makes getCurrentDate give the same day prefix.
    EXPECT_EQ(LDSystemInfo::getCurrentDate().substr(0, 9), "2024.12.3");
}

TEST_F(SystemInfoTest, BootTimeIsADateBeforeNow)
{
    // This reads the real boot time, so only its layout is checked: a date with two dashes, a
    // space, then a time.
    auto boot = LDSystemInfo::getBootTime();
    ASSERT_TRUE(boot.has_value());
    auto space = boot->find(' ');
    ASSERT_NE(space, std::string::npos);
    EXPECT_TRUE(shaped(boot->substr(space), " dd:dd:dd")) << *boot;
    EXPECT_EQ(std::count(boot->begin(), boot->begin() + static_cast<long>(space), '-'), 2) << *boot;
}

TEST_F(SystemInfoTest, BootTimeIsShiftedByTheTimeZonesOffsetNowNotAtBoot)
{
    // TZ is saved here and restored at the end so this test's zone doesn't carry into later tests.
    std::string saved = std::getenv("TZ") ? std::getenv("TZ") : "";
    bool had = std::getenv("TZ") != nullptr;
    ::setenv("TZ", "CET-1CEST,M3.5.0,M10.5.0/3", 1);
    ::tzset();
    // Booted in winter (UTC+1) at 2023-11-14 22:13:20 UTC, read in summer (UTC+2).
    EXPECT_EQ(LDSystemInfo::bootTimeText(1700000000, 1690000000), "2023-11-15 00:13:20");
    // The first call reads the clock while the summer offset applies and shifts two hours; this
    // one reads at the boot instant and shifts one.
    EXPECT_EQ(LDSystemInfo::bootTimeText(1700000000, 1700000000), "2023-11-14 23:13:20");
    if (had)
        ::setenv("TZ", saved.c_str(), 1);
    else
        ::unsetenv("TZ");
    ::tzset();
}

TEST_F(SystemInfoTest, MacAddressComesFromTheFirstWirelessInterface)
{
    auto root = t.dataDir() / "net";
    // wlan1 has a phy80211 folder, wlp2s0 a wireless folder and eth0 neither; wlan1's address is
    // expected, upper-cased.
    for (auto name : {"eth0", "wlp2s0", "wlan1"})
        std::filesystem::create_directories(root / name);
    std::filesystem::create_directories(root / "wlp2s0" / "wireless");
    std::filesystem::create_directories(root / "wlan1" / "phy80211");
    std::ofstream(root / "eth0" / "address") << "11:11:11:11:11:11\n";
    std::ofstream(root / "wlan1" / "address") << "0a:1b:2c:3d:4e:5f\n";
    std::ofstream(root / "wlp2s0" / "address") << "aa:bb:cc:dd:ee:ff\n";
    LDWifiSystemInfo::setInterfaceRoot(root);
    EXPECT_EQ(LDWifiSystemInfo::getMacAddressForIOS7(), "0A:1B:2C:3D:4E:5F");
    EXPECT_EQ(LDWifiSystemInfo::localMacAddress(), "0A:1B:2C:3D:4E:5F");

    // With no interface folder getMacAddressForIOS7 gives nullopt, localMacAddress falls back to
    // all zeros, and on system 6.1 it gives nullopt.
    LDWifiSystemInfo::setInterfaceRoot(t.dataDir() / "no-such-folder");
    EXPECT_EQ(LDWifiSystemInfo::getMacAddressForIOS7(), std::nullopt);
    EXPECT_EQ(LDWifiSystemInfo::localMacAddress(), "00:00:00:00:00:00");
    t.env().profile.systemVersion = "6.1";
    EXPECT_EQ(LDWifiSystemInfo::localMacAddress(), std::nullopt);
}

TEST_F(SystemInfoTest, ShowAlertGoesThroughTheHookOnTheMainThread)
{
    std::vector<std::string> seen;
    // The hook stands in for the real alert; it checks it runs on the main thread with no message
    // and records the title and first button.
    LDFWModuleUtility::setAlertHook([&](const std::string& title, const std::optional<std::string>& message,
                                        const std::vector<std::string>& buttons) {
        EXPECT_TRUE(platform::MainLoop::isMainThread());
        EXPECT_FALSE(message.has_value());
        seen.push_back(title + "|" + buttons.at(0));
    });
    LDFWModuleUtility::showAlert("已连接");
    // The call from another thread is passed to the main loop, so both alerts arrive only after
    // runUntilIdle, in call order.
    std::thread([] { LDFWModuleUtility::showAlert("后台"); }).join();
    t.loop().runUntilIdle();
    EXPECT_EQ(seen, (std::vector<std::string>{"已连接|好", "后台|好"}));
}

TEST_F(SystemInfoTest, BundleFilesLoadByNameAndTypeOnly)
{
    EXPECT_TRUE(LDFWModuleUtility::loadImageWithBundleClass("LDFWModuleUtility", "Info", "json").has_value());
    EXPECT_FALSE(LDFWModuleUtility::loadImageWithBundleClass("LDFWModuleUtility", "missing", "png").has_value());
    // A name with a parent-folder step finds nothing, so only files inside the bundle load.
    EXPECT_FALSE(LDFWModuleUtility::loadImageWithBundleClass("LDFWModuleUtility", "../CMakeLists", "txt").has_value());
}

} // namespace
