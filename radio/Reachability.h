#pragma once
// Watches whether one host can be reached, over the environment's reachability probe.
// A started notifier re-reads the flags on its own thread whenever the network may
// have changed and, on a change, posts kReachabilityChangedNotification on the main
// thread with the monitor as sender.
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

namespace platform {
class ReachabilityProbe;
}

enum NetworkStatus : int { NotReachable = 0, ReachableViaWWAN = 1, ReachableViaWiFi = 2 };

class Reachability : public std::enable_shared_from_this<Reachability> {
public:
    // Never destroyed: request threads may still read them while exit runs.
    static inline const std::string& kReachabilityChangedNotification =
        *new std::string("kReachabilityChangedNotification");
    static constexpr std::uint32_t kFlagsTransientConnection = 1;
    static constexpr std::uint32_t kFlagsReachable = 2;
    static constexpr std::uint32_t kFlagsConnectionRequired = 4;
    static constexpr std::uint32_t kFlagsIsWWAN = 262144;

    // Nothing for an empty host name.
    static std::shared_ptr<Reachability> reachabilityWithHostName(const std::string& hostName);
    ~Reachability();

    bool isReachable() const;
    NetworkStatus currentReachabilityStatus() const;
    bool startNotifier();
    void stopNotifier();

    bool reachableOnWWAN() const { return m_reachableOnWWAN.load(); }
    void setReachableOnWWAN(bool v) { m_reachableOnWWAN.store(v); }
    const std::string& hostName() const { return m_hostName; }
    // Nothing when the flags cannot be read.
    std::optional<std::uint32_t> reachabilityFlags() const;

    // The rules on given flags, for the monitor and its tests.
    static bool isReachableWithFlags(std::optional<std::uint32_t> flags, bool reachableOnWWAN);
    static NetworkStatus statusForFlags(std::optional<std::uint32_t> flags, bool reachableOnWWAN);

    Reachability(std::string hostName, std::shared_ptr<platform::ReachabilityProbe> probe);

private:
    void watch(std::optional<std::uint32_t> last);

    std::string m_hostName;
    std::shared_ptr<platform::ReachabilityProbe> m_probe;
    std::atomic<bool> m_reachableOnWWAN{true};
    std::mutex m_mutex;
    std::thread m_watcher;
    std::atomic<bool> m_stop{false};
};
