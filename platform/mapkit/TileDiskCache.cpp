/*
 * Keeps tiles as files under a root folder, with a least-recently-used index in memory. m_order
 * lists paths oldest use first, and m_entries maps each path to its byte count (tile plus .meta)
 * and its place in that list. m_bytes is their sum. get, put, renew, remove and bytes each lock
 * m_mutex and run scanOnce, which builds the index from the folder on the first call. put writes
 * through a temporary file and a rename, then evicts from the front of m_order until the total is
 * within m_maxBytes.
 */
#include "platform/mapkit/TileDiskCache.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <vector>

#include <unistd.h>

namespace mapkit {

namespace fs = std::filesystem;

namespace {
// Larger files are no tile of ours; they are neither read nor kept.
constexpr std::uintmax_t kLargestFile = 1024 * 1024;
} // namespace

fs::path TileDiskCache::defaultRoot()
{
    // Tries XDG_CACHE_HOME, then HOME, then the system temporary folder; an empty variable counts
    // as unset.
    if (const char* xdg = std::getenv("XDG_CACHE_HOME"); xdg && *xdg)
        return fs::path(xdg) / "lingdu-wifi" / "tiles";
    if (const char* home = std::getenv("HOME"); home && *home)
        return fs::path(home) / ".cache" / "lingdu-wifi" / "tiles";
    return fs::temp_directory_path() / "lingdu-wifi-tiles";
}

std::string TileDiskCache::sourceTag(const std::string& urlTemplate)
{
    // FNV-1a: stable across runs and builds, unlike std::hash.
    std::uint64_t h = 0xcbf29ce484222325ULL;
    // Hashes the template with 64-bit FNV-1a and prints it as 16 hex digits; the 17-character
    // buffer leaves room for the terminator.
    for (unsigned char c : urlTemplate) {
        h ^= c;
        h *= 0x100000001b3ULL;
    }
    char text[17];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(h));
    return text;
}

std::string TileDiskCache::pathOf(const std::string& source, const TileKey& key) const
{
    // For example, tile (12, 2048, 1361) lands at ROOT/SOURCE/12/2048/1361.png.
    return (m_root / source / std::to_string(key.z) / std::to_string(key.x) / (std::to_string(key.y) + ".png"))
        .string();
}

std::string TileDiskCache::metaPathOf(const std::string& tilePath)
{
    return fs::path(tilePath).replace_extension(".meta").string();
}

std::size_t TileDiskCache::writeMeta(const std::string& tilePath, const Freshness& freshness)
{
    nlohmann::json meta = {{"expires", freshness.expires}};
    if (!freshness.etag.empty())
        meta["etag"] = freshness.etag;
    if (!freshness.lastModified.empty())
        meta["lastModified"] = freshness.lastModified;
    // The process id in the temporary name keeps two processes writing the same tile's metadata
    // off one temporary file.
    std::string path = metaPathOf(tilePath), temporary = path + ".tmp" + std::to_string(::getpid());
    std::error_code ec;
    const std::string text = meta.dump();
    {
        std::ofstream out(temporary, std::ios::trunc);
        out << text;
        if (!out) {
            out.close();
            fs::remove(temporary, ec);
            return 0;
        }
    }
    // The rename swaps the new metadata in over any old file in one step.
    fs::rename(temporary, path, ec);
    if (ec) {
        fs::remove(temporary, ec);
        return 0;
    }
    return text.size();
}

void TileDiskCache::scanOnce()
{
    // The flag is set before the walk, so a scan that fails part way is not retried.
    if (m_scanned)
        return;
    m_scanned = true;
    std::vector<std::pair<fs::file_time_type, std::pair<std::string, std::size_t>>> found;
    std::error_code ec;
    for (fs::recursive_directory_iterator it(m_root, ec), end; !ec && it != end; it.increment(ec)) {
        std::error_code e;
        if (!it->is_regular_file(e) || it->path().extension() != ".png")
            continue;
        auto size = it->file_size(e);
        auto time = it->last_write_time(e);
        std::error_code m;
        // A tile's .meta size is added to its own. A tile whose size or time cannot be read is
        // left out of the index.
        if (auto meta = fs::file_size(metaPathOf(it->path().string()), m); !m)
            size += meta;
        if (!e)
            found.push_back({time, {it->path().string(), static_cast<std::size_t>(size)}});
    }
    // Pairs compare by write time first, so the oldest-written files lead m_order and are evicted
    // first.
    std::sort(found.begin(), found.end());
    for (auto& [time, file] : found) {
        m_order.push_back(file.first);
        m_entries[file.first] = Entry{file.second, std::prev(m_order.end())};
        m_bytes += file.second;
    }
}

void TileDiskCache::forget(const std::string& path)
{
    std::error_code ec;
    // Deletes the .meta file whether or not the path is indexed. The .png itself is left for the
    // caller to delete.
    fs::remove(metaPathOf(path), ec);
    auto it = m_entries.find(path);
    if (it == m_entries.end())
        return;
    m_bytes -= it->second.size;
    m_order.erase(it->second.order);
    m_entries.erase(it);
}

