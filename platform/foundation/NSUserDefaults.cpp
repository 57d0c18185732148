#include "platform/foundation/NSUserDefaults.h"

#include "platform/foundation/AtomicFile.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/Environment.h"
#include "platform/foundation/JsonNesting.h"

#include <cerrno>
#include <chrono>
#include <iostream>
#include <system_error>
#include <utility>
#include <vector>

namespace platform {

namespace {

// A file past these bounds is treated as corrupt: the nesting limit is the one the
// client's JSON reader keeps, and the recursive copy and write of a document stay within
// the stack only below it.
constexpr int kMaxDepth = kJsonMaxDepth;
constexpr std::uintmax_t kMaxFileBytes = 4 * 1024 * 1024;

// Without recursion, so that a value of any depth can be measured.
bool nestingWithinLimit(const nlohmann::json& value, int limit)
{
    std::vector<std::pair<const nlohmann::json*, int>> pending{{&value, 1}};
    while (!pending.empty()) {
        auto [node, depth] = pending.back();
        pending.pop_back();
        if (!node->is_structured())
            continue;
        if (depth > limit)
            return false;
        for (const auto& element : *node)
            pending.emplace_back(&element, depth + 1);
    }
    return true;
}

// A free name beside `file` for an unreadable one (never one that an earlier move took).
std::filesystem::path asideName(const std::filesystem::path& file)
{
    auto stamp =
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
    std::filesystem::path base = file;
    base += ".corrupt-" + std::to_string(stamp);
    std::filesystem::path aside = base;
    std::error_code ec;
    for (int n = 2; std::filesystem::exists(std::filesystem::symlink_status(aside, ec)); ++n) {
        aside = base;
        aside += "-" + std::to_string(n);
    }
    return aside;
}

} // namespace

NSUserDefaults::NSUserDefaults(std::filesystem::path file)
    : m_file(std::move(file))
{
    load();
}

NSUserDefaults::~NSUserDefaults()
{
    if (m_generation != m_written)
        synchronize();
}

NSUserDefaults& NSUserDefaults::standardUserDefaults() { return *env().defaults; }

void NSUserDefaults::load()
{
    if (m_file.empty())
        return;
    ensurePrivateDirectory(m_file.parent_path());
    // Only a regular file is opened: a FIFO would hang the start, a device never end.
    auto read = readRegularFile(m_file, kMaxFileBytes);
    if (read.status == RegularFileRead::Status::Absent)
        return;
    if (read.ok() && jsonTextNestingWithinLimit(read.text, kMaxDepth)) {
        auto parsed = nlohmann::json::parse(read.text, nullptr, false);
        if (!parsed.is_discarded() && parsed.is_object()) {
            m_values = std::move(parsed);
            return;
        }
    }
    // Whatever it is (a directory included), it would also stop every later save.
    auto aside = asideName(m_file);
    std::error_code ec;
    std::filesystem::rename(m_file, aside, ec);
    if (!ec)
        m_movedAside = aside;
}

std::optional<nlohmann::json> NSUserDefaults::objectForKey(const std::string& key) const
{
    std::lock_guard lock(m_mutex);
    auto it = m_values.find(key);
    if (it == m_values.end())
        return std::nullopt;
    return *it;
}

std::optional<std::string> NSUserDefaults::stringForKey(const std::string& key) const
{
    std::lock_guard lock(m_mutex);
    auto it = m_values.find(key);
    if (it == m_values.end() || !it->is_string())
        return std::nullopt;
    return it->get<std::string>();
}

bool NSUserDefaults::flagIsSet(const std::string& key) const
{
    auto value = stringForKey(key);
    return value && *value == key;
}

void NSUserDefaults::setObject(const nlohmann::json& value, const std::string& key)
{
    if (value.is_null()) {
        removeObjectForKey(key);
        return;
    }
    // Deeper than the file may be could never be read back; it is refused here, before
    // the recursive copy below.
    if (!nestingWithinLimit(value, kMaxDepth - 1))
        return;
    {
        std::lock_guard lock(m_mutex);
        m_values[key] = value;
        ++m_generation;
    }
    scheduleWrite();
}

void NSUserDefaults::removeObjectForKey(const std::string& key)
{
    {
        std::lock_guard lock(m_mutex);
        if (m_values.erase(key) == 0)
            return;
        ++m_generation;
    }
    scheduleWrite();
}

void NSUserDefaults::scheduleWrite()
{
    if (m_file.empty())
        return;
    {
        std::lock_guard lock(m_mutex);
        if (m_writeScheduled)
            return;
        m_writeScheduled = true;
    }
    std::weak_ptr<NSUserDefaults> weak = weak_from_this();
    if (weak.expired()) {
        // Not owned by a shared_ptr: write now instead.
        synchronize();
        return;
    }
    dispatchDefault([weak] {
        if (auto self = weak.lock())
            self->synchronize();
    });
}

bool NSUserDefaults::synchronize()
{
    if (m_file.empty())
        return true;
    static std::mutex writeMutex; // one writer at a time per process
    std::lock_guard writeLock(writeMutex);
    std::string text;
    std::uint64_t generation;
    {
        std::lock_guard lock(m_mutex);
        m_writeScheduled = false;
        if (m_generation == m_written && std::filesystem::exists(m_file))
            return true;
        // Text that is not UTF-8 is written with replacement characters rather than
        // failing the whole write.
        text = m_values.dump(2, ' ', false, nlohmann::json::error_handler_t::replace);
        generation = m_generation;
    }
    // A file past the cap would be moved aside on the next start; the last one that
    // fits is kept instead.
    if (text.size() > kMaxFileBytes) {
        reportSave(false, "the settings are larger than 4 MiB");
        return false;
    }
    ensurePrivateDirectory(m_file.parent_path());
    bool ok = writeFileAtomically(m_file, text, 0600);
    const int why = errno;
    if (ok) {
        std::lock_guard lock(m_mutex);
        m_written = std::max(m_written, generation);
    }
    reportSave(ok, std::generic_category().message(why));
    return ok;
}

void NSUserDefaults::reportSave(bool saved, const std::string& why)
{
    // Once, not at every change: the next failure after a save that worked is told again.
    {
        std::lock_guard lock(m_mutex);
        const bool first = !saved && !m_saveFailing;
        m_saveFailing = !saved;
        if (!first)
            return;
    }
    std::cerr << "lingdu-wifi: cannot save the settings to " << m_file.string() << ": " << why << std::endl;
}

std::optional<std::filesystem::path> NSUserDefaults::movedAside() const
{
    std::lock_guard lock(m_mutex);
    return m_movedAside;
}

} // namespace platform
