#include "platform/foundation/NSUserDefaults.h"

#include "platform/foundation/AtomicFile.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/Environment.h"
#include "platform/foundation/JsonNesting.h"

#include <chrono>
#include <fstream>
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

// The file's text, read no further than just past the cap (tooLarge then); nothing when unreadable.
std::optional<std::string> readCapped(const std::filesystem::path& path, bool& tooLarge)
{
    std::ifstream in(path, std::ios::binary);
    tooLarge = false;
    if (!in)
        return std::nullopt;
    std::string text;
    char block[64 * 1024];
    while (text.size() <= kMaxFileBytes && (in.read(block, sizeof block) || in.gcount() > 0))
        text.append(block, static_cast<std::size_t>(in.gcount()));
    if (in.bad())
        return std::nullopt;
    tooLarge = text.size() > kMaxFileBytes;
    return text;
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
    bool tooLarge = false;
    auto text = readCapped(m_file, tooLarge);
    if (!text)
        return;
    if (!tooLarge && jsonTextNestingWithinLimit(*text, kMaxDepth)) {
        auto parsed = nlohmann::json::parse(*text, nullptr, false);
        if (!parsed.is_discarded() && parsed.is_object()) {
            m_values = std::move(parsed);
            return;
        }
    }
    auto stamp =
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
    std::filesystem::path aside = m_file;
    aside += ".corrupt-" + std::to_string(stamp);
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
    if (text.size() > kMaxFileBytes)
        return false;
    ensurePrivateDirectory(m_file.parent_path());
    bool ok = writeFileAtomically(m_file, text, 0600);
    if (ok) {
        std::lock_guard lock(m_mutex);
        m_written = std::max(m_written, generation);
    }
    return ok;
}

std::optional<std::filesystem::path> NSUserDefaults::movedAside() const
{
    std::lock_guard lock(m_mutex);
    return m_movedAside;
}

} // namespace platform
