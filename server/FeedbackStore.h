#pragma once
// Feedback messages posted by the application: the four entries of the feedback
// screen's message, kept in the store with the time they arrived and the address they
// came from, within limits per address and in total.
#include "server/Store.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace server {

class FeedbackStore {
public:
    FeedbackStore(Store& store, FeedbackLimits limits);
    // A JSON object whose "content", "gender", "age_group" and "type" are text, and
    // whose content is not empty; nothing otherwise.
    static std::optional<Feedback> fromJson(const nlohmann::json& message);
    FeedbackVerdict add(const Feedback& feedback, const std::string& client, double receivedAt);
    std::vector<Feedback> all();
    // Every message as one JSON object a line, oldest first.
    std::string listing();
    std::int64_t count();
    const FeedbackLimits& limits() const { return m_limits; }

private:
    Store& m_store;
    FeedbackLimits m_limits;
};

} // namespace server
