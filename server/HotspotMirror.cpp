/*
 * Keeps hotspots in memory by an int64 id. Each id maps to an Entry, an index into m_records. The
 * Record holds the position and the place of the hotspot's packed text in m_chunks, and the
 * position is also listed in a grid cell for box searches. put packs the text fields and appends
 * them, first unlinking the old record when the id is replaced. remove unlinks the record and
 * recycles its entry. Text left behind by replacements and removals is dead until compactText
 * rewrites the live text into fresh chunks.
 */
#include "server/HotspotMirror.h"

#include <algorithm>

namespace server {

namespace {

constexpr HotspotMirror::Entry kNone = 0xffffffff;
// Ids below 2 × (live + 2^20) go to the dense array, which is 2,097,152 when the mirror is empty.
constexpr std::int64_t kDenseFloor = 1 << 20;

// Writes the length 7 bits per byte, low bits first, with the top bit meaning more follows. For
// example, 300 becomes 0xAC 0x02, then the text.
void pack(std::string& out, const std::string& field)
{
    std::size_t n = field.size();
    while (n >= 0x80) {
        out.push_back(static_cast<char>(0x80 | (n & 0x7f)));
        n >>= 7;
    }
    out.push_back(static_cast<char>(n));
    out.append(field);
}

int hexDigit(char c) { return c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1; }

// A mac in its normalised form ("00:1d:0f:aa:bb:01") takes a 0 and its 6 bytes; any
// other text its length plus one, then the text.
void packMac(std::string& out, const std::string& mac)
{
    // Only lowercase hex with colons at every third position qualifies. An uppercase mac takes the
    // text form.
    bool normal = mac.size() == 17;
    for (std::size_t i = 0; normal && i < 17; ++i)
        normal = i % 3 == 2 ? mac[i] == ':' : hexDigit(mac[i]) >= 0;
    if (!normal) {
        // Stores length + 1 so that a leading 0 can flag the compact form. An empty mac writes the
        // single byte 1.
        std::size_t n = mac.size() + 1;
        while (n >= 0x80) {
            out.push_back(static_cast<char>(0x80 | (n & 0x7f)));
            n >>= 7;
        }
        out.push_back(static_cast<char>(n));
        out.append(mac);
        return;
    }
    out.push_back('\0');
    for (std::size_t i = 0; i < 17; i += 3)
        out.push_back(static_cast<char>(hexDigit(mac[i]) << 4 | hexDigit(mac[i + 1])));
}

std::size_t unpackLength(const char*& at)
{
    std::size_t n = 0;
    for (int shift = 0;; shift += 7) {
        auto byte = static_cast<unsigned char>(*at++);
        n |= std::size_t(byte & 0x7f) << shift;
        if (!(byte & 0x80))
            break;
    }
    return n;
}

// A prefix of 0 means six packed bytes follow. Otherwise n - 1 bytes of text follow.
std::string unpackMac(const char*& at)
{
    std::size_t n = unpackLength(at);
    if (n > 0) {
        std::string mac(at, n - 1);
        at += n - 1;
        return mac;
    }
    static const char digits[] = "0123456789abcdef";
    std::string mac(17, ':');
    for (std::size_t i = 0; i < 6; ++i) {
        auto byte = static_cast<unsigned char>(*at++);
        mac[i * 3] = digits[byte >> 4];
        mac[i * 3 + 1] = digits[byte & 0xf];
    }
    return mac;
}

std::string unpack(const char*& at)
{
    std::size_t n = unpackLength(at);
    std::string field(at, n);
    at += n;
    return field;
}

} // namespace

HotspotMirror::Entry* HotspotMirror::find(std::int64_t id)
{
    // A dense slot holding kNone falls through to the map, since an id within the array's range
    // may have been placed there before the array grew.
    if (id >= 0 && id < std::int64_t(m_byDenseId.size()) && m_byDenseId[std::size_t(id)] != kNone)
        return &m_byDenseId[std::size_t(id)];
    auto it = m_bySparseId.find(id);
    return it == m_bySparseId.end() ? nullptr : &it->second;
}

void HotspotMirror::put(std::int64_t id, const Hotspot& hotspot)
{
    Entry entry;
    // Replacing reuses the same entry and id mapping. unlink lowers m_live, and the re-add below
    // raises it again.
    if (Entry* known = find(id)) {
        entry = *known;
        unlink(entry);
    } else {
        if (!m_free.empty()) {
            entry = m_free.back();
            m_free.pop_back();
        } else {
            entry = static_cast<Entry>(m_records.size());
            m_records.emplace_back();
        }
        // Dense while the array stays within about twice what it holds.
        std::int64_t denseLimit = 2 * (std::int64_t(m_live) + kDenseFloor);
        // For example, with 0 live an id of 3,000,000 goes to the map.
        if (id >= 0 && id < denseLimit) {
            if (id >= std::int64_t(m_byDenseId.size()))
                m_byDenseId.resize(std::size_t(id) + 1 + m_byDenseId.size() / 2, kNone);
            m_byDenseId[std::size_t(id)] = entry;
        } else {
            m_bySparseId[id] = entry;
        }
    }
    Record& record = m_records[entry];
    record.lat = hotspot.lat;
    record.lng = hotspot.lng;
    thread_local std::string packed;
    packed.clear();
    packMac(packed, hotspot.mac);
    for (const std::string* field :
         {&hotspot.ssid, &hotspot.pwd, &hotspot.alt, &hotspot.ishot, &hotspot.qid, &hotspot.displayName})
        pack(packed, *field);
    // New text is always appended. Replaced text is only counted as dead.
    place(record, packed, m_chunks);
    m_textBytes += packed.size();
    m_cells[cellOf(hotspot.lat, hotspot.lng)].push_back({hotspot.lat, hotspot.lng, entry});
    ++m_live;
    // For example, with 3 MiB of text of which 2 MiB is dead, both tests hold and the text is
    // compacted.
    if (m_deadText > kChunk && m_deadText > m_textBytes / 2)
        compactText();
}

void HotspotMirror::place(Record& record, const std::string& packed, std::vector<std::string>& chunks)
{
    // Chunks are reserved up front, so text that would pass the reservation starts a new chunk
    // rather than reallocating one.
    if (chunks.empty() || chunks.back().size() + packed.size() > chunks.back().capacity()) {
        chunks.emplace_back();
        chunks.back().reserve(std::max(kChunk, packed.size())); // a huge hotspot gets a chunk of its own
    }
    record.chunk = static_cast<std::uint32_t>(chunks.size() - 1);
    record.offset = static_cast<std::uint32_t>(chunks.back().size());
    record.length = static_cast<std::uint32_t>(packed.size());
    chunks.back().append(packed);
}

void HotspotMirror::unlink(Entry entry)
{
    Record& record = m_records[entry];
    auto cell = m_cells.find(cellOf(record.lat, record.lng));
    if (cell != m_cells.end()) {
        auto& points = cell->second;
        // The point is swapped with the last one and popped, so the order within a cell is not
        // kept.
        auto it = std::find_if(points.begin(), points.end(), [&](const Point& p) { return p.entry == entry; });
        if (it != points.end()) {
            *it = points.back();
            points.pop_back();
        }
        if (points.empty())
            m_cells.erase(cell);
    }
    // A length of 0 marks the record free, and compactText skips it.
    m_deadText += record.length;
    record.length = 0;
    --m_live;
}

void HotspotMirror::remove(std::int64_t id)
{
    Entry* known = find(id);
    if (!known)
        return;
    Entry entry = *known;
    unlink(entry);
    m_free.push_back(entry);
    // The dense slot is cleared only when it holds this entry. Otherwise the id was filed in the
    // map.
    if (id >= 0 && id < std::int64_t(m_byDenseId.size()) && m_byDenseId[std::size_t(id)] == entry)
        m_byDenseId[std::size_t(id)] = kNone;
    else
        m_bySparseId.erase(id);
}

void HotspotMirror::clear()
{
    m_cells.clear();
    m_records.clear();
    m_free.clear();
    m_byDenseId.clear();
    m_bySparseId.clear();
    m_chunks.clear();
    m_textBytes = 0;
    m_deadText = 0;
    m_live = 0;
}

void HotspotMirror::compactText()
{
    std::vector<std::string> chunks;
    std::string packed;
    for (Record& record : m_records) {
        if (record.length == 0)
            continue;
        // Copies the live text out of the old chunks and places it in new ones, updating the
        // record's chunk and offset. The old chunks are freed by the swap.
        packed.assign(m_chunks[record.chunk], record.offset, record.length);
        place(record, packed, chunks);
    }
    m_chunks.swap(chunks);
    m_textBytes -= m_deadText;
    m_deadText = 0;
}

Hotspot HotspotMirror::hotspot(Entry entry) const
{
    // Fields are read back in the order put packed them.
    const Record& record = m_records[entry];
    const char* at = m_chunks[record.chunk].data() + record.offset;
    Hotspot h;
    h.mac = unpackMac(at);
    h.ssid = unpack(at);
    h.pwd = unpack(at);
    h.alt = unpack(at);
    h.ishot = unpack(at);
    h.qid = unpack(at);
    h.displayName = unpack(at);
    h.lat = record.lat;
    h.lng = record.lng;
    return h;
}

} // namespace server
