/*
 * Keeps subscribers, authorisation observers, status and the last fix under one mutex, and hands
 * every callback to the main loop, so handlers never run under the lock. Subclasses call deliver,
 * deliverTo and fail from any thread and hear of changes through subscriberAdded,
 * lastSubscriberRemoved and becameAuthorized. Each posted task holds only a weak pointer and is
 * dropped if the source is gone; a source not owned by a shared_ptr has an empty weak pointer and
 * runs none of them.
 */
#include "platform/positioning/PositionSource.h"

#include "platform/foundation/Environment.h"
#include "platform/foundation/MainLoop.h"
#include "platform/positioning/FixedPositionSource.h"

#include <vector>

namespace platform {

PositionSource::PositionSource(CLAuthorizationStatus status)
    : m_status(status)
{
}

void PositionSource::post(std::function<void()> task)
{
    std::weak_ptr<PositionSource> weak = weak_from_this();
    env().mainLoop->post([weak, task = std::move(task)] {
        if (auto self = weak.lock())
            task();
    });
}

PositionSource::Token PositionSource::startUpdates(FixHandler onFix, FailureHandler onFailure)
{
    Token token;
    CLAuthorizationStatus status;
    bool enabled;
    {
        std::lock_guard lock(m_mutex);
        // Subscriber and observer tokens come from the same counter, so they never collide.
        token = m_next++;
        m_subscribers[token] = {std::move(onFix), std::move(onFailure)};
        status = m_status;
        enabled = m_servicesEnabled;
    }
    // A refused subscription stays registered but never reaches subscriberAdded; its failure is
    // posted and skipped if stopUpdates came first.
    if (!enabled || status == kCLAuthorizationStatusDenied || status == kCLAuthorizationStatusRestricted) {
        post([this, token] {
            FailureHandler handler;
            {
                std::lock_guard lock(m_mutex);
                auto it = m_subscribers.find(token);
                if (it == m_subscribers.end())
                    return;
                handler = it->second.onFailure;
            }
            if (handler)
                handler(CLError{kCLErrorDenied});
        });
        return token;
    }
    subscriberAdded(token);
    return token;
}

void PositionSource::stopUpdates(Token token)
{
    bool last;
    {
        std::lock_guard lock(m_mutex);
        // An unknown or already removed token is ignored, so lastSubscriberRemoved runs only on
        // the removal that empties the map.
        if (!m_subscribers.erase(token))
            return;
        last = m_subscribers.empty();
    }
    if (last)
        lastSubscriberRemoved();
}

std::size_t PositionSource::subscriberCount() const
{
    std::lock_guard lock(m_mutex);
    return m_subscribers.size();
}

std::optional<CLLocation> PositionSource::lastFix() const
{
    std::lock_guard lock(m_mutex);
    return m_lastFix;
}

void PositionSource::deliverTo(Token token, const CLLocation& fix)
{
    post([this, token, fix] {
        FixHandler handler;
        {
            std::lock_guard lock(m_mutex);
            auto it = m_subscribers.find(token);
            // The checks run when the task runs rather than when it is posted, so a fix queued
            // before denial or disabling is dropped.
            if (it == m_subscribers.end() || !m_servicesEnabled || !isAuthorized(m_status))
                return;
            handler = it->second.onFix;
            m_lastFix = fix;
        }
        if (handler)
            handler(fix);
    });
}

void PositionSource::deliver(const CLLocation& fix)
{
    post([this, fix] {
        std::vector<FixHandler> handlers;
        {
            std::lock_guard lock(m_mutex);
            if (!m_servicesEnabled || !isAuthorized(m_status))
                return;
            // m_lastFix changes only for fixes that pass these checks.
            m_lastFix = fix;
            for (auto& [token, s] : m_subscribers)
                handlers.push_back(s.onFix);
        }
        for (auto& h : handlers)
            if (h)
                h(fix);
    });
}

void PositionSource::fail(const CLError& error)
{
    post([this, error] {
        std::vector<FailureHandler> handlers;
        {
            std::lock_guard lock(m_mutex);
            // Failures reach every current subscriber whatever the status, and the subscribers
            // stay registered.
            for (auto& [token, s] : m_subscribers)
                handlers.push_back(s.onFailure);
        }
        for (auto& h : handlers)
            if (h)
                h(error);
    });
}

bool PositionSource::locationServicesEnabled() const
{
    std::lock_guard lock(m_mutex);
    return m_servicesEnabled;
}

void PositionSource::setLocationServicesEnabled(bool enabled)
{
    std::lock_guard lock(m_mutex);
    m_servicesEnabled = enabled;
}

CLAuthorizationStatus PositionSource::authorizationStatus() const
{
    std::lock_guard lock(m_mutex);
    return m_status;
}

void PositionSource::setAuthorizationStatus(CLAuthorizationStatus status)
{
    std::vector<AuthorizationHandler> handlers;
    {
        std::lock_guard lock(m_mutex);
        // An unchanged status notifies nobody and does not call becameAuthorized.
        if (m_status == status)
            return;
        m_status = status;
        for (auto& [token, h] : m_authObservers)
            handlers.push_back(h);
    }
    // Observers are copied under the lock and called later on the main loop with the status as set
    // here.
    post([handlers, status] {
        for (auto& h : handlers)
            if (h)
                h(status);
    });
    // becameAuthorized runs synchronously on the caller's thread, not on the main loop.
    if (isAuthorized(status))
        becameAuthorized();
}

void PositionSource::requestWhenInUseAuthorization()
{
    CLAuthorizationStatus answer;
    {
        std::lock_guard lock(m_mutex);
        // Asking acts only while the status is undetermined; the stored answer is then applied
        // through setAuthorizationStatus.
        if (m_status != kCLAuthorizationStatusNotDetermined)
            return;
        answer = m_answer;
    }
    setAuthorizationStatus(answer);
}

void PositionSource::setAnswerToRequest(CLAuthorizationStatus answer)
{
    std::lock_guard lock(m_mutex);
    m_answer = answer;
}

PositionSource::Token PositionSource::addAuthorizationObserver(AuthorizationHandler handler)
{
    std::lock_guard lock(m_mutex);
    Token token = m_next++;
    m_authObservers[token] = std::move(handler);
    return token;
}

void PositionSource::removeAuthorizationObserver(Token token)
{
    std::lock_guard lock(m_mutex);
    m_authObservers.erase(token);
}

std::shared_ptr<PositionSource> currentPositionSource()
{
    // Serialises first use, so two threads cannot each install a FixedPositionSource.
    static std::mutex installing;
    std::lock_guard lock(installing);
    auto& e = env();
    if (!e.positionSource)
        e.positionSource = std::make_shared<FixedPositionSource>();
    return e.positionSource;
}

} // namespace platform
