#pragma once
// Everything lingdu-service keeps: hotspots, the sign keys it issued (so that any
// instance validates a key another one issued, and a restart keeps them), the
// feedback users sent and the hotspots they shared. SQLite embedded by default; PostgreSQL with PostGIS when
// several instances share one database.
#include "server/HotspotStore.h"
#include "server/Share.h"
#include "server/StoreError.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace server {

struct StoredKey {
    std::string key;
    double issuedAt = 0.0; // wall-clock seconds of the issuing instance
};

struct Feedback {
    std::string content;
    std::string gender;
    std::string ageGroup;
    std::string type;
};

struct FeedbackLimits {
    std::int64_t perClient = 20; // messages from one address within the window
    double clientWindowSeconds = 3600.0;
    std::int64_t totalMessages = 100000;
    std::int64_t totalBytes = 64LL * 1024 * 1024; // of whole records: every field and the address
    // One message: its text, and each of the three short entries (the application sends
    // "1", "3" and "user_reply").
    std::size_t maxContentBytes = 1024 * 1024;
    std::size_t maxEntryBytes = 64;

    bool fits(const Feedback& feedback) const;
    // What a message from `client` takes in the store.
    static std::int64_t recordBytes(const Feedback& feedback, const std::string& client);
};

enum class FeedbackVerdict { Stored, ClientLimit, StoreFull, TooLarge };

struct StoreHealth {
    bool ok = true;
    std::string why; // empty when ok
};

class Store : public HotspotStore {
public:
    // `location` is a SQLite file (created when missing) or a postgresql:// URL. The
    // schema is created or migrated before this returns; throws StoreError on failure.
    static std::unique_ptr<Store> open(const std::string& location, std::size_t connections);
    static bool isPostgresUrl(const std::string& location);

    // One key per device digest; a new one replaces the old.
    virtual void putKey(const std::string& m2, const std::string& key, double issuedAt) = 0;
    virtual std::optional<StoredKey> findKey(const std::string& m2) = 0;
    virtual std::size_t removeKeysIssuedBefore(double time) = 0;
    // Drops the oldest keys beyond `cap`; answers how many went.
    virtual std::size_t trimKeys(std::size_t cap) = 0;
    virtual std::int64_t keyCount() = 0;

    // Stores the message unless it is larger than the limits allow, or the address or the
    // store as a whole is over its limit; the check and the insert are one step, also
    // between instances.
    virtual FeedbackVerdict addFeedback(const Feedback& feedback, const std::string& client, double receivedAt,
                                        const FeedbackLimits& limits) = 0;
    virtual std::vector<Feedback> allFeedback() = 0; // oldest first
    virtual std::int64_t feedbackCount() = 0;

    // A user's share, unless the device is banned or over a limit; the checks and the
    // insert are one step, also between instances. The first share of a BSSID makes the
    // hotspot at the sharer's position; the password shared last that nobody withheld is
    // the one answered. An import (put) of a BSSID makes its password the one answered,
    // as if shared last.
    virtual ShareOutcome addShare(const Share& share, const ShareLimits& limits) = 0;
    // Applies a join report to the password answered for the BSSID (or last answered,
    // when every one is withheld): wrong-password reports from `limits.withholdingReports`
    // distinct devices withhold it, a joined report lifts that.
    virtual ReportVerdict addReport(const std::string& mac, JoinResult result, const std::string& device,
                                    const ShareLimits& limits) = 0;
    virtual std::vector<ShareEntry> sharesSince(double time) = 0; // oldest first
    virtual std::int64_t shareCount() = 0;
    // Refuses the device's shares and reports from now on and withholds the passwords
    // only banned devices shared; answers how many were withheld.
    virtual std::size_t banDevice(const std::string& device, double at) = 0;
    // Removes the hotspot with its passwords, reports and shares; false when there was none.
    virtual bool removeHotspot(const std::string& mac) = 0;

    // Whether the store can be read and written now, and why not.
    virtual StoreHealth health() = 0;
};

} // namespace server
