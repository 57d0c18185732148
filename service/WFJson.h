#pragma once
// Compact JSON writing and reading. Parsed documents must have an object or an array at
// the top; anything else, bytes that are not UTF-8 JSON, or nesting deeper than
// kMaxDepth answers nothing. Options are accepted and ignored, as everywhere in the client.
#include "platform/foundation/Bytes.h"
#include "platform/foundation/JsonNesting.h"

#include <nlohmann/json.hpp>

#include <optional>
#include <string>
#include <string_view>

class WFJson {
public:
    static constexpr int kMaxDepth = platform::kJsonMaxDepth;

    // Object or array at the top, finite numbers, UTF-8 strings.
    static bool isValidJSONObject(const nlohmann::json& object);

    static std::optional<Bytes> dataWithJSONObject(const std::optional<nlohmann::json>& object);
    static std::optional<Bytes> dataWithJSONObject(const std::optional<nlohmann::json>& object, int options,
                                                   std::string* error);
    static std::optional<std::string> JSONStringWithObject(const std::optional<nlohmann::json>& object);

    static std::optional<nlohmann::json> JSONObjectWithData(const Bytes& data);
    static std::optional<nlohmann::json> JSONObjectWithData(const Bytes& data, int options, std::string* error);
    static std::optional<nlohmann::json> JSONObjectWithString(std::string_view string);
    static std::optional<nlohmann::json> JSONObjectWithString(std::string_view string, int options, std::string* error);
};
