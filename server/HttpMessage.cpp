/*
 * Reads and writes the HTTP messages the front end passes to handlers: case-insensitive header
 * lookup, comma-list token tests for Connection and Accept-Encoding, and the bytes of an answer.
 * serialize builds the status line and headers, and gzip-compresses the body when asked and its
 * type is textual. Bodies of 4096 bytes or more try entropyGzip first; the rest, or those it
 * leaves empty, go through a zlib stream kept per thread and reset for each answer. A failed
 * compression yields an empty string, and the body then goes out as it is.
 */
#include "server/HttpMessage.h"
#include "server/EntropyGzip.h"

#include <zlib.h>

#include <cctype>

namespace server {

namespace {

// Splits on commas, cuts each item at ';' to drop parameters, trims spaces and tabs, and compares
// case-insensitively: "gzip;q=1.0, br" contains "gzip".
bool containsToken(std::string_view list, std::string_view token)
{
    std::size_t start = 0;
    // The `<=` lets the last item run even when the list ends in a comma; after it, start is one
    // past the size and the loop ends.
    while (start <= list.size()) {
        std::size_t end = list.find(',', start);
        if (end == std::string_view::npos)
            end = list.size();
        std::string_view item = list.substr(start, end - start);
        item = item.substr(0, item.find(';'));
        while (!item.empty() && (item.front() == ' ' || item.front() == '\t'))
            item.remove_prefix(1);
        while (!item.empty() && (item.back() == ' ' || item.back() == '\t'))
            item.remove_suffix(1);
        if (equalsIgnoringCase(item, token))
            return true;
        start = end + 1;
    }
    return false;
}

bool compressible(std::string_view type)
{
    // Parameters are dropped first, so "text/html; charset=utf-8" counts as text/.
    type = type.substr(0, type.find(';'));
    return type.starts_with("text/") || type == "application/json" || type == "application/javascript" ||
        type == "application/xml" || type == "image/svg+xml";
}

// One compressor per thread, reset per answer: setting one up allocates and clears some
// 256 KiB, which cost more than compressing a nearby answer.
struct Deflater {
    z_stream text{};
    bool ready = false;
    Deflater()
    {
        // 16 + MAX_WBITS asks zlib for a gzip wrapper rather than a zlib one. When set-up fails,
        // ready stays false and every answer on this thread goes uncompressed.
        ready = deflateInit2(&text, Z_DEFAULT_COMPRESSION, Z_DEFLATED, 16 + MAX_WBITS, 8, Z_DEFAULT_STRATEGY) == Z_OK;
    }
    ~Deflater() { deflateEnd(&text); }
};

std::string gzipped(const std::string& data)
{
    // The large answers of this service are Base64 ciphertext (sealed lists), where no
    // repeated string is ever found: only the entropy coding gains.
    constexpr std::size_t kLarge = 4096;
    if (data.size() >= kLarge) {
        // An empty result from entropyGzip falls through to plain deflate.
        if (auto packed = entropyGzip(data); !packed.empty())
            return packed;
    }
    thread_local Deflater deflater;
    if (!deflater.ready)
        return {};
    z_stream& z = deflater.text;
    if (deflateReset(&z) != Z_OK)
        return {};
    // deflateBound is the most the compressed data can take, so one Z_FINISH call is meant to
    // finish; anything short of Z_STREAM_END yields an empty string.
    std::string out(deflateBound(&z, static_cast<uLong>(data.size())) + 32, '\0');
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    z.avail_in = static_cast<uInt>(data.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = static_cast<uInt>(out.size());
    int result = deflate(&z, Z_FINISH);
    out.resize(z.total_out);
    return result == Z_STREAM_END ? out : std::string();
}

} // namespace

bool equalsIgnoringCase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        // The cast to unsigned char keeps bytes above 0x7f from reaching tolower as negative
        // values.
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    }
    return true;
}

std::string HttpRequest::header(std::string_view name) const
{
    for (const auto& [key, value] : headers) {
        if (equalsIgnoringCase(key, name))
            return value;
    }
    return {};
}

bool HttpRequest::hasHeader(std::string_view name) const
{
    for (const auto& entry : headers) {
        if (equalsIgnoringCase(entry.first, name))
            return true;
    }
    return false;
}

bool HttpRequest::wantsKeepAlive() const
{
    std::string connection = header("Connection");
    if (containsToken(connection, "close"))
        return false;
    // "close" wins over everything. Otherwise HTTP/1.1 keeps the connection by default, and
    // HTTP/1.0 keeps it only with "keep-alive": "HTTP/1.0" plus "Connection: Keep-Alive" gives
    // true.
    return minorVersion >= 1 || containsToken(connection, "keep-alive");
}

bool HttpRequest::acceptsGzip() const { return containsToken(header("Accept-Encoding"), "gzip"); }

const char* HttpResponse::reason(int status)
{
    switch (status) {
    case 100:
        return "Continue";
    case 200:
        return "OK";
    case 204:
        return "No Content";
    case 400:
        return "Bad Request";
    case 403:
        return "Forbidden";
    case 404:
        return "Not Found";
    case 405:
        return "Method Not Allowed";
    case 408:
        return "Request Timeout";
    case 411:
        return "Length Required";
    case 413:
        return "Payload Too Large";
    case 414:
        return "URI Too Long";
    case 431:
        return "Request Header Fields Too Large";
    case 500:
        return "Internal Server Error";
    case 501:
        return "Not Implemented";
    case 503:
        return "Service Unavailable";
    case 505:
        return "HTTP Version Not Supported";
    default:
        return "Unknown";
    }
}

std::string HttpResponse::serialize(bool headRequest, bool keepAlive, bool gzip) const
{
    std::string packed;
    const std::string* content = &body;
    // content points at body unless compression succeeded; the pointer test below tells which one
    // is sent.
    if (gzip && !body.empty() && compressible(contentType)) {
        packed = gzipped(body);
        if (!packed.empty())
            content = &packed;
    }
    std::string out;
    // The 160 spare bytes cover the status line and fixed headers.
    out.reserve(content->size() + contentType.size() + 160);
    out += "HTTP/1.1 " + std::to_string(status) + " " + reason(status) + "\r\n";
    out += keepAlive ? "Connection: keep-alive\r\n" : "Connection: close\r\n";
    if (content == &packed)
        out += "Content-Encoding: gzip\r\n";
    if (status != 204) // which has no body, and so no length (RFC 9110)
        out += "Content-Length: " + std::to_string(content->size()) + "\r\n";
    if (!contentType.empty())
        out += "Content-Type: " + contentType + "\r\n";
    // Added whenever the type could be compressed, even when this answer was not, so that
    // compressed and plain copies are kept apart downstream.
    if (compressible(contentType))
        out += "Vary: Accept-Encoding\r\n";
    out += "\r\n";
    // A HEAD answer still carries the Content-Length of the body it would have sent, compressed
    // size included.
    if (!headRequest)
        out += *content;
    return out;
}

} // namespace server
