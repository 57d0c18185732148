/*
 * Binds one manager to a position source. create registers an authorisation observer, and
 * start/stop hold the update token. Every callback reaches the manager and its delegate only
 * through weak pointers, so a dropped manager or delegate receives nothing.
 */
#include "platform/positioning/CLLocationManager.h"

namespace platform {

std::shared_ptr<CLLocationManager> CLLocationManager::create(std::shared_ptr<PositionSource> source)
{
    // Managers must come from create: startUpdatingLocation relies on weak_from_this, and the
    // observer is registered only here.
    auto manager = std::make_shared<CLLocationManager>(source ? std::move(source) : currentPositionSource());
    std::weak_ptr<CLLocationManager> weak = manager;
    manager->m_authObserver = manager->m_source->addAuthorizationObserver([weak](CLAuthorizationStatus status) {
        if (auto self = weak.lock())
            if (auto d = self->delegate())
                d->locationManager(*self, status);
    });
    return manager;
}

CLLocationManager::CLLocationManager(std::shared_ptr<PositionSource> source)
    : m_source(std::move(source))
{
}

CLLocationManager::~CLLocationManager()
{
    if (m_updates)
        m_source->stopUpdates(*m_updates);
    if (m_authObserver)
        m_source->removeAuthorizationObserver(*m_authObserver);
}

void CLLocationManager::setDelegate(std::weak_ptr<CLLocationManagerDelegate> delegate)
{
    m_delegate = std::move(delegate);
}

// These static queries ask the environment's current source, not a source given to create.
bool CLLocationManager::locationServicesEnabled() { return currentPositionSource()->locationServicesEnabled(); }

CLAuthorizationStatus CLLocationManager::authorizationStatus()
{
    return currentPositionSource()->authorizationStatus();
}

void CLLocationManager::requestWhenInUseAuthorization() { m_source->requestWhenInUseAuthorization(); }

void CLLocationManager::startUpdatingLocation()
{
    // A second start is ignored, so only one token is ever held.
    if (m_updates)
        return;
    std::weak_ptr<CLLocationManager> weak = weak_from_this();
    m_updates = m_source->startUpdates(
        [weak](const CLLocation& fix) {
            auto self = weak.lock();
            // Once stop has cleared the token, a fix or error still arriving is dropped.
            if (!self || !self->m_updates)
                return;
            // The first fix reports no previous location.
            auto previous = self->m_previous;
            self->m_previous = fix;
            if (auto d = self->delegate())
                d->locationManager(*self, fix, previous);
        },
        [weak](const CLError& error) {
            auto self = weak.lock();
            if (!self || !self->m_updates)
                return;
            if (auto d = self->delegate())
                d->locationManager(*self, error);
        });
}

void CLLocationManager::stopUpdatingLocation()
{
    if (!m_updates)
        return;
    m_source->stopUpdates(*m_updates);
    m_updates.reset();
}

} // namespace platform
