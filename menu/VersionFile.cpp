/*
 * Splits the version file's text on the separator and folds its keyed lines into a version string
 * and an address. outcome then compares that version with the installed one.
 */
#include "menu/VersionFile.h"

#include "service/UTF8Text.h"

#include <string_view>

namespace {

// One pass from the left: what the removals join up is kept ("uurl=rl=" leaves "url=").
std::string withoutEvery(std::string_view line, std::string_view key)
{
    std::string out;
    out.reserve(line.size());
    std::size_t from = 0;
    for (std::size_t at; (at = line.find(key, from)) != std::string_view::npos; from = at + key.size())
        out.append(line.substr(from, at - from));
    out.append(line.substr(from));
    return out;
}

bool startsWith(std::string_view line, std::string_view key) { return line.substr(0, key.size()) == key; }

} // namespace

VersionFile::Contents VersionFile::parse(const Bytes& body, const std::string& separator)
{
    Contents contents;
    const auto text = UTF8Text::textFromUTF8(body);
    if (!text)
        return contents;
    std::string_view rest = *text;
    for (bool more = true; more;) {
        // An empty separator makes the whole text one line.
        const std::size_t end = separator.empty() ? std::string_view::npos : rest.find(separator);
        const std::string_view line = rest.substr(0, end);
        more = end != std::string_view::npos;
        if (more)
            rest.remove_prefix(end + separator.size());
        // "major=1", "minor=2" and "build=3" give "1.2.3"; a minor line with no major line before
        // it gives ".2".
        if (startsWith(line, "major="))
            contents.version += withoutEvery(line, "major=");
        else if (startsWith(line, "minor="))
            contents.version += "." + withoutEvery(line, "minor=");
        else if (startsWith(line, "build="))
            contents.version += "." + withoutEvery(line, "build=");
        if (startsWith(line, "url="))
            contents.url = withoutEvery(line, "url=");
    }
    return contents;
}

VersionFile::Outcome VersionFile::outcome(const std::optional<Bytes>& body, const std::string& separator,
                                          const std::string& installed, std::optional<std::string>* url)
{
    // Cleared first so a caller never sees an address left from an earlier check.
    if (url)
        url->reset();
    if (!body)
        return Outcome::NoInformation;
    Contents contents = parse(*body, separator);
    if (url)
        *url = contents.url;
    // An empty composed version is never greater, so a body with no keys, or one not in UTF-8,
    // counts as up to date.
    if (!isNewer(contents.version, installed))
        return Outcome::UpToDate;
    return contents.url ? Outcome::NewVersion : Outcome::NoInformation;
}
