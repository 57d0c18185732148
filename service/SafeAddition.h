#pragma once
// Safe reading of parsed JSON. safe(value) wraps a value, or nothing, so that look-ups and
// conversions chain without type tests:
//     using SafeAddition::safe;
//     auto list = safe(answer).safeObjectForKey("data").safeObjectForKey("list").safeStringValue();
// A missing value behaves like JSON null; true and false behave as 1 and 0. Numbers convert
// to integers by keeping the low bits (fractions truncate toward zero and saturate at the
// type's limits); strings give their leading decimal number (after blanks, with an optional
// sign, saturating at 32 or 64 bits). Arrays, objects and null give zero, false or nothing.
// long and NSInteger reads are 32-bit, as on the 32-bit platform the service client targets.
//
// safe() of an lvalue only views it, like std::string_view: keep the value alive while the
// wrapper is used. safe() of a temporary keeps the value alive itself.
#include <nlohmann/json.hpp>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace SafeAddition {

class SafeValue {
public:
    SafeValue() = default;
    explicit SafeValue(const nlohmann::json* value, std::shared_ptr<const nlohmann::json> owner = nullptr);

    bool isMissing() const { return m_value == nullptr; }
    // The wrapped value, or nullptr when missing; valid as long as the wrapper's source.
    const nlohmann::json* value() const { return m_value; }

    std::int8_t safeCharValue() const;
    std::uint8_t safeUnsignedCharValue() const;
    std::int16_t safeShortValue() const;
    std::uint16_t safeUnsignedShortValue() const;
    std::int32_t safeIntValue() const;
    std::int32_t safeLongValue() const;
    std::int32_t safeIntegerValue() const;
    std::uint32_t safeUnsignedIntValue() const;
    std::uint32_t safeUnsignedLongValue() const;
    std::uint32_t safeUnsignedIntegerValue() const;
    std::int64_t safeLongLongValue() const;
    std::uint64_t safeUnsignedLongLongValue() const;
    float safeFloatValue() const;
    double safeDoubleValue() const;
    bool safeBoolValue() const;

    SafeValue safeObjectForKey(std::string_view key) const;
    std::optional<std::string> safeStringValue() const;
    std::optional<nlohmann::json> safeArrayValue() const;
    std::optional<nlohmann::json> safeNumberValue() const;
    std::optional<nlohmann::json> safeDictionaryValue() const;

private:
    const nlohmann::json* m_value = nullptr;
    std::shared_ptr<const nlohmann::json> m_owner;
};

SafeValue safe(const nlohmann::json& value);
SafeValue safe(nlohmann::json&& value);
SafeValue safe(const std::optional<nlohmann::json>& value);
SafeValue safe(std::optional<nlohmann::json>&& value);

// The text reads the accessors use, exposed for other readers of service text.
std::int64_t leadingInteger(std::string_view text);
double leadingDouble(std::string_view text);

} // namespace SafeAddition
