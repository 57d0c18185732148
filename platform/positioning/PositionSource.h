#pragma once
// Location services: where the device is, and whether the user lets the application
// know. One source per environment (env().positionSource); the map component and the
// location store both subscribe to it. Every fix, failure and authorisation change is
// delivered on the main loop. Fixes reach subscribers only while location services are
// on and positioning is authorised; starting otherwise fails with kCLErrorDenied.
#include "platform/positioning/CLLocation.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>

namespace platform {

class PositionSource : public std::enable_shared_from_this<PositionSource> {
public:
    using Token = std::uint64_t;
    using FixHandler = std::function<void(const CLLocation&)>;
    using FailureHandler = std::function<void(const CLError&)>;
    using AuthorizationHandler = std::function<void(CLAuthorizationStatus)>;

    explicit PositionSource(CLAuthorizationStatus status = kCLAuthorizationStatusNotDetermined);
    virtual ~PositionSource() = default;

    Token startUpdates(FixHandler onFix, FailureHandler onFailure);
    void stopUpdates(Token token);
    std::size_t subscriberCount() const;
    std::optional<CLLocation> lastFix() const;

    // The device-wide switch: while off, nothing is delivered and starting fails as denied.
    bool locationServicesEnabled() const;
    void setLocationServicesEnabled(bool enabled);

    CLAuthorizationStatus authorizationStatus() const;
    void setAuthorizationStatus(CLAuthorizationStatus status);
    // Asks the user: while undetermined, the state becomes the configured answer.
    void requestWhenInUseAuthorization();
    void setAnswerToRequest(CLAuthorizationStatus answer);
    Token addAuthorizationObserver(AuthorizationHandler handler);
    void removeAuthorizationObserver(Token token);

protected:
    // Hands a fix or a failure to every subscriber (on the main loop).
    void deliver(const CLLocation& fix);
    void fail(const CLError& error);
    // Hands a fix to one subscriber only (a newcomer that should see the current position).
    void deliverTo(Token token, const CLLocation& fix);
    virtual void subscriberAdded(Token) { }
    virtual void lastSubscriberRemoved() { }
    virtual void becameAuthorized() { }

private:
    struct Subscriber {
        FixHandler onFix;
        FailureHandler onFailure;
    };
    void post(std::function<void()> task);

    mutable std::mutex m_mutex;
    std::map<Token, Subscriber> m_subscribers;
    std::map<Token, AuthorizationHandler> m_authObservers;
    Token m_next = 1;
    CLAuthorizationStatus m_status;
    bool m_servicesEnabled = true;
    CLAuthorizationStatus m_answer = kCLAuthorizationStatusAuthorizedWhenInUse;
    std::optional<CLLocation> m_lastFix;
};

// The environment's source; a fixed source at the demo position when none was installed.
std::shared_ptr<PositionSource> currentPositionSource();

} // namespace platform
