/*
 * Reports the device position once. If the location store's user position has either coordinate
 * non-zero, that position is returned at once. Otherwise the position comes from the first fix of
 * a fresh position source, raced against a main-loop time-out. A fix, an error or the time-out all
 * end in finish, which reports only once.
 */
#include "location/CurrentPosition.h"

#include "location/LDWifiLocationManager.h"
#include "platform/foundation/MainLoop.h"

CurrentPosition::CurrentPosition(Done done)
    : m_done(std::move(done))
{
}

void CurrentPosition::fetch(double timeout, Done done)
{
    auto store = LDWifiLocationManager::sharedHelper();
    // A stored position of exactly (0, 0) counts as unknown and is fetched instead.
    if (store->user_latitude() != 0 || store->user_longitude() != 0) {
        done(Position{store->user_latitude(), store->user_longitude()});
        return;
    }
    auto fetcher = std::make_shared<CurrentPosition>(std::move(done));
    fetcher->m_keepAlive = fetcher;
    fetcher->m_manager = platform::CLLocationManager::create();
    fetcher->m_manager->setDelegate(fetcher);
    platform::after(timeout, fetcher, &CurrentPosition::timedOut);
    fetcher->m_manager->requestWhenInUseAuthorization();
    fetcher->m_manager->startUpdatingLocation();
}

void CurrentPosition::locationManager(platform::CLLocationManager&, const platform::CLLocation& location,
                                      const std::optional<platform::CLLocation>&)
{
    finish(Position{location.latitude(), location.longitude()});
}

void CurrentPosition::locationManager(platform::CLLocationManager&, const platform::CLError&) { finish(std::nullopt); }

void CurrentPosition::timedOut() { finish(std::nullopt); }

void CurrentPosition::finish(std::optional<Position> position)
{
    // Clearing the self-reference makes finish run once: later callers find it empty and return,
    // while the local copy keeps this alive until the call ends.
    auto self = std::exchange(m_keepAlive, nullptr);
    if (!self)
        return;
    platform::MainLoop::main().cancel(this);
    if (m_manager)
        m_manager->stopUpdatingLocation();
    if (auto done = std::exchange(m_done, nullptr))
        done(position);
}
