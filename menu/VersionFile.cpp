#include "menu/VersionFile.h"

#include <string_view>

namespace {

bool isUtf8(const Bytes& bytes)
{
    std::size_t i = 0;
    const std::size_t n = bytes.size();
    while (i < n) {
        const unsigned c = bytes[i];
        std::size_t extra;
        unsigned min;
        if (c < 0x80) {
            ++i;
            continue;
        } else if ((c & 0xE0) == 0xC0) {
            extra = 1, min = 0x80;
        } else if ((c & 0xF0) == 0xE0) {
            extra = 2, min = 0x800;
        } else if ((c & 0xF8) == 0xF0) {
            extra = 3, min = 0x10000;
        } else {
            return false;
        }
        if (i + extra >= n)
            return false;
        unsigned cp = c & (0x3F >> extra);
        for (std::size_t k = 1; k <= extra; ++k) {
            if ((bytes[i + k] & 0xC0) != 0x80)
                return false;
            cp = (cp << 6) | (bytes[i + k] & 0x3F);
        }
        if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
            return false;
        i += extra + 1;
    }
    return true;
}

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
    if (!isUtf8(body))
        return contents;
    const std::string text(body.begin(), body.end());
    std::string_view rest = text;
    for (bool more = true; more;) {
        const std::size_t end = separator.empty() ? std::string_view::npos : rest.find(separator);
        const std::string_view line = rest.substr(0, end);
        more = end != std::string_view::npos;
        if (more)
            rest.remove_prefix(end + separator.size());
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
    if (url)
        url->reset();
    if (!body)
        return Outcome::NoInformation;
    Contents contents = parse(*body, separator);
    if (url)
        *url = contents.url;
    if (!isNewer(contents.version, installed))
        return Outcome::UpToDate;
    return contents.url ? Outcome::NewVersion : Outcome::NoInformation;
}
