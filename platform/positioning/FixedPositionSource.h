#pragma once
// A device that stays where it is told: every new subscriber gets the current position,
// and moving it (setPosition) tells every subscriber.
#include "platform/positioning/PositionSource.h"

namespace platform {

class FixedPositionSource final : public PositionSource {
public:
    explicit FixedPositionSource(CLLocation position = CLLocation(kDemoLatitude, kDemoLongitude),
                                 CLAuthorizationStatus status = kCLAuthorizationStatusNotDetermined);
    CLLocation position() const;
    void setPosition(const CLLocation& position);
    // A positioning failure for every subscriber (for tests and the command line).
    void failWith(const CLError& error) { fail(error); }

protected:
    void subscriberAdded(Token token) override;
    void becameAuthorized() override;

private:
    mutable std::mutex m_positionMutex;
    CLLocation m_position;
};

} // namespace platform
