/*
 * Splits a multipart/form-data request into named fields. boundaryOf pulls the boundary out of a
 * Content-Type value and checks it, and parse walks the body from delimiter to delimiter using
 * that boundary. Both rely on lower, trim and parameter, which split a header value on semicolons
 * and match parameter names case-insensitively. parse keeps no state between calls, and it answers
 * nothing rather than a partial list once any part is malformed.
 */
#include "server/MultipartForm.h"

#include <algorithm>
#include <cctype>

namespace server {

namespace {

std::string lower(std::string_view text)
{
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return std::tolower(c); });
    return out;
}

// Strips only spaces and tabs; other bytes such as CR stay in the view.
std::string_view trim(std::string_view text)
{
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t'))
        text.remove_suffix(1);
    return text;
}

// The value of a `key=value` or `key="value"` parameter in a header value.
std::optional<std::string> parameter(std::string_view header, std::string_view key)
{
    // Walks the semicolon-separated pieces, lowering only each piece's name, so key must be passed
    // in lower case; the first match wins when a parameter repeats.
    std::size_t pos = 0;
    while (pos < header.size()) {
        std::size_t semi = header.find(';', pos);
        std::string_view part =
            trim(header.substr(pos, semi == std::string_view::npos ? std::string_view::npos : semi - pos));
        pos = semi == std::string_view::npos ? header.size() : semi + 1;
        std::size_t eq = part.find('=');
        if (eq == std::string_view::npos || lower(trim(part.substr(0, eq))) != key)
            continue;
        std::string_view value = trim(part.substr(eq + 1));
        // The quotes are dropped only when they sit at both ends, with no unescaping: `name="a"`
        // gives a, while `name="a` keeps `"a`.
        if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
            value = value.substr(1, value.size() - 2);
        return std::string(value);
    }
    return std::nullopt;
}

} // namespace

std::optional<std::string> MultipartForm::boundaryOf(std::string_view contentType)
{
    std::size_t semi = contentType.find(';');
    // With no semicolon, substr(0, npos) takes the whole value, so a bare multipart/form-data
    // matches the type but is still refused for having no boundary.
    if (lower(trim(contentType.substr(0, semi))) != "multipart/form-data" || semi == std::string_view::npos)
        return std::nullopt;
    auto boundary = parameter(contentType.substr(semi + 1), "boundary");
    // An empty boundary is refused, and so is one over 70 characters, the multipart format's
    // limit.
    if (!boundary || boundary->empty() || boundary->size() > 70)
        return std::nullopt;
    return boundary;
}

std::optional<std::vector<MultipartForm::Field>> MultipartForm::parse(std::string_view body, std::string_view boundary)
{
    const std::string delimiter = "--" + std::string(boundary);
    // Text before the first delimiter is a preamble and is skipped.
    std::size_t pos = body.find(delimiter);
    if (pos == std::string_view::npos)
        return std::nullopt;
    pos += delimiter.size();
    std::vector<Field> fields;
    for (;;) {
        // After each delimiter, either `--` ends the body or CRLF opens a part's headers; anything
        // else, even trailing spaces, fails the parse.
        if (body.substr(pos, 2) == "--")
            return fields; // closing delimiter; the epilogue is ignored
        if (body.substr(pos, 2) != "\r\n")
            return std::nullopt;
        pos += 2;
        std::size_t headersEnd = body.find("\r\n\r\n", pos);
        if (headersEnd == std::string_view::npos)
            return std::nullopt;
        Field field;
        bool named = false;
        std::string_view headers = body.substr(pos, headersEnd - pos);
        std::size_t line = 0;
        // The `<=` test lets the last header line, which has no CRLF of its own, be read; line is
        // then set past the size to end the loop. Headers other than Content-Disposition are
        // ignored.
        while (line <= headers.size()) {
            std::size_t end = headers.find("\r\n", line);
            std::string_view header =
                headers.substr(line, end == std::string_view::npos ? std::string_view::npos : end - line);
            line = end == std::string_view::npos ? headers.size() + 1 : end + 2;
            std::size_t colon = header.find(':');
            if (colon == std::string_view::npos || lower(trim(header.substr(0, colon))) != "content-disposition")
                continue;
            std::string_view value = trim(header.substr(colon + 1));
            std::size_t semi = value.find(';');
            // The disposition must be form-data and must carry a name parameter; if the header
            // appears twice, the later name replaces the earlier one.
            if (lower(trim(value.substr(0, semi))) != "form-data" || semi == std::string_view::npos)
                return std::nullopt;
            auto name = parameter(value.substr(semi + 1), "name");
            if (!name)
                return std::nullopt;
            field.name = *name;
            named = true;
        }
        // A part with no Content-Disposition invalidates the whole body.
        if (!named)
            return std::nullopt;
        std::size_t contentStart = headersEnd + 4;
        // Content ends at the CRLF just before the next delimiter, so it may hold any bytes that
        // do not form that sequence. For example, with boundary xyz, `\r\n\r\nhi\r\n--xyz--` gives
        // the content hi.
        std::size_t next = body.find("\r\n" + delimiter, contentStart);
        if (next == std::string_view::npos)
            return std::nullopt;
        field.content = std::string(body.substr(contentStart, next - contentStart));
        fields.push_back(std::move(field));
        // Steps past the CRLF and the delimiter to the two bytes that decide whether another part
        // follows.
        pos = next + 2 + delimiter.size();
    }
}

} // namespace server
