#pragma once
// The user-defaults store: values under text keys, kept in one JSON file in the data
// folder. Changes are visible at once and written soon after on the background queue;
// synchronize() writes now. An unreadable file is moved aside and the store starts
// empty; anything but a regular file (a folder, a FIFO), a file over 4 MiB or one nested
// deeper than 512 levels counts as unreadable, and a value nested that deep is refused.
// A save that fails is told on standard error, once until a save works again. Safe to
// use from several threads.
#include <nlohmann/json.hpp>

#include <filesystem>
#include <mutex>
#include <optional>
#include <string>

namespace platform {

class NSUserDefaults : public std::enable_shared_from_this<NSUserDefaults> {
public:
    // `file` empty: an in-memory store that never touches the disk.
    explicit NSUserDefaults(std::filesystem::path file);
    ~NSUserDefaults();

    static NSUserDefaults& standardUserDefaults();

    std::optional<nlohmann::json> objectForKey(const std::string& key) const;
    // The value when it is text; nothing otherwise.
    std::optional<std::string> stringForKey(const std::string& key) const;
    void setObject(const nlohmann::json& value, const std::string& key);
    void removeObjectForKey(const std::string& key);
    bool synchronize();

    // One-time flags: set means the stored value is the text of the key itself.
    bool flagIsSet(const std::string& key) const;
    void setFlag(const std::string& key) { setObject(key, key); }

    const std::filesystem::path& file() const { return m_file; }
    // The name the last unreadable file was moved to, if any (for tests and diagnostics).
    std::optional<std::filesystem::path> movedAside() const;

private:
    void load();
    void scheduleWrite();
    void reportSave(bool saved, const std::string& why);

    std::filesystem::path m_file;
    mutable std::mutex m_mutex;
    nlohmann::json m_values = nlohmann::json::object();
    std::uint64_t m_generation = 0;
    std::uint64_t m_written = 0;
    bool m_writeScheduled = false;
    bool m_saveFailing = false;
    std::optional<std::filesystem::path> m_movedAside;
};

} // namespace platform
