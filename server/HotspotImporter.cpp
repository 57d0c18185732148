#include "server/HotspotImporter.h"

#include "platform/foundation/DecimalNumber.h"
#include "server/HotspotStore.h"

#include <functional>
#include <nlohmann/json.hpp>

#include <cstdlib>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>

namespace server {

namespace {

// Checks and completes one record; answers the problem, or empty when it is usable.
std::string finish(Hotspot& h, const std::optional<double>& lat, const std::optional<double>& lng)
{
    std::string mac = Hotspot::normaliseMac(h.mac);
    if (mac.empty())
        return "no valid mac";
    if (!lat || !lng || !HotspotStore::validPosition(*lat, *lng))
        return "no valid position";
    if (h.ssid.empty())
        return "no ssid";
    h.mac = mac;
    h.lat = *lat;
    h.lng = *lng;
    if (h.ishot.empty())
        h.ishot = "0";
    if (h.qid.empty())
        h.qid = "0";
    return {};
}

// Fills `h` from its named fields (CSV cells or JSON members alike); the problem text,
// empty when the hotspot is usable.
std::string readFields(const std::function<std::string(const char*)>& field, Hotspot& h)
{
    h.mac = field("mac");
    h.ssid = field("ssid");
    h.pwd = field("pwd");
    h.displayName = field("display_name");
    h.ishot = field("ishot");
    h.qid = field("qid");
    h.alt = field("alt");
    return finish(h, platform::decimalNumber(field("lat")), platform::decimalNumber(field("lng")));
}

} // namespace

bool HotspotImporter::splitCsv(const std::string& text, std::vector<std::vector<std::string>>& rows)
{
    std::vector<std::string> row;
    std::string field;
    bool quoted = false;
    bool fieldStarted = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (quoted) {
            if (c == '"' && i + 1 < text.size() && text[i + 1] == '"') {
                field.push_back('"');
                ++i;
            } else if (c == '"') {
                quoted = false;
            } else {
                field.push_back(c);
            }
        } else if (c == '"' && field.empty()) {
            quoted = true;
            fieldStarted = true;
        } else if (c == ',') {
            row.push_back(std::move(field));
            field.clear();
            fieldStarted = true;
        } else if (c == '\n' || c == '\r') {
            if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n')
                ++i;
            if (fieldStarted || !field.empty() || !row.empty()) {
                row.push_back(std::move(field));
                rows.push_back(std::move(row));
            }
            row.clear();
            field.clear();
            fieldStarted = false;
        } else {
            field.push_back(c);
            fieldStarted = true;
        }
    }
    if (quoted)
        return false;
    if (fieldStarted || !field.empty() || !row.empty()) {
        row.push_back(std::move(field));
        rows.push_back(std::move(row));
    }
    return true;
}

ImportResult HotspotImporter::fromCsv(const std::string& text)
{
    ImportResult result;
    std::vector<std::vector<std::string>> rows;
    std::string body = text.rfind("\xEF\xBB\xBF", 0) == 0 ? text.substr(3) : text;
    if (!splitCsv(body, rows) || rows.empty()) {
        result.readable = false;
        result.problems.push_back("not CSV with a header row");
        return result;
    }
    std::map<std::string, std::size_t> column;
    for (std::size_t i = 0; i < rows[0].size(); ++i)
        column[rows[0][i]] = i;
    for (const char* required : {"mac", "ssid", "pwd", "lat", "lng"}) {
        if (!column.count(required)) {
            result.readable = false;
            result.problems.push_back(std::string("header has no column ") + required);
            return result;
        }
    }
    for (std::size_t r = 1; r < rows.size(); ++r) {
        const auto& row = rows[r];
        auto cell = [&](const char* name) -> std::string {
            auto it = column.find(name);
            return it != column.end() && it->second < row.size() ? row[it->second] : std::string();
        };
        Hotspot h;
        std::string problem = readFields(cell, h);
        if (problem.empty())
            result.hotspots.push_back(std::move(h));
        else
            result.problems.push_back("row " + std::to_string(r + 1) + ": " + problem);
    }
    return result;
}

ImportResult HotspotImporter::fromJson(const std::string& text)
{
    ImportResult result;
    auto document = nlohmann::json::parse(text, nullptr, false);
    if (!document.is_array()) {
        result.readable = false;
        result.problems.push_back("not a JSON array");
        return result;
    }
    std::size_t index = 0;
    for (const auto& entry : document) {
        ++index;
        if (!entry.is_object()) {
            result.problems.push_back("entry " + std::to_string(index) + ": not an object");
            continue;
        }
        auto text = [&](const char* key) -> std::string {
            auto it = entry.find(key);
            if (it == entry.end())
                return {};
            if (it->is_string())
                return it->get<std::string>();
            if (it->is_number())
                return it->dump();
            return {};
        };
        Hotspot h;
        std::string problem = readFields(text, h);
        if (problem.empty())
            result.hotspots.push_back(std::move(h));
        else
            result.problems.push_back("entry " + std::to_string(index) + ": " + problem);
    }
    return result;
}

ImportResult HotspotImporter::fromFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        ImportResult result;
        result.readable = false;
        result.problems.push_back("cannot read " + path);
        return result;
    }
    std::ostringstream content;
    content << in.rdbuf();
    bool json = path.size() >= 5 && path.compare(path.size() - 5, 5, ".json") == 0;
    return json ? fromJson(content.str()) : fromCsv(content.str());
}

} // namespace server
