#pragma once
// Replays a file of timed fixes. Each line is "SECONDS LATITUDE LONGITUDE [ALTITUDE]"
// or "SECONDS fail"; SECONDS counts from the moment the first subscriber starts;
// blank lines and lines starting with "#" are skipped. The replay runs once, on the
// main loop's timers; it stops when the last subscriber leaves and starts over with
// the next one.
#include "platform/positioning/PositionSource.h"

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace platform {

class ReplayPositionSource final : public PositionSource {
public:
    struct Entry {
        double seconds = 0;
        std::optional<CLLocation> fix; // nothing: a positioning failure
    };

    explicit ReplayPositionSource(std::vector<Entry> entries,
                                  CLAuthorizationStatus status = kCLAuthorizationStatusNotDetermined);
    // Nothing when the file cannot be read or a line is malformed.
    static std::optional<std::vector<Entry>> parse(const std::string& text);
    static std::shared_ptr<ReplayPositionSource>
    fromFile(const std::filesystem::path& file, CLAuthorizationStatus status = kCLAuthorizationStatusNotDetermined);
    ~ReplayPositionSource() override;

protected:
    void subscriberAdded(Token token) override;
    void lastSubscriberRemoved() override;

private:
    void cancelTimers();

    std::vector<Entry> m_entries;
    std::mutex m_timerMutex;
    std::shared_ptr<int> m_timerOwner; // present while a replay runs
};

} // namespace platform
