/*
 * Simulates a WiFi radio over a WiFiScenario that tests edit in place. All state sits under
 * m_mutex, and every event is emitted from m_thread, so listeners see a thread other than the
 * caller's, as with a real radio. Scans and joins take two steps: the request records itself and
 * schedules finishScan or finishJoin through later(), which either posts directly or waits on a
 * main-loop timer first. Test setters change state immediately; setPowered, associate and announce
 * also post events.
 */
#include "platform/wifi/SimulatedWiFiBackend.h"

#include "platform/foundation/Environment.h"
#include "platform/foundation/MainLoop.h"
#include "platform/wifi/MacAddress.h"

namespace platform {

std::shared_ptr<SimulatedWiFiBackend> SimulatedWiFiBackend::make(WiFiScenario scenario)
{
    return std::make_shared<SimulatedWiFiBackend>(std::move(scenario));
}

std::shared_ptr<SimulatedWiFiBackend> SimulatedWiFiBackend::fromFile(const std::filesystem::path& file,
                                                                     std::string* error)
{
    auto scenario = WiFiScenario::load(file, error);
    return scenario ? make(std::move(*scenario)) : nullptr;
}

SimulatedWiFiBackend::SimulatedWiFiBackend(WiFiScenario scenario)
    : m_scenario(std::move(scenario))
{
}

std::vector<std::string> SimulatedWiFiBackend::interfaces() const
{
    std::lock_guard lock(m_mutex);
    return m_scenario.interfaces;
}

bool SimulatedWiFiBackend::powered() const
{
    std::lock_guard lock(m_mutex);
    return m_scenario.powered;
}

// The caller holds m_mutex. The first access point whose BSSID matches is returned as a copy.
std::optional<SimulatedAccessPoint> SimulatedWiFiBackend::findLocked(const std::string& bssid) const
{
    for (const auto& ap : m_scenario.accessPoints)
        if (MacAddress::same(ap.ap.bssid, bssid))
            return ap;
    return std::nullopt;
}

std::optional<AccessPoint> SimulatedWiFiBackend::currentAccessPoint() const
{
    std::lock_guard lock(m_mutex);
    // There is no link when the radio is off, unlinked, or when the current BSSID is no longer
    // among the scenario's access points.
    if (!m_scenario.powered || !m_scenario.current)
        return std::nullopt;
    auto ap = findLocked(*m_scenario.current);
    return ap ? std::optional(ap->ap) : std::nullopt;
}

std::optional<Connectivity> SimulatedWiFiBackend::connectivity() const
{
    std::lock_guard lock(m_mutex);
    // An off or unlinked radio gives Connectivity::None; a linked access point's own setting is
    // returned as is, and it may be empty.
    if (!m_scenario.powered || !m_scenario.current)
        return Connectivity::None;
    auto ap = findLocked(*m_scenario.current);
    return ap ? ap->connectivity : Connectivity::None;
}

void SimulatedWiFiBackend::checkConnectivity()
{
    m_thread.post([this] { emit(WiFiEvent::ConnectivityChanged); });
}

void SimulatedWiFiBackend::setConnectivity(const std::string& bssid, std::optional<Connectivity> connectivity)
{
    std::lock_guard lock(m_mutex);
    // Every access point with that BSSID is changed, not just the first.
    for (auto& ap : m_scenario.accessPoints)
        if (MacAddress::same(ap.ap.bssid, bssid))
            ap.connectivity = connectivity;
}

std::vector<AccessPoint> SimulatedWiFiBackend::scanResults() const
{
    std::lock_guard lock(m_mutex);
    return m_lastScan;
}

void SimulatedWiFiBackend::later(double seconds, std::function<void()> task)
{
    // A zero or negative delay skips the timer and posts straight to the radio thread. Otherwise
    // the timer callback locks the weak reference, so once the backend has been destroyed nothing
    // is posted.
    if (seconds <= 0) {
        m_thread.post(std::move(task));
        return;
    }
    std::weak_ptr<SimulatedWiFiBackend> weak = weak_from_this();
    MainLoop::main().after(seconds, weak, [weak, task = std::move(task)] {
        if (auto self = weak.lock())
            self->m_thread.post(task);
    });
}

void SimulatedWiFiBackend::startScan()
{
    double delay;
    {
        std::lock_guard lock(m_mutex);
        // Counted at request time, before the delay, so scanCount() includes scans not yet
        // answered.
        ++m_scans;
        delay = m_scenario.scanDelay;
    }
    later(delay, [this] { finishScan(); });
}

void SimulatedWiFiBackend::finishScan()
{
    ScanOutcome outcome;
    {
        std::lock_guard lock(m_mutex);
        // A powered-off radio always fails. Results replaces the list with every scenario access
        // point and Empty clears it, while Fail and NoAnswer leave the previous list untouched.
        outcome = m_scenario.powered ? m_scenario.scanOutcome : ScanOutcome::Fail;
        if (outcome == ScanOutcome::Results || outcome == ScanOutcome::Empty) {
            m_lastScan.clear();
            if (outcome == ScanOutcome::Results)
                for (const auto& ap : m_scenario.accessPoints)
                    m_lastScan.push_back(ap.ap);
        }
    }
    // NoAnswer reports neither completion nor failure.
    if (outcome == ScanOutcome::Fail)
        emit(WiFiEvent::ScanFailed);
    else if (outcome != ScanOutcome::NoAnswer)
        emit(WiFiEvent::ScanComplete);
}

void SimulatedWiFiBackend::join(const std::string& bssid, const std::string& ssid,
                                const std::optional<std::string>& password)
{
    JoinAttempt attempt{bssid, ssid, password};
    double delay;
    {
        std::lock_guard lock(m_mutex);
        // Recorded and marked associating before the delay, so joinAttempts() and isAssociating()
        // reflect the request at once.
        m_joins.push_back(attempt);
        m_associating = true;
        delay = m_scenario.joinDelay;
    }
    later(delay, [this, attempt] { finishJoin(attempt); });
}

void SimulatedWiFiBackend::finishJoin(const JoinAttempt& attempt)
{
    std::optional<std::string> target;
    bool answer = true;
    {
        std::lock_guard lock(m_mutex);
        m_associating = false;
        auto ap = findLocked(attempt.bssid);
        m_lastJoinFailure = JoinFailure::Other;
        switch (m_scenario.joinOutcome) {
        case JoinOutcome::Password:
            // The join succeeds when the access point is known, the radio is powered, and either
            // the access point has no password or the attempt's password matches. Example: access
            // point password "a", attempt "b": no target, WrongPassword, JoinFailed.
            if (ap && m_scenario.powered && (!ap->password || ap->password == attempt.password))
                target = ap->ap.bssid;
            else if (ap && m_scenario.powered && ap->password)
                m_lastJoinFailure = JoinFailure::WrongPassword;
            break;
        case JoinOutcome::Succeed:
            // Succeed needs only a known BSSID and ignores power.
            if (ap)
                target = ap->ap.bssid;
            break;
        case JoinOutcome::Fail:
            break;
        case JoinOutcome::NoAnswer:
            // No event follows, though m_associating was already cleared above.
            answer = false;
            break;
        case JoinOutcome::Other:
            // Lands on the first access point with a different BSSID. With only the requested one
            // in the scenario, there is none and the join fails.
            for (const auto& other : m_scenario.accessPoints)
                if (!MacAddress::same(other.ap.bssid, attempt.bssid)) {
                    target = other.ap.bssid;
                    break;
                }
            break;
        }
        // Remembered only after a successful join that gave a password and a non-empty SSID.
        if (target && attempt.password && !attempt.ssid.empty())
            m_scenario.savedPasswords[attempt.ssid] = *attempt.password;
    }
    if (!answer)
        return;
    if (!target) {
        emit(WiFiEvent::JoinFailed);
        return;
    }
    moveTo(target);
    emit(WiFiEvent::JoinSucceeded);
}

void SimulatedWiFiBackend::moveTo(const std::optional<std::string>& bssid)
{
    {
        std::lock_guard lock(m_mutex);
        m_scenario.current = bssid;
    }
    // Both events go out even when the BSSID is unchanged.
    emit(WiFiEvent::NetworkChanged);
    emit(WiFiEvent::LinkChanged);
}

void SimulatedWiFiBackend::disconnect()
{
    // Disconnecting also goes through the radio thread, so its events come from there.
    m_thread.post([this] { moveTo(std::nullopt); });
}

bool SimulatedWiFiBackend::isAssociating() const
{
    std::lock_guard lock(m_mutex);
    return m_associating;
}

JoinFailure SimulatedWiFiBackend::lastJoinFailure() const
{
    std::lock_guard lock(m_mutex);
    return m_lastJoinFailure;
}

std::optional<std::string> SimulatedWiFiBackend::savedPassword(const std::string& ssid) const
{
    std::lock_guard lock(m_mutex);
    auto it = m_scenario.savedPasswords.find(ssid);
    return it == m_scenario.savedPasswords.end() ? std::nullopt : std::optional(it->second);
}

void SimulatedWiFiBackend::forget(const std::string& ssid)
{
    std::lock_guard lock(m_mutex);
    m_scenario.savedPasswords.erase(ssid);
}

void SimulatedWiFiBackend::setPowered(bool powered)
{
    bool wasOn;
    bool hadLink;
    {
        std::lock_guard lock(m_mutex);
        wasOn = m_scenario.powered;
        hadLink = m_scenario.current.has_value();
        // Power changes take effect at once; turning off also drops the link.
        m_scenario.powered = powered;
        if (!powered)
            m_scenario.current.reset();
    }
    if (wasOn == powered)
        return;
    // Events are posted only on a real change. Example: radio on with a link, then
    // setPowered(false) posts PowerChanged, NetworkChanged and LinkChanged; turning it on again
    // posts only PowerChanged.
    m_thread.post([this, lostLink = !powered && hadLink] {
        emit(WiFiEvent::PowerChanged);
        if (lostLink) {
            emit(WiFiEvent::NetworkChanged);
            emit(WiFiEvent::LinkChanged);
        }
    });
}

void SimulatedWiFiBackend::setInterfaces(std::vector<std::string> names)
{
    std::lock_guard lock(m_mutex);
    m_scenario.interfaces = std::move(names);
}

void SimulatedWiFiBackend::setAccessPoints(std::vector<SimulatedAccessPoint> aps)
{
    std::lock_guard lock(m_mutex);
    m_scenario.accessPoints = std::move(aps);
}

void SimulatedWiFiBackend::addAccessPoint(SimulatedAccessPoint ap)
{
    std::lock_guard lock(m_mutex);
    m_scenario.accessPoints.push_back(std::move(ap));
}

void SimulatedWiFiBackend::associate(const std::optional<std::string>& bssid)
{
    m_thread.post([this, bssid] { moveTo(bssid); });
}

void SimulatedWiFiBackend::setScanOutcome(ScanOutcome outcome)
{
    std::lock_guard lock(m_mutex);
    m_scenario.scanOutcome = outcome;
}

void SimulatedWiFiBackend::setJoinOutcome(JoinOutcome outcome)
{
    std::lock_guard lock(m_mutex);
    m_scenario.joinOutcome = outcome;
}

void SimulatedWiFiBackend::setDelays(double scanSeconds, double joinSeconds)
{
    std::lock_guard lock(m_mutex);
    m_scenario.scanDelay = scanSeconds;
    m_scenario.joinDelay = joinSeconds;
}

void SimulatedWiFiBackend::setSavedPassword(const std::string& ssid, const std::string& password)
{
    std::lock_guard lock(m_mutex);
    m_scenario.savedPasswords[ssid] = password;
}

void SimulatedWiFiBackend::announce(WiFiEvent event)
{
    m_thread.post([this, event] { emit(event); });
}

int SimulatedWiFiBackend::scanCount() const
{
    std::lock_guard lock(m_mutex);
    return m_scans;
}

std::vector<SimulatedWiFiBackend::JoinAttempt> SimulatedWiFiBackend::joinAttempts() const
{
    std::lock_guard lock(m_mutex);
    return m_joins;
}

} // namespace platform
