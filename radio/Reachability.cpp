/*
 * Decides whether one host is reachable from the probe's flag word. An optional watcher thread
 * re-reads the flags and, on any change, posts the change notification through the main loop. The
 * watcher waits in half-second slices on the probe's change signal and re-reads anyway every 20
 * slices (10 s). startNotifier and stopNotifier share a mutex around the thread handle.
 */
#include "radio/Reachability.h"

#include "platform/foundation/Environment.h"
#include "platform/foundation/MainLoop.h"
#include "platform/foundation/NSNotificationCenter.h"
#include "platform/foundation/Services.h"

namespace {
// How long the watcher waits for a change before it looks again anyway (real seconds);
// it also bounds how long stopping the notifier can take.
constexpr double kWaitSlice = 0.5;
constexpr int kSlicesPerRecheck = 20;
} // namespace

std::shared_ptr<Reachability> Reachability::reachabilityWithHostName(const std::string& hostName)
{
    if (hostName.empty())
        return nullptr;
    // Made through make_shared because the watcher posts through weak_from_this; a monitor not
    // owned by a shared_ptr posts nothing.
    return std::make_shared<Reachability>(hostName, platform::env().reachability);
}

Reachability::Reachability(std::string hostName, std::shared_ptr<platform::ReachabilityProbe> probe)
    : m_hostName(std::move(hostName))
    , m_probe(std::move(probe))
{
}

Reachability::~Reachability() { stopNotifier(); }

std::optional<std::uint32_t> Reachability::reachabilityFlags() const
{
    if (!m_probe)
        return std::nullopt;
    return m_probe->flagsForHost(m_hostName);
}

bool Reachability::isReachableWithFlags(std::optional<std::uint32_t> flags, bool reachableOnWWAN)
{
    if (!flags || !(*flags & kFlagsReachable))
        return false;
    // A host that is reachable but needs a transient connection first counts as unreachable. The
    // WWAN bit counts only when WWAN is allowed.
    if ((*flags & kFlagsTransientConnection) && (*flags & kFlagsConnectionRequired))
        return false;
    if ((*flags & kFlagsIsWWAN) && !reachableOnWWAN)
        return false;
    return true;
}

NetworkStatus Reachability::statusForFlags(std::optional<std::uint32_t> flags, bool reachableOnWWAN)
{
    if (!isReachableWithFlags(flags, reachableOnWWAN))
        return NotReachable;
    // Reached only with flags present, since isReachableWithFlags returns false for nothing.
    return (*flags & kFlagsIsWWAN) ? ReachableViaWWAN : ReachableViaWiFi;
}

bool Reachability::isReachable() const { return isReachableWithFlags(reachabilityFlags(), reachableOnWWAN()); }

NetworkStatus Reachability::currentReachabilityStatus() const
{
    return statusForFlags(reachabilityFlags(), reachableOnWWAN());
}

bool Reachability::startNotifier()
{
    std::lock_guard lock(m_mutex);
    if (!m_probe)
        return false;
    if (m_watcher.joinable())
        return true;
    m_stop.store(false);
    // Read on the calling thread as the baseline, so the first notification marks a change from
    // the state at start.
    auto first = reachabilityFlags();
    m_watcher = std::thread([this, first] { watch(first); });
    return true;
}

void Reachability::stopNotifier()
{
    std::thread watcher;
    {
        std::lock_guard lock(m_mutex);
        m_stop.store(true);
        watcher = std::move(m_watcher);
    }
    // Joined outside the lock. A watcher that stops itself is detached instead, since a thread
    // cannot join itself.
    if (watcher.joinable() && watcher.get_id() != std::this_thread::get_id())
        watcher.join();
    else if (watcher.joinable())
        watcher.detach();
}

void Reachability::watch(std::optional<std::uint32_t> last)
{
    // Captured once: the environment of the monitor's creation, which outlives the thread.
    auto loop = platform::env().mainLoop;
    auto center = platform::env().notificationCenter;
    std::weak_ptr<Reachability> weakSelf = weak_from_this();
    int slices = 0;
    while (!m_stop.load()) {
        bool changed = m_probe->waitForNetworkChange(kWaitSlice);
        if (m_stop.load())
            break;
        if (!changed && ++slices < kSlicesPerRecheck)
            continue;
        slices = 0;
        auto now = reachabilityFlags();
        // Optional comparison, so flags becoming unreadable, or readable again, also count as a
        // change.
        if (now == last)
            continue;
        last = now;
        // The weak pointer lets a post be skipped when the monitor was destroyed before it runs.
        loop->post([weakSelf, center] {
            if (auto self = weakSelf.lock())
                center->postNotificationName(kReachabilityChangedNotification, self.get());
        });
    }
}
