#pragma once
// The device's model and system version in the forms the service and screens use,
// plus boot time, date and screen-size queries. Values come from the environment's
// device profile; the caches are filled once per environment.
#include <cstdint>
#include <ctime>
#include <mutex>
#include <optional>
#include <string>

class LDSystemInfo {
public:
    // The environment's instance, made on first use.
    static LDSystemInfo& Instance();

    std::string systemVersionString();
    std::int32_t systemVersionShortInt();
    std::int32_t systemVersionLongInt();
    std::string platform();
    std::string getSystemPlatform() const;

    // "%d-%d-%d %02d:%02d:%02d" of the boot time in local time; nothing when unreadable.
    static std::optional<std::string> getBootTime();
    // The boot instant `bootSeconds` shifted by the time zone's offset at `now`, as getBootTime writes it.
    static std::optional<std::string> bootTimeText(long long bootSeconds, std::time_t now);
    // The current local date as "yyyy.MM.dd HH:mm:ss" (calendar year).
    static std::string getCurrentDate();
    static std::string formatDate(double secondsSince1970);
    static unsigned screenInch();

    // Rules on a given version text, for the caches and their tests.
    static std::int32_t shortIntOfVersion(const std::string& version);
    static std::int32_t longIntOfVersion(const std::string& version);

private:
    std::mutex m_mutex;
    std::optional<std::string> m_systemVersionString;
    std::int32_t m_systemVersionShortInt = 0;
    std::int32_t m_systemVersionLongInt = 0;
    std::optional<std::string> m_platform;
};
