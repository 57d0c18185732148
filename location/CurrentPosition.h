#pragma once
// Where the device is, once, for a request that carries it: the user's position the
// screens keep when they have one, else the first fix of the position source, waited for
// at most `timeout` seconds on the main loop. A failure, a refusal or the time-out give
// nothing.
#include "platform/positioning/CLLocationManager.h"

#include <functional>
#include <memory>
#include <optional>
#include <utility>

class CurrentPosition final : public platform::CLLocationManagerDelegate,
                              public std::enable_shared_from_this<CurrentPosition> {
public:
    using Position = std::pair<double, double>; // latitude, longitude
    using Done = std::function<void(std::optional<Position>)>;

    // On the main thread; `done` runs there, at once when the position is known.
    static void fetch(double timeout, Done done);

    explicit CurrentPosition(Done done);
    void locationManager(platform::CLLocationManager&, const platform::CLLocation& location,
                         const std::optional<platform::CLLocation>&) override;
    void locationManager(platform::CLLocationManager&, const platform::CLError&) override;
    void timedOut();

private:
    void finish(std::optional<Position> position);

    Done m_done;
    std::shared_ptr<platform::CLLocationManager> m_manager;
    std::shared_ptr<CurrentPosition> m_keepAlive; // until finished
};
