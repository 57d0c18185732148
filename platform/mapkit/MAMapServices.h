#pragma once
// Process-wide settings of the map component: the API key it is given before the
// first map view is made.
#include <mutex>
#include <optional>
#include <string>

namespace mapkit {

class MAMapServices {
public:
    static MAMapServices& sharedServices();
    void setApiKey(const std::string& key);
    std::optional<std::string> apiKey() const;

private:
    mutable std::mutex m_mutex;
    std::optional<std::string> m_apiKey;
};

} // namespace mapkit
