// The JSON reader and every safe accessor on what it reads: no crash, no undefined
// behaviour, and a parsed document writes back to text that parses to the same value.
#include "service/SafeAddition.h"
#include "service/WFJson.h"

#include <cstdlib>

using SafeAddition::SafeValue;

namespace {

void readAll(const SafeValue& v)
{
    (void)v.safeCharValue();
    (void)v.safeUnsignedCharValue();
    (void)v.safeShortValue();
    (void)v.safeUnsignedShortValue();
    (void)v.safeIntValue();
    (void)v.safeUnsignedIntValue();
    (void)v.safeLongLongValue();
    (void)v.safeUnsignedLongLongValue();
    (void)v.safeFloatValue();
    (void)v.safeDoubleValue();
    (void)v.safeBoolValue();
    (void)v.safeStringValue();
    (void)v.safeNumberValue();
    (void)v.safeArrayValue();
    (void)v.safeDictionaryValue();
}

void walk(const nlohmann::json& value, int budget)
{
    auto wrapped = SafeAddition::safe(value);
    readAll(wrapped);
    if (budget <= 0)
        return;
    if (value.is_object()) {
        for (const auto& [key, element] : value.items()) {
            readAll(wrapped.safeObjectForKey(key));
            walk(element, budget - 1);
        }
    } else if (value.is_array()) {
        for (const auto& element : value)
            walk(element, budget - 1);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const Bytes bytes(data, data + size);
    // The text readers on the raw input as a JSON string.
    const std::string text(bytes.begin(), bytes.end());
    readAll(SafeAddition::safe(nlohmann::json(text)));

    auto document = WFJson::JSONObjectWithData(bytes);
    if (!document)
        return 0;
    walk(*document, 64);
    auto written = WFJson::JSONStringWithObject(document);
    if (!written)
        std::abort();
    auto reread = WFJson::JSONObjectWithString(*written);
    // Doubles may print differently but must read back to the same values.
    if (!reread || *reread != *document)
        std::abort();
    return 0;
}
