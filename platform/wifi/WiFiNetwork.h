#pragma once
// The system WiFi component's record of one network in range, as an interface so
// the radio code can fill its own network objects from records of any source (the
// simulated radio, a real Linux backend, tests).
#include <nlohmann/json.hpp>

#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace platform {

class WiFiNetwork {
public:
    virtual ~WiFiNetwork() = default;
    virtual std::optional<std::string> name() const = 0;
    virtual std::optional<std::string> password() const = 0;
    virtual std::optional<std::string> username() const = 0;
    // Holds "wifi--bssid" (text) and "wifi--setup" → {"RSSI": number} when known.
    virtual nlohmann::json dictionary() const = 0;
    virtual double strength() const = 0;
    // Nothing when the record does not offer the query.
    virtual std::optional<bool> isAdHoc() const = 0;
    virtual bool hidden() const = 0;
    virtual int isEnterprise() const = 0;
    virtual int canAttemptJoin() const = 0;
    virtual bool requiresSavedPassword() const = 0;
    virtual bool requiresUsernameAndPassword() const = 0;
    virtual void setPassword(const std::string& password) = 0;
};

// A plain record held in memory; every field settable.
class MemoryWiFiNetwork final : public WiFiNetwork {
public:
    struct Fields {
        std::optional<std::string> name;
        std::optional<std::string> password;
        std::optional<std::string> username;
        nlohmann::json dictionary = nlohmann::json::object();
        double strength = 0;
        std::optional<bool> isAdHoc;
        bool hidden = false;
        int isEnterprise = 0;
        int canAttemptJoin = 0;
        bool requiresSavedPassword = false;
        bool requiresUsernameAndPassword = false;
    };

    explicit MemoryWiFiNetwork(Fields fields)
        : m_fields(std::move(fields))
    {
    }
    // A record as a scan reports it: name, BSSID, RSSI in dBm and strength 0..1.
    static std::shared_ptr<MemoryWiFiNetwork> make(const std::string& name, const std::string& bssid, double rssi,
                                                   double strength);

    std::optional<std::string> name() const override { return get().name; }
    std::optional<std::string> password() const override { return get().password; }
    std::optional<std::string> username() const override { return get().username; }
    nlohmann::json dictionary() const override { return get().dictionary; }
    double strength() const override { return get().strength; }
    std::optional<bool> isAdHoc() const override { return get().isAdHoc; }
    bool hidden() const override { return get().hidden; }
    int isEnterprise() const override { return get().isEnterprise; }
    int canAttemptJoin() const override { return get().canAttemptJoin; }
    bool requiresSavedPassword() const override { return get().requiresSavedPassword; }
    bool requiresUsernameAndPassword() const override { return get().requiresUsernameAndPassword; }
    void setPassword(const std::string& password) override;

    Fields fields() const { return get(); }
    void setFields(Fields fields);

private:
    Fields get() const
    {
        std::lock_guard lock(m_mutex);
        return m_fields;
    }
    mutable std::mutex m_mutex;
    Fields m_fields;
};

} // namespace platform
