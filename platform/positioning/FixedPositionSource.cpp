/*
 * Holds one position behind a mutex and hands it to each new subscriber, and to all subscribers
 * when it moves or authorisation arrives; the base class drops these fixes while unauthorised.
 */
#include "platform/positioning/FixedPositionSource.h"

namespace platform {

FixedPositionSource::FixedPositionSource(CLLocation position, CLAuthorizationStatus status)
    : PositionSource(status)
    , m_position(position)
{
}

CLLocation FixedPositionSource::position() const
{
    std::lock_guard lock(m_positionMutex);
    return m_position;
}

void FixedPositionSource::setPosition(const CLLocation& position)
{
    {
        std::lock_guard lock(m_positionMutex);
        m_position = position;
    }
    // With no subscribers the move is only stored, and the next subscriber still gets it through
    // subscriberAdded.
    if (subscriberCount() > 0)
        deliver(position);
}

void FixedPositionSource::subscriberAdded(Token token) { deliverTo(token, position()); }

void FixedPositionSource::becameAuthorized()
{
    // Subscribers that waited for permission now learn where the device is.
    if (subscriberCount() > 0)
        deliver(position());
}

} // namespace platform
