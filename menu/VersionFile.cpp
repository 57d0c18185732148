#include "menu/VersionFile.h"

#include <string_view>
#include <vector>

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

std::vector<std::string> split(const std::string& text, const std::string& separator)
{
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (;;) {
        std::size_t at = text.find(separator, start);
        if (at == std::string::npos) {
            lines.push_back(text.substr(start));
            return lines;
        }
        lines.push_back(text.substr(start, at - start));
        start = at + separator.size();
    }
}

std::string withoutEvery(std::string line, const std::string& key)
{
    for (std::size_t at; (at = line.find(key)) != std::string::npos;)
        line.erase(at, key.size());
    return line;
}

bool startsWith(const std::string& line, std::string_view key) { return line.rfind(key, 0) == 0; }

} // namespace

VersionFile::Contents VersionFile::parse(const Bytes& body, const std::string& separator)
{
    Contents contents;
    if (!isUtf8(body))
        return contents;
    for (const auto& line : split(std::string(body.begin(), body.end()), separator)) {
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
