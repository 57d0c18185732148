/*
 * Keeps one process-wide instance whose optional API key is written and read under a mutex; it
 * stays empty until setApiKey is called.
 */
#include "platform/mapkit/MAMapServices.h"

namespace mapkit {

MAMapServices& MAMapServices::sharedServices()
{
    static MAMapServices services;
    return services;
}

void MAMapServices::setApiKey(const std::string& key)
{
    std::lock_guard lock(m_mutex);
    m_apiKey = key;
}

std::optional<std::string> MAMapServices::apiKey() const
{
    std::lock_guard lock(m_mutex);
    return m_apiKey;
}

} // namespace mapkit
