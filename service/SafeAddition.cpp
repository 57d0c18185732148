/*
 * Reads loosely typed JSON values as C++ numbers, booleans and strings without throwing. A
 * SafeValue holds a pointer to one node, null when absent, and, when built from a temporary, a
 * shared owner that keeps that node alive. safeObjectForKey descends one level and passes the
 * owner on, so chained lookups stay valid, while a missing key or wrong type gives an empty
 * SafeValue whose readers return 0, false or nullopt. Strings are read by their leading number
 * through leadingInteger and leadingDouble, with out-of-range results saturated or wrapped as each
 * reader does.
 */
#include "service/SafeAddition.h"

#include <charconv>
#include <cmath>
#include <limits>

namespace SafeAddition {
namespace {

using Json = nlohmann::json;

// Space plus the characters from tab to carriage return.
bool isBlank(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

std::size_t skipBlanks(std::string_view text, std::size_t i = 0)
{
    while (i < text.size() && isBlank(text[i]))
        ++i;
    return i;
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// e.g. saturate<std::int32_t>(5000000000) gives 2147483647.
template <typename T> T saturate(std::int64_t value)
{
    if (value < std::numeric_limits<T>::min())
        return std::numeric_limits<T>::min();
    if (value > std::numeric_limits<T>::max())
        return std::numeric_limits<T>::max();
    return static_cast<T>(value);
}

template <typename T> T fromDouble(double value)
{
    if (std::isnan(value))
        return 0;
    value = std::trunc(value);
    // 2 to the power digits is exactly representable and lies one past T's maximum, so the
    // comparison needs no rounded max; for a signed T, -upper is T's minimum itself. e.g. int8
    // 300.7 truncates to 300, which is at least 128, giving 127; uint8 -1.5 truncates to -1, below
    // 0, giving 0.
    const double upper = std::ldexp(1.0, std::numeric_limits<T>::digits);
    if (value >= upper)
        return std::numeric_limits<T>::max();
    if (value < (std::numeric_limits<T>::is_signed ? -upper : 0.0))
        return std::numeric_limits<T>::min();
    return static_cast<T>(value);
}

// Numbers convert to T; strings go through `fromText`; everything else is 0.
template <typename T, typename FromText> T integerValue(const Json* value, FromText fromText)
{
    if (value == nullptr)
        return 0;
    switch (value->type()) {
    case Json::value_t::boolean:
        // Booleans count as 1 or 0.
        return value->get<bool>() ? 1 : 0;
    case Json::value_t::number_integer:
        // Integers are cast directly, so a narrow T keeps the low bits: 300 read as int8 gives 44;
        // only floats and strings saturate.
        return static_cast<T>(value->get<std::int64_t>());
    case Json::value_t::number_unsigned:
        return static_cast<T>(value->get<std::uint64_t>());
    case Json::value_t::number_float:
        return fromDouble<T>(value->get<double>());
    case Json::value_t::string:
        return fromText(value->get_ref<const std::string&>());
    default:
        return 0;
    }
}

template <typename T> T floatingValue(const Json* value)
{
    if (value == nullptr)
        return 0;
    double d = 0.0;
    if (value->is_boolean())
        d = value->get<bool>() ? 1.0 : 0.0;
    else if (value->is_number())
        d = value->get<double>();
    else if (value->is_string())
        d = leadingDouble(value->get_ref<const std::string&>());
    // Values beyond float's range become infinity with their sign, e.g. 1e39 gives +infinity.
    if constexpr (std::is_same_v<T, float>) {
        if (std::fabs(d) > std::numeric_limits<float>::max())
            return d > 0 ? HUGE_VALF : -HUGE_VALF;
    }
    return static_cast<T>(d);
}

// Narrow types keep the low bits of the 32-bit leading integer.
template <typename T> T narrowFromText(const std::string& text)
{
    // e.g. "70000" read as int16 gives 4464, and "-1" read as uint8 gives 255.
    return static_cast<T>(saturate<std::int32_t>(leadingInteger(text)));
}

// e.g. "99999999999" gives 2147483647.
std::int32_t int32FromText(const std::string& text) { return saturate<std::int32_t>(leadingInteger(text)); }

std::string numberText(const Json& value)
{
    if (value.is_boolean())
        return value.get<bool>() ? "1" : "0";
    // Integers print as JSON does; floats use the shortest round-trip text, so 0.1 gives "0.1" and
    // 1.0 gives "1".
    if (value.is_number_integer())
        return value.dump();
    double d = value.get<double>();
    char buffer[64];
    auto result = std::to_chars(buffer, buffer + sizeof buffer, d);
    return std::string(buffer, result.ptr);
}

} // namespace

std::int64_t leadingInteger(std::string_view text)
{
    std::size_t i = skipBlanks(text);
    bool negative = false;
    // At most one sign is read.
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
        negative = text[i++] == '-';
    // Accumulate toward the sign so that the minimum is reached without overflow.
    std::int64_t value = 0;
    constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
    constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();
    for (; i < text.size() && isDigit(text[i]); ++i) {
        int digit = text[i] - '0';
        if (negative) {
            // The bound is checked before multiplying: "-9223372036854775808" reaches the minimum
            // exactly, and one more unit returns kMin. Reading stops at the first non-digit, so
            // "12abc" gives 12 and "abc" gives 0.
            if (value < (kMin + digit) / 10)
                return kMin;
            value = value * 10 - digit;
        } else {
            // e.g. "9223372036854775808" returns kMax.
            if (value > (kMax - digit) / 10)
                return kMax;
            value = value * 10 + digit;
        }
    }
    return value;
}

double leadingDouble(std::string_view text)
{
    std::size_t i = skipBlanks(text);
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
        negative = text[i++] == '-';
    const std::size_t start = i;
    // These counts are used only when from_chars reports the value out of range.
    std::size_t integerDigits = 0, significantInteger = 0, fractionDigits = 0, fractionZeros = 0;
    bool seenSignificant = false;
    for (; i < text.size() && isDigit(text[i]); ++i) {
        ++integerDigits;
        if (text[i] != '0')
            seenSignificant = true;
        if (seenSignificant)
            ++significantInteger;
    }
    if (i < text.size() && text[i] == '.') {
        ++i;
        for (; i < text.size() && isDigit(text[i]); ++i) {
            ++fractionDigits;
            if (!seenSignificant && text[i] == '0')
                ++fractionZeros;
            else
                seenSignificant = true;
        }
    }
    // Text with no digits, such as "-" or ".e5", gives 0.
    if (integerDigits == 0 && fractionDigits == 0)
        return 0.0;
    std::int64_t exponent = 0;
    // The exponent is taken only when digits follow, so "1e" and "1e+" parse as 1.
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        std::size_t j = i + 1;
        if (j < text.size() && (text[j] == '+' || text[j] == '-'))
            ++j;
        if (j < text.size() && isDigit(text[j])) {
            std::size_t end = j;
            while (end < text.size() && isDigit(text[end]))
                ++end;
            // The substring includes the exponent's sign, and an oversized exponent saturates.
            exponent = leadingInteger(text.substr(i + 1, end - (i + 1)));
            i = end;
        }
    }
    double value = 0.0;
    // Parsing starts after the sign and ends where the scan stopped, so trailing text is ignored.
    auto result = std::from_chars(text.data() + start, text.data() + i, value, std::chars_format::general);
    if (result.ec == std::errc::result_out_of_range) {
        // Too large or too small for a double: decide by the decimal magnitude.
        std::int64_t magnitude = significantInteger > 0 ? static_cast<std::int64_t>(significantInteger)
                                                        : -static_cast<std::int64_t>(fractionZeros);
        // e.g. "1e400": magnitude 1 and exponent 400 give HUGE_VAL; "1e-400" has a negative
        // exponent and gives 0; "0.00e2" style values with many leading fraction zeros give 0
        // unless the exponent exceeds their count.
        value = (exponent > 0 && exponent > -magnitude) ? HUGE_VAL : 0.0;
    } else if (result.ec != std::errc()) {
        value = 0.0;
    }
    // The sign is applied last, so "-1e400" gives -HUGE_VAL.
    return negative ? -value : value;
}

SafeValue::SafeValue(const nlohmann::json* value, std::shared_ptr<const nlohmann::json> owner)
    : m_value(value)
    , m_owner(std::move(owner))
{
}

std::int8_t SafeValue::safeCharValue() const { return integerValue<std::int8_t>(m_value, narrowFromText<std::int8_t>); }
std::uint8_t SafeValue::safeUnsignedCharValue() const
{
    return integerValue<std::uint8_t>(m_value, narrowFromText<std::uint8_t>);
}
std::int16_t SafeValue::safeShortValue() const
{
    return integerValue<std::int16_t>(m_value, narrowFromText<std::int16_t>);
}
std::uint16_t SafeValue::safeUnsignedShortValue() const
{
    return integerValue<std::uint16_t>(m_value, narrowFromText<std::uint16_t>);
}
std::int32_t SafeValue::safeIntValue() const { return integerValue<std::int32_t>(m_value, int32FromText); }
// The long and integer readers return the same 32-bit value as safeIntValue.
std::int32_t SafeValue::safeLongValue() const { return safeIntValue(); }
std::int32_t SafeValue::safeIntegerValue() const { return safeIntValue(); }
std::uint32_t SafeValue::safeUnsignedIntValue() const
{
    return integerValue<std::uint32_t>(m_value, narrowFromText<std::uint32_t>);
}
std::uint32_t SafeValue::safeUnsignedLongValue() const { return safeUnsignedIntValue(); }
std::uint32_t SafeValue::safeUnsignedIntegerValue() const { return safeUnsignedIntValue(); }

std::int64_t SafeValue::safeLongLongValue() const
{
    return integerValue<std::int64_t>(m_value, [](const std::string& text) { return leadingInteger(text); });
}

// Negative text wraps: "-1" gives 18446744073709551615.
std::uint64_t SafeValue::safeUnsignedLongLongValue() const
{
    return integerValue<std::uint64_t>(
        m_value, [](const std::string& text) { return static_cast<std::uint64_t>(leadingInteger(text)); });
}

float SafeValue::safeFloatValue() const { return floatingValue<float>(m_value); }
double SafeValue::safeDoubleValue() const { return floatingValue<double>(m_value); }

bool SafeValue::safeBoolValue() const
{
    if (m_value == nullptr)
        return false;
    if (m_value->is_boolean())
        return m_value->get<bool>();
    // Any non-zero float is true, so 0.5 is true.
    if (m_value->is_number_float())
        return m_value->get<double>() != 0.0;
    if (m_value->is_number())
        return m_value->get<std::int64_t>() != 0;
    if (!m_value->is_string())
        return false;
    // After blanks, one sign and leading zeros, the first character decides: "007" and "yes" are
    // true, while "0", "no" and "0.5" are false.
    const auto& text = m_value->get_ref<const std::string&>();
    std::size_t i = skipBlanks(text);
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
        ++i;
    while (i < text.size() && text[i] == '0')
        ++i;
    if (i >= text.size())
        return false;
    char c = text[i];
    return c == 'Y' || c == 'y' || c == 'T' || c == 't' || (c >= '1' && c <= '9');
}

SafeValue SafeValue::safeObjectForKey(std::string_view key) const
{
    if (m_value == nullptr || !m_value->is_object())
        return SafeValue();
    auto found = m_value->find(key);
    if (found == m_value->end())
        return SafeValue();
    // The owner passes to the child, keeping the whole document alive while the child is used.
    return SafeValue(&*found, m_owner);
}

std::optional<std::string> SafeValue::safeStringValue() const
{
    if (m_value == nullptr)
        return std::nullopt;
    if (m_value->is_string())
        return m_value->get<std::string>();
    // Numbers and booleans are returned as their text rather than nullopt.
    if (m_value->is_number() || m_value->is_boolean())
        return numberText(*m_value);
    return std::nullopt;
}

std::optional<nlohmann::json> SafeValue::safeArrayValue() const
{
    if (m_value == nullptr || !m_value->is_array())
        return std::nullopt;
    return *m_value;
}

std::optional<nlohmann::json> SafeValue::safeNumberValue() const
{
    if (m_value == nullptr)
        return std::nullopt;
    // A boolean becomes the number 1 or 0.
    if (m_value->is_boolean())
        return nlohmann::json(m_value->get<bool>() ? 1 : 0);
    if (m_value->is_number())
        return *m_value;
    return std::nullopt;
}

std::optional<nlohmann::json> SafeValue::safeDictionaryValue() const
{
    if (m_value == nullptr || !m_value->is_object())
        return std::nullopt;
    return *m_value;
}

// No owner is kept: the caller's value must outlive the SafeValue.
SafeValue safe(const nlohmann::json& value) { return SafeValue(&value); }

SafeValue safe(nlohmann::json&& value)
{
    // A temporary is moved into a shared owner so the pointer stays valid after the caller's
    // expression ends.
    auto owner = std::make_shared<const nlohmann::json>(std::move(value));
    const nlohmann::json* pointer = owner.get();
    return SafeValue(pointer, std::move(owner));
}

// An empty optional gives an empty SafeValue.
SafeValue safe(const std::optional<nlohmann::json>& value) { return value ? safe(*value) : SafeValue(); }

SafeValue safe(std::optional<nlohmann::json>&& value) { return value ? safe(std::move(*value)) : SafeValue(); }

} // namespace SafeAddition
