// Hotspot records from arbitrary JSON: the full hotspot object, nearby-list entries and
// archives. No crash, and an archived record restores with the same fields.
#include "service/LDWiFiRecord.h"
#include "service/WFJson.h"

#include <cstdlib>

namespace {

bool sameRecord(const LDWiFiRecord& a, const LDWiFiRecord& b)
{
    nlohmann::json left, right;
    a.encodeWithCoder(left);
    b.encodeWithCoder(right);
    return left == right;
}

void exercise(const nlohmann::json& value)
{
    LDWiFiRecord record;
    bool usable = record.readFromJosnDictionary(value);
    if (usable != (LDWiFiRecord::initFromJosnDictionary(value) != nullptr))
        std::abort();
    nlohmann::json coder;
    record.encodeWithCoder(coder);
    auto restored = LDWiFiRecord::initWithCoder(coder);
    if (!sameRecord(record, *restored))
        std::abort();
    (void)LDWiFiRecord::initWithCoder(value);
    if (auto entry = LDWiFiRecord::initFromNearbyListEntry(value)) {
        if (!entry->m_contactinfo() || entry->m_id())
            std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    auto document = WFJson::JSONObjectWithData(Bytes(data, data + size));
    if (!document)
        return 0;
    exercise(*document);
    if (document->is_array()) {
        for (const auto& element : *document)
            exercise(element);
    }
    return 0;
}
