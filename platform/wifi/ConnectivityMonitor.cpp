#include "platform/wifi/ConnectivityMonitor.h"

#include "platform/foundation/Dispatch.h"
#include "platform/foundation/Environment.h"
#include "platform/foundation/NSNotificationCenter.h"
#include "platform/foundation/PerEnvironment.h"

namespace platform {

std::shared_ptr<ConnectivityMonitor> ConnectivityMonitor::sharedInstance()
{
    return PerEnvironment<ConnectivityMonitor>::get([] {
        auto monitor = std::make_shared<ConnectivityMonitor>();
        monitor->listen();
        return monitor;
    });
}

std::string ConnectivityMonitor::checkAddress()
{
    const std::string& url = env().config.connectivityURL;
    return url.empty() ? "http://" + env().config.webHost + kCheckPath : url;
}

ConnectivityMonitor::ConnectivityMonitor()
    : m_loop(env().mainLoop)
{
}

ConnectivityMonitor::~ConnectivityMonitor()
{
    if (auto backend = m_backend.lock(); backend && m_listener)
        backend->removeListener(m_listener);
}

// Follows the environment's radio, which a launch or a test may set after the first use.
void ConnectivityMonitor::listen()
{
    auto backend = env().wifi;
    auto previous = m_backend.lock();
    if (backend == previous)
        return;
    if (previous && m_listener)
        previous->removeListener(m_listener);
    m_backend = backend;
    m_listener = 0;
    if (!backend)
        return;
    std::weak_ptr<ConnectivityMonitor> weak = weak_from_this();
    auto loop = m_loop;
    m_listener = backend->addListener([weak, loop](WiFiEvent event) {
        if (event != WiFiEvent::NetworkChanged && event != WiFiEvent::JoinSucceeded &&
            event != WiFiEvent::ConnectivityChanged)
            return;
        // Radio events come from the radio's thread; the state lives on the main one.
        loop->post([weak, event] {
            if (auto self = weak.lock())
                self->radioEvent(event);
        });
    });
}

bool ConnectivityMonitor::joined() const
{
    auto backend = m_backend.lock();
    return backend && backend->currentAccessPoint().has_value();
}

void ConnectivityMonitor::radioEvent(WiFiEvent event)
{
    assertMainThread("ConnectivityMonitor::radioEvent");
    switch (event) {
    case WiFiEvent::NetworkChanged:
        ++m_round;
        setState(joined() ? Connectivity::Unknown : Connectivity::None);
        check();
        break;
    case WiFiEvent::ConnectivityChanged:
        if (!joined())
            setState(Connectivity::None);
        else if (auto backend = m_backend.lock(); auto known = backend->connectivity())
            setState(*known);
        break;
    default:
        check();
        break;
    }
}

void ConnectivityMonitor::check()
{
    assertMainThread("ConnectivityMonitor::check");
    listen();
    if (m_background)
        return;
    if (!joined()) {
        setState(Connectivity::None);
        return;
    }
    auto backend = m_backend.lock();
    if (auto known = backend->connectivity()) {
        setState(*known);
        backend->checkConnectivity();
    } else {
        probe();
    }
    armPortalRecheck();
}

void ConnectivityMonitor::probe()
{
    if (m_probing == m_round)
        return; // the probe in flight answers for this network
    auto transport = env().http;
    if (!transport)
        return;
    m_probing = m_round;
    std::weak_ptr<ConnectivityMonitor> weak = weak_from_this();
    detachNewThread([weak, loop = m_loop, transport, round = m_round, url = checkAddress(), timeout = m_probeTimeout] {
        Connectivity result = ConnectivityProbe::probe(*transport, url, timeout);
        loop->post([weak, round, result] {
            if (auto self = weak.lock())
                self->probed(round, result);
        });
    });
}

void ConnectivityMonitor::probed(unsigned round, Connectivity result)
{
    if (m_probing == round)
        m_probing.reset();
    if (round == m_round && joined())
        setState(result);
}

void ConnectivityMonitor::setState(Connectivity state)
{
    const bool changed = state != m_state;
    m_state = state;
    armPortalRecheck();
    if (changed)
        NSNotificationCenter::defaultCenter().postNotificationName(didChangeNotification, this);
}

void ConnectivityMonitor::armPortalRecheck()
{
    const bool wanted = m_state == Connectivity::Portal && !m_background;
    if (wanted && !m_recheck) {
        m_recheck = m_loop->after(kPortalRecheck, weak_from_this(), [weak = weak_from_this()] {
            if (auto self = weak.lock())
                self->portalRecheck();
        });
    } else if (!wanted && m_recheck) {
        m_loop->cancelTimer(*m_recheck);
        m_recheck.reset();
    }
}

void ConnectivityMonitor::portalRecheck()
{
    m_recheck.reset();
    check();
}

void ConnectivityMonitor::applicationDidBecomeActive()
{
    m_background = false;
    check();
}

void ConnectivityMonitor::applicationDidEnterBackground()
{
    m_background = true;
    armPortalRecheck();
}

} // namespace platform
