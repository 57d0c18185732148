#include "server/HotspotMirror.h"

#include <algorithm>

namespace server {

namespace {

constexpr HotspotMirror::Entry kNone = 0xffffffff;
constexpr std::int64_t kDenseFloor = 1 << 20;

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

std::string unpack(const char*& at)
{
    std::size_t n = 0;
    for (int shift = 0;; shift += 7) {
        auto byte = static_cast<unsigned char>(*at++);
        n |= std::size_t(byte & 0x7f) << shift;
        if (!(byte & 0x80))
            break;
    }
    std::string field(at, n);
    at += n;
    return field;
}

} // namespace

HotspotMirror::Entry* HotspotMirror::find(std::int64_t id)
{
    if (id >= 0 && id < std::int64_t(m_byDenseId.size()) && m_byDenseId[std::size_t(id)] != kNone)
        return &m_byDenseId[std::size_t(id)];
    auto it = m_bySparseId.find(id);
    return it == m_bySparseId.end() ? nullptr : &it->second;
}

void HotspotMirror::put(std::int64_t id, const Hotspot& hotspot)
{
    Entry entry;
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
    record.text = m_text.size();
    for (const std::string* field : {&hotspot.mac, &hotspot.ssid, &hotspot.pwd, &hotspot.alt, &hotspot.ishot,
                                     &hotspot.qid, &hotspot.displayName})
        pack(m_text, *field);
    record.length = static_cast<std::uint32_t>(m_text.size() - record.text);
    m_cells[cellOf(hotspot.lat, hotspot.lng)].push_back({hotspot.lat, hotspot.lng, entry});
    ++m_live;
    if (m_deadText > (1 << 20) && m_deadText > m_text.size() / 2)
        compactText();
}

void HotspotMirror::unlink(Entry entry)
{
    Record& record = m_records[entry];
    auto cell = m_cells.find(cellOf(record.lat, record.lng));
    if (cell != m_cells.end()) {
        auto& points = cell->second;
        auto it = std::find_if(points.begin(), points.end(), [&](const Point& p) { return p.entry == entry; });
        if (it != points.end()) {
            *it = points.back();
            points.pop_back();
        }
        if (points.empty())
            m_cells.erase(cell);
    }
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
    m_text.clear();
    m_deadText = 0;
    m_live = 0;
}

void HotspotMirror::compactText()
{
    std::string text;
    text.reserve(m_text.size() - m_deadText);
    for (Record& record : m_records) {
        if (record.length == 0)
            continue;
        std::uint64_t at = text.size();
        text.append(m_text, record.text, record.length);
        record.text = at;
    }
    m_text.swap(text);
    m_deadText = 0;
}

Hotspot HotspotMirror::hotspot(Entry entry) const
{
    const Record& record = m_records[entry];
    const char* at = m_text.data() + record.text;
    Hotspot h;
    h.mac = unpack(at);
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
