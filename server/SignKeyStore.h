#pragma once
// Sign keys issued to devices (by their "m2" digest), with their issue time. Kept in
// memory only: a key is a shared secret, and after a restart every client simply gets
// the expiry answer and fetches a new one.
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>

namespace server {

class SignKeyStore {
public:
    using Now = std::function<double()>; // seconds, monotonic

    SignKeyStore(double lifetimeSeconds, Now now);

    // A fresh random key for the device, replacing any earlier one.
    std::string issue(const std::string& m2);
    // The device's key while it is younger than the lifetime.
    std::optional<std::string> current(const std::string& m2);
    std::size_t size();

private:
    struct Entry {
        std::string key;
        double issuedAt;
    };
    void dropExpiredLocked(double now);

    double m_lifetime;
    Now m_now;
    std::mutex m_mutex;
    std::unordered_map<std::string, Entry> m_keys;
    double m_lastSweep = 0.0;
};

} // namespace server