void TileDiskCache::touch(const std::string& path)
{
    auto it = m_entries.find(path);
    if (it != m_entries.end())
        m_order.splice(m_order.end(), m_order, it->second.order);
}

std::optional<Bytes> TileDiskCache::get(const std::string& source, const TileKey& key, Freshness* freshness)
{
    std::lock_guard lock(m_mutex);
    scanOnce();
    std::string path = pathOf(source, key);
    // Only files in the index are read, so a tile written by another process after the scan is not
    // seen.
    if (!m_entries.count(path))
        return std::nullopt;
    std::ifstream in(path, std::ios::binary);
    Bytes bytes;
    if (in) {
        in.seekg(0, std::ios::end);
        auto size = in.tellg();
        in.seekg(0);
        // An empty file or one over kLargestFile leaves bytes empty, and that tile is forgotten
        // below.
        if (size > 0 && std::uintmax_t(size) <= kLargestFile) {
            bytes.resize(static_cast<std::size_t>(size));
            in.read(reinterpret_cast<char*>(bytes.data()), size);
        }
    }
    if (!in || bytes.empty()) {
        // Gone or unreadable (another process dropped it): not ours any more.
        forget(path);
        return std::nullopt;
    }
    touch(path);
    if (freshness) {
        *freshness = {};
        std::ifstream metaIn(metaPathOf(path));
        std::string text((std::istreambuf_iterator<char>(metaIn)), std::istreambuf_iterator<char>());
        // Parsing with exceptions off: malformed text does not yield an object, so freshness stays
        // at its defaults, where expires 0 means stale.
        auto meta = nlohmann::json::parse(text, nullptr, false);
        if (meta.is_object()) {
            if (auto e = meta.find("expires"); e != meta.end() && e->is_number())
                freshness->expires = e->get<double>();
            if (auto e = meta.find("etag"); e != meta.end() && e->is_string())
                freshness->etag = e->get<std::string>();
            if (auto e = meta.find("lastModified"); e != meta.end() && e->is_string())
                freshness->lastModified = e->get<std::string>();
        }
    }
    return bytes;
}

void TileDiskCache::renew(const std::string& source, const TileKey& key, const Freshness& freshness)
{
    std::lock_guard lock(m_mutex);
    scanOnce();
    std::string path = pathOf(source, key);
    auto it = m_entries.find(path);
    if (it == m_entries.end())
        return;
    std::error_code ec;
    const auto old = fs::file_size(metaPathOf(path), ec);
    const std::size_t written = writeMeta(path, freshness);
    // The tile's size stays; only its metadata's changes.
    const std::size_t tile = it->second.size - (ec ? 0 : std::min<std::size_t>(old, it->second.size));
    m_bytes = m_bytes - it->second.size + tile + written;
    it->second.size = tile + written;
}

void TileDiskCache::put(const std::string& source, const TileKey& key, const Bytes& bytes, const Freshness& freshness)
{
    // Checked before locking. A tile larger than the whole bound could never be kept.
    if (bytes.empty() || bytes.size() > kLargestFile || bytes.size() > m_maxBytes)
        return;
    std::lock_guard lock(m_mutex);
    scanOnce();
    fs::path path = pathOf(source, key);
    std::error_code ec;
    fs::create_directories(path.parent_path(), ec);
    if (ec)
        return;
    // Restricts the root folder to its owner.
    fs::permissions(m_root, fs::perms::owner_all, fs::perm_options::replace, ec);
    // Written beside the target and renamed, so a reader never sees half a tile.
    fs::path temporary = path;
    temporary += ".tmp" + std::to_string(::getpid());
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        if (!out) {
            out.close();
            fs::remove(temporary, ec);
            return;
        }
    }
    fs::rename(temporary, path, ec);
    if (ec) {
        fs::remove(temporary, ec);
        return;
    }
    // Drops any earlier entry for this path so its bytes are not counted twice. This also removes
    // the old .meta before writeMeta writes the new one.
    forget(path.string());
    const std::size_t size = bytes.size() + writeMeta(path.string(), freshness);
    m_order.push_back(path.string());
    m_entries[path.string()] = Entry{size, std::prev(m_order.end())};
    m_bytes += size;
    // Evicts from the least recently used end, deleting each tile file and, through forget, its
    // metadata.
    while (m_bytes > m_maxBytes && !m_order.empty()) {
        std::string oldest = m_order.front();
        fs::remove(oldest, ec);
        forget(oldest);
    }
}

void TileDiskCache::remove(const std::string& source, const TileKey& key)
{
    std::lock_guard lock(m_mutex);
    scanOnce();
    std::string path = pathOf(source, key);
    std::error_code ec;
    // forget then removes the .meta file and the index entry.
    fs::remove(path, ec);
    forget(path);
}

std::size_t TileDiskCache::bytes()
{
    std::lock_guard lock(m_mutex);
    scanOnce();
    return m_bytes;
}

} // namespace mapkit
