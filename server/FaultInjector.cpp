/*
 * Picks each service request's fault from one atomic count shared by all threads, and sleeps
 * before answers when a positive delay is set.
 */
#include "server/FaultInjector.h"

#include <chrono>
#include <thread>

namespace server {

FaultInjector::FaultInjector(FaultOptions options)
    : m_options(options)
{
}

void FaultInjector::delay() const
{
    if (m_options.delaySeconds > 0)
        std::this_thread::sleep_for(std::chrono::duration<double>(m_options.delaySeconds));
}

FaultInjector::Fault FaultInjector::next()
{
    unsigned long n = ++m_count;
    // Expire wins over Error, and Error over NonJson, when n divides by several periods; with
    // expireEvery 3 and errorEvery 2, request 6 expires. A zero period turns that fault off.
    if (m_options.expireEvery && n % m_options.expireEvery == 0)
        return Fault::Expire;
    if (m_options.errorEvery && n % m_options.errorEvery == 0)
        return Fault::Error;
    if (m_options.nonJsonEvery && n % m_options.nonJsonEvery == 0)
        return Fault::NonJson;
    return Fault::None;
}

} // namespace server
