#pragma once
// Sign keys issued to devices (by their "m2" digest), kept in the store with their
// issue time, so that every instance on the same store accepts them and a restart
// keeps them. Clocks of instances may differ by up to `clockSkew`: the validating
// instance decides expiry from the stored issue time and treats a key as expired that
// much early, so no instance accepts a key past its lifetime. Keys kept are bounded:
// expired ones are swept, and beyond `cap` the oldest go first.
//
// A key read from the store is kept here for `cacheFor` seconds, so that a device's
// requests in a row cost no store round trip (on PostgreSQL, the one statement a nearby
// request still had). A key replaced through another instance is found by reading again
// when the kept one does not verify; until then the replaced key is still accepted here,
// for `cacheFor` at most.
#include "server/Store.h"

#include <atomic>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>

namespace server {

class SignKeyStore {
public:
    using Now = std::function<double()>; // wall-clock seconds

    struct Options {
        double lifetime = 24 * 3600.0;
        double clockSkew = 60.0;
        std::size_t cap = 1000000;
        double cacheFor = 30.0;
    };

    enum class Read { Kept, Fresh };

    SignKeyStore(Store& store, Options options, Now now);

    // A fresh random key for the device, replacing any earlier one.
    std::string issue(const std::string& m2);
    // The device's key while this instance counts it as valid.
    std::optional<std::string> current(const std::string& m2, Read read = Read::Kept);
    // Removes the keys past their lifetime; answers how many went.
    std::size_t sweep();
    std::size_t size();
    // How long after its issue time a key is accepted here.
    double acceptedFor() const;

private:
    Store& m_store;
    Options m_options;
    Now m_now;
    std::atomic<std::size_t> m_issuedSinceTrim{0};

    struct Kept {
        StoredKey stored;
        double readAt;
    };
    void forgetKept();
    std::mutex m_keptMutex;
    std::unordered_map<std::string, Kept> m_kept;
};

} // namespace server
