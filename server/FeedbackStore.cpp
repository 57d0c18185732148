/*
 * Turns posted JSON into a Feedback and leaves storing, the limits and counting to the shared
 * Store. listing reads every stored message back and writes each as one compact JSON line.
 */
#include "server/FeedbackStore.h"

namespace server {

FeedbackStore::FeedbackStore(Store& store, FeedbackLimits limits)
    : m_store(store)
    , m_limits(limits)
{
}

std::optional<Feedback> FeedbackStore::fromJson(const nlohmann::json& message)
{
    if (!message.is_object())
        return std::nullopt;
    // Yields nothing for a missing or non-text key, so a number under "gender" rejects the whole
    // message.
    auto text = [&](const char* key) -> std::optional<std::string> {
        auto it = message.find(key);
        if (it == message.end() || !it->is_string())
            return std::nullopt;
        return it->get<std::string>();
    };
    auto content = text("content");
    auto gender = text("gender");
    auto ageGroup = text("age_group");
    auto type = text("type");
    if (!content || content->empty() || !gender || !ageGroup || !type)
        return std::nullopt;
    return Feedback{*content, *gender, *ageGroup, *type};
}

FeedbackVerdict FeedbackStore::add(const Feedback& feedback, const std::string& client, double receivedAt)
{
    return m_store.addFeedback(feedback, client, receivedAt, m_limits);
}

std::vector<Feedback> FeedbackStore::all() { return m_store.allFeedback(); }

std::int64_t FeedbackStore::count() { return m_store.feedbackCount(); }

std::string FeedbackStore::listing()
{
    std::string out;
    for (const auto& f : all()) {
        nlohmann::json line = {
            {"content", f.content}, {"gender", f.gender}, {"age_group", f.ageGroup}, {"type", f.type}};
        // Compact, not forced to ASCII, with invalid UTF-8 replaced instead of throwing, so one
        // malformed stored message cannot fail the whole listing.
        out += line.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
    }
    return out;
}

} // namespace server
