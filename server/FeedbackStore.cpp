#include "server/FeedbackStore.h"

namespace server {

FeedbackStore::FeedbackStore(Database& database)
    : m_db(database)
{
}

void FeedbackStore::createSchema()
{
    m_db.withConnection([](sqlite3* db) {
        Database::exec(db,
                       "CREATE TABLE IF NOT EXISTS feedback("
                       " id INTEGER PRIMARY KEY, received_at REAL NOT NULL, content TEXT NOT NULL,"
                       " gender TEXT NOT NULL, age_group TEXT NOT NULL, type TEXT NOT NULL)");
    });
}

std::optional<Feedback> FeedbackStore::fromJson(const nlohmann::json& message)
{
    if (!message.is_object())
        return std::nullopt;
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

void FeedbackStore::add(const Feedback& feedback, double receivedAt)
{
    m_db.withConnection([&](sqlite3* db) {
        Statement s(db,
                    "INSERT INTO feedback(received_at, content, gender, age_group, type) VALUES(?1, ?2, ?3, ?4, ?5)");
        s.bind(1, receivedAt).bind(2, feedback.content).bind(3, feedback.gender).bind(4, feedback.ageGroup);
        s.bind(5, feedback.type);
        s.step();
    });
}

std::vector<Feedback> FeedbackStore::all()
{
    std::vector<Feedback> out;
    m_db.withConnection([&](sqlite3* db) {
        Statement s(db, "SELECT content, gender, age_group, type FROM feedback ORDER BY id");
        while (s.step())
            out.push_back(Feedback{s.columnText(0), s.columnText(1), s.columnText(2), s.columnText(3)});
    });
    return out;
}

std::int64_t FeedbackStore::count()
{
    std::int64_t n = 0;
    m_db.withConnection([&](sqlite3* db) {
        Statement s(db, "SELECT count(*) FROM feedback");
        if (s.step())
            n = s.columnInt(0);
    });
    return n;
}

std::string FeedbackStore::listing()
{
    std::string out;
    for (const auto& f : all()) {
        nlohmann::json line = {
            {"content", f.content}, {"gender", f.gender}, {"age_group", f.ageGroup}, {"type", f.type}};
        out += line.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
    }
    return out;
}

} // namespace server
