/*
 * Answers device queries from the environment's profile: the system version as text and as two
 * integers, the model, and a screen-size class. Version and model are cached under one mutex.
 * Version texts become integers through a local parser that stops at the first non-digit. Boot
 * time comes from the kernel's btime line and is printed in local wall-clock time.
 */
#include "radio/LDSystemInfo.h"

#include "platform/foundation/Clock.h"
#include "platform/foundation/Environment.h"
#include "platform/foundation/PerEnvironment.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <sstream>

namespace {

// The platform's intValue: leading blanks, an optional sign, digits; clamped to 32 bits.
std::int32_t intValue(const std::string& text)
{
    // Parses "  -12.3abc" as -12: blanks are skipped, then one sign, then digits up to the first
    // other character. No digits at all give 0.
    std::size_t i = 0;
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i])))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
        negative = text[i++] == '-';
    long long v = 0;
    for (; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])); ++i) {
        v = v * 10 + (text[i] - '0');
        // Checked after each digit, so v never leaves the long long range; "99999999999" gives
        // INT_MAX, and "-99999999999" gives INT_MIN.
        if (v > INT_MAX)
            return negative ? INT_MIN : INT_MAX;
    }
    return static_cast<std::int32_t>(negative ? -v : v);
}

} // namespace

LDSystemInfo& LDSystemInfo::Instance() { return *platform::PerEnvironment<LDSystemInfo>::get(); }

std::string LDSystemInfo::systemVersionString()
{
    std::lock_guard lock(m_mutex);
    if (!m_systemVersionString)
        m_systemVersionString = platform::env().profile.systemVersion;
    return *m_systemVersionString;
}

std::int32_t LDSystemInfo::shortIntOfVersion(const std::string& version) { return intValue(version); }

std::int32_t LDSystemInfo::longIntOfVersion(const std::string& version)
{
    std::string digits = version;
    digits.erase(std::remove(digits.begin(), digits.end(), '.'), digits.end());
    std::int32_t v = intValue(digits);
    // Scales short results up to four digits: "9.3" gives 93, then 930; "7" gives 7000; "12.3.1"
    // gives 1231, which is left as it is. Zero and negative values are not scaled.
    while (v >= 1 && v <= 999)
        v *= 10;
    return v;
}

std::int32_t LDSystemInfo::systemVersionShortInt()
{
    // Read before locking, because systemVersionString takes the same non-recursive mutex, and
    // calling it while holding the lock would deadlock.
    std::string version = systemVersionString();
    std::lock_guard lock(m_mutex);
    // Zero marks an empty cache, so a version that converts to 0 is converted again on every call.
    if (m_systemVersionShortInt == 0)
        m_systemVersionShortInt = shortIntOfVersion(version);
    return m_systemVersionShortInt;
}

std::int32_t LDSystemInfo::systemVersionLongInt()
{
    std::string version = systemVersionString();
    std::lock_guard lock(m_mutex);
    if (m_systemVersionLongInt == 0)
        m_systemVersionLongInt = longIntOfVersion(version);
    return m_systemVersionLongInt;
}

std::string LDSystemInfo::platform()
{
    std::lock_guard lock(m_mutex);
    if (!m_platform)
        m_platform = getSystemPlatform();
    return *m_platform;
}

std::string LDSystemInfo::getSystemPlatform() const { return platform::env().profile.model; }

std::optional<std::string> LDSystemInfo::getBootTime()
{
    std::ifstream in("/proc/stat");
    std::string line;
    // Stays -1 when the file cannot be read or has no btime line, and then the result is nothing.
    long long boot = -1;
    while (std::getline(in, line)) {
        if (line.rfind("btime ", 0) == 0) {
            std::istringstream(line.substr(6)) >> boot;
            break;
        }
    }
    if (boot < 0)
        return std::nullopt;
    return bootTimeText(boot, std::time(nullptr));
}

std::optional<std::string> LDSystemInfo::bootTimeText(long long bootSeconds, std::time_t now)
{
    // The zone's offset now, not at the boot instant (they differ across a DST change).
    std::tm local{};
    if (!::localtime_r(&now, &local))
        return std::nullopt;
    // Adding the offset to the UTC seconds and breaking the sum down as UTC gives local wall-clock
    // fields. Boot 0 with an offset of 28800 prints "1970-1-1 08:00:00"; month and day are not
    // zero-padded.
    std::time_t shifted = static_cast<std::time_t>(bootSeconds) + local.tm_gmtoff;
    std::tm parts{};
    if (!::gmtime_r(&shifted, &parts))
        return std::nullopt;
    char text[64];
    std::snprintf(text, sizeof text, "%d-%d-%d %02d:%02d:%02d", parts.tm_year + 1900, parts.tm_mon + 1, parts.tm_mday,
                  parts.tm_hour, parts.tm_min, parts.tm_sec);
    return std::string(text);
}

std::string LDSystemInfo::formatDate(double secondsSince1970)
{
    // floor rather than a cast, so -0.5 becomes -1, the earlier second.
    std::time_t t = static_cast<std::time_t>(std::floor(secondsSince1970));
    std::tm local{};
    ::localtime_r(&t, &local);
    char text[64];
    // The calendar year (%Y), not the week-based one: late December stays in its own year.
    std::strftime(text, sizeof text, "%Y.%m.%d %H:%M:%S", &local);
    return text;
}

std::string LDSystemInfo::getCurrentDate() { return formatDate(platform::env().clock->wallNow()); }

unsigned LDSystemInfo::screenInch()
{
    double height = platform::env().profile.height;
    // Only these three exact heights give 1, 2 and 3; every other height gives 0.
    if (height == 568)
        return 1;
    if (height == 667)
        return 2;
    if (height == 736)
        return 3;
    return 0;
}
