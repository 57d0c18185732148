#pragma once
// Feedback messages posted by the application: the four entries of the feedback
// screen's message, kept with the time they arrived.
#include "server/Database.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace server {

struct Feedback {
    std::string content;
    std::string gender;
    std::string ageGroup;
    std::string type;
};

class FeedbackStore {
public:
    explicit FeedbackStore(Database& database);
    void createSchema();
    // A JSON object whose "content", "gender", "age_group" and "type" are text, and
    // whose content is not empty; nothing otherwise.
    static std::optional<Feedback> fromJson(const nlohmann::json& message);
    void add(const Feedback& feedback, double receivedAt);
    std::vector<Feedback> all();
    // Every message as one JSON object a line, oldest first.
    std::string listing();
    std::int64_t count();

private:
    Database& m_db;
};

} // namespace server
