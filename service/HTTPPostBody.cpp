/*
 * Appends the pieces of a multipart/form-data body to a byte buffer, one part per call. Each part
 * call writes the boundary line, the part's headers, a blank line, the value and a closing CRLF;
 * the caller ends the body with AddMutiPartBondaryEnder. Boundaries and AppendString stop at the
 * first zero byte, while names, file names and values go in whole, as given.
 */
#include "service/HTTPPostBody.h"

namespace HTTPPostBody {
namespace {

constexpr std::string_view kCRLF = "\r\n";

std::string_view upToZero(std::string_view text)
{
    // Example: "ab\0cd" gives "ab"; text with no zero byte passes whole.
    auto zero = text.find('\0');
    return zero == std::string_view::npos ? text : text.substr(0, zero);
}

void append(Bytes& body, std::string_view text) { body.insert(body.end(), text.begin(), text.end()); }

void appendDisposition(Bytes& body, std::string_view name, std::string_view file)
{
    append(body, "Content-Disposition: form-data; name=\"");
    append(body, name);
    append(body, "\"; filename=\"");
    append(body, file);
    append(body, "\"");
    append(body, kCRLF);
}

} // namespace

void AppendCString(Bytes& body, const char* cString)
{
    // A null pointer appends nothing.
    if (cString != nullptr)
        append(body, cString);
}

void AppendString(Bytes& body, std::string_view text) { append(body, upToZero(text)); }

void AddMutiPartBondary(Bytes& body, std::string_view bondary)
{
    append(body, "--");
    append(body, upToZero(bondary));
    append(body, kCRLF);
}

void AddMutiPartParam(Bytes& body, std::string_view name, std::string_view value, std::string_view bondary)
{
    AddMutiPartBondary(body, bondary);
    append(body, "Content-Disposition: form-data; name=\"");
    append(body, name);
    // Closes the name, ends the header line and adds the blank line in one write.
    append(body, "\"\r\n\r\n");
    append(body, value);
    append(body, kCRLF);
}

void AddMutiPartStream(Bytes& body, std::string_view name, std::string_view file, const Bytes& value,
                       std::string_view bondary)
{
    AddMutiPartBondary(body, bondary);
    appendDisposition(body, name, file);
    append(body, "Content-Type: application/octet-stream\r\n\r\n");
    // The value's bytes go in as they are, with no transfer encoding applied.
    body.insert(body.end(), value.begin(), value.end());
    append(body, kCRLF);
}

void AddMutiPartImageData(Bytes& body, std::string_view name, std::string_view file, const Bytes& value,
                          std::string_view bondary)
{
    AddMutiPartBondary(body, bondary);
    appendDisposition(body, name, file);
    append(body, "Content-Type: image/jpeg\r\nContent-Transfer-Encoding: binary\r\n\r\n");
    body.insert(body.end(), value.begin(), value.end());
    append(body, kCRLF);
}

void AddMutiPartBondaryEnder(Bytes& body, std::string_view bondary)
{
    append(body, "--");
    append(body, upToZero(bondary));
    append(body, "--");
    append(body, kCRLF);
}

} // namespace HTTPPostBody
