/*
 * Converts between JSON values and text or bytes. It enforces an object or array at the top,
 * finite numbers, UTF-8 strings and keys, and nesting no deeper than kMaxDepth. Writers check
 * isValidJSONObject before dumping. Readers check the raw text's nesting, parse without
 * exceptions, then rerun the same isWritable walk on the result. The options argument is ignored,
 * and an error message is written only when an error pointer is given.
 */
#include "service/WFJson.h"

#include "platform/foundation/JsonNesting.h"
#include "service/UTF8Text.h"

#include <cmath>

namespace {

// The top value is depth 1, and each element counts one deeper, scalars included. In `[[1]]` the
// number sits at depth 3.
bool isWritable(const nlohmann::json& value, int depth)
{
    if (depth > WFJson::kMaxDepth)
        return false;
    switch (value.type()) {
    case nlohmann::json::value_t::number_float:
        // JSON text has no literal for NaN or infinity.
        return std::isfinite(value.get<double>());
    case nlohmann::json::value_t::string:
        return UTF8Text::isValidUTF8(value.get_ref<const std::string&>());
    case nlohmann::json::value_t::array:
        for (const auto& element : value) {
            if (!isWritable(element, depth + 1))
                return false;
        }
        return true;
    case nlohmann::json::value_t::object:
        for (const auto& [key, element] : value.items()) {
            if (!UTF8Text::isValidUTF8(key) || !isWritable(element, depth + 1))
                return false;
        }
        return true;
    // Binary and discarded values have no JSON text form.
    case nlohmann::json::value_t::binary:
    case nlohmann::json::value_t::discarded:
        return false;
    // Null, booleans and integers are always writable.
    default:
        return true;
    }
}

void setError(std::string* error, const char* message)
{
    if (error != nullptr)
        *error = message;
}

} // namespace

bool WFJson::isValidJSONObject(const nlohmann::json& object)
{
    return (object.is_object() || object.is_array()) && isWritable(object, 1);
}

std::optional<Bytes> WFJson::dataWithJSONObject(const std::optional<nlohmann::json>& object)
{
    return dataWithJSONObject(object, 0, nullptr);
}

std::optional<Bytes> WFJson::dataWithJSONObject(const std::optional<nlohmann::json>& object, int, std::string* error)
{
    auto text = JSONStringWithObject(object);
    if (!text) {
        setError(error, "value cannot be written as JSON");
        return std::nullopt;
    }
    return toBytes(*text);
}

std::optional<std::string> WFJson::JSONStringWithObject(const std::optional<nlohmann::json>& object)
{
    // An empty optional and a top-level scalar both give nothing.
    if (!object || !isValidJSONObject(*object))
        return std::nullopt;
    return object->dump();
}

std::optional<nlohmann::json> WFJson::JSONObjectWithData(const Bytes& data)
{
    return JSONObjectWithData(data, 0, nullptr);
}

std::optional<nlohmann::json> WFJson::JSONObjectWithData(const Bytes& data, int, std::string* error)
{
    // The bytes are viewed as text in place, with no copy.
    std::string_view text(reinterpret_cast<const char*>(data.data()), data.size());
    return JSONObjectWithString(text, 0, error);
}

std::optional<nlohmann::json> WFJson::JSONObjectWithString(std::string_view string)
{
    return JSONObjectWithString(string, 0, nullptr);
}

std::optional<nlohmann::json> WFJson::JSONObjectWithString(std::string_view string, int, std::string* error)
{
    if (string.empty()) {
        setError(error, "no data");
        return std::nullopt;
    }
    // Nesting is checked on the raw text before parsing, so an over-deep document is refused
    // before any value is built. That also bounds the recursion of isWritable later.
    if (!platform::jsonTextNestingWithinLimit(string, WFJson::kMaxDepth)) {
        setError(error, "nesting too deep");
        return std::nullopt;
    }
    // With exceptions off, malformed text yields a discarded value instead of throwing.
    auto value = nlohmann::json::parse(string.begin(), string.end(), nullptr, false);
    // A top-level scalar such as "42" parses but is refused.
    if (value.is_discarded() || !(value.is_object() || value.is_array())) {
        setError(error, "not a JSON object or array");
        return std::nullopt;
    }
    // Numbers beyond the range of a double read as infinite; refuse them as invalid.
    if (!isWritable(value, 1)) {
        setError(error, "number out of range");
        return std::nullopt;
    }
    return value;
}
