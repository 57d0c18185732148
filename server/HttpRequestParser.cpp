/*
 * Parses requests incrementally from one growing buffer through a phase machine. feed appends
 * bytes; advance walks Head, then Body or the chunk phases (size line, data, line end, trailers),
 * then Done, each taking bytes from m_pos. advanceAndCompact then erases what was taken, so the
 * buffer holds only unread bytes. parseHead checks the request line and headers and chooses the
 * framing; fail frees both buffers and records the status to answer. The caller feeds until
 * Complete or Failed, then calls next(), which keeps any bytes already buffered as the start of
 * the following request.
 */
#include "server/HttpRequestParser.h"

#include "platform/foundation/HexDigit.h"

#include <algorithm>
#include <cctype>
#include <cstring>

namespace server {

namespace {

// Caps a chunk-size line; sixteen times this (16 KiB) is also the capacity above which next()
// frees an empty buffer.
constexpr std::size_t kMaxChunkLine = 1024;

// Subtraction that stops at zero: minus(3, 5) is 0.
std::size_t minus(std::size_t a, std::size_t b) { return a > b ? a - b : 0; }

bool isTokenChar(unsigned char c) { return std::isalnum(c) || std::strchr("!#$%&'*+-.^_`|~", c) != nullptr; }

bool isToken(std::string_view text)
{
    // NUL is rejected here because strchr also finds the string's terminator, so isTokenChar(0)
    // alone would accept it.
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c != 0 && isTokenChar(c); });
}

std::string_view trimmed(std::string_view text)
{
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t'))
        text.remove_suffix(1);
    return text;
}

std::string_view withoutCR(std::string_view line)
{
    if (!line.empty() && line.back() == '\r')
        line.remove_suffix(1);
    return line;
}

bool digitsOnly(std::string_view text)
{
    // Empty text is refused, so an empty Content-Length value gives 400; signs and spaces are
    // refused too.
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

} // namespace

HttpRequestParser::HttpRequestParser(HttpLimits limits)
    : m_limits(limits)
{
}

HttpRequestParser::State HttpRequestParser::feed(std::string_view bytes)
{
    if (bytes.empty())
        return m_state;
    // Marked started before the Failed check, so any byte counts as the request having begun.
    m_started = true;
    if (m_state == State::Failed)
        return m_state;
    m_buffer.append(bytes);
    // After Complete the bytes are only kept, unparsed, until next().
    if (m_state != State::Incomplete)
        return m_state;
    return advanceAndCompact();
}

std::size_t HttpRequestParser::room() const
{
    if (m_state != State::Incomplete)
        return 0;
    // Head cap plus body cap, less what is held, but never under one while incomplete: with the
    // defaults, 1064960 bytes held still leaves room 1, so a request stuck at the limit takes one
    // more byte and fails instead of waiting.
    return std::max<std::size_t>(minus(m_limits.maxHeadBytes + m_limits.maxBody, held()), 1);
}

HttpRequestParser::State HttpRequestParser::advanceAndCompact()
{
    State state = advance();
    // What was read is dropped at once: blank lines, chunk lines and trailers would
    // otherwise pile up for as long as a client keeps sending them.
    if (m_pos > 0) {
        m_buffer.erase(0, m_pos);
        // In the body phases m_pos moves past m_scan; minus then keeps m_scan at zero.
        m_scan = minus(m_scan, m_pos);
        m_pos = 0;
    }
    return state;
}

bool HttpRequestParser::takeContinueRequest()
{
    // True at most once, and only while the body is still awaited; a body that arrived with the
    // head needs no 100 Continue.
    bool asked = m_continue && m_phase != Phase::Done && m_state == State::Incomplete;
    m_continue = false;
    return asked;
}

HttpRequestParser::State HttpRequestParser::next()
{
    m_buffer.erase(0, m_pos);
    // Capacity is dropped only when nothing is left over, so pipelined bytes are never lost.
    if (m_buffer.empty() && m_buffer.capacity() > kMaxChunkLine * 16)
        std::string().swap(m_buffer); // an idle kept-alive connection keeps no large buffer
    m_pos = m_scan = m_lines = m_headBytes = m_remaining = 0;
    m_phase = Phase::Head;
    m_state = State::Incomplete;
    m_failure = 0;
    m_continue = false;
    // Leftover bytes are parsed at once, so a pipelined request may already be Complete when this
    // returns.
    m_started = !m_buffer.empty();
    m_request = HttpRequest{};
    return m_started ? advanceAndCompact() : m_state;
}

HttpRequestParser::State HttpRequestParser::fail(int status)
{
    m_failure = status;
    m_state = State::Failed;
    // Swapping with empty strings frees the memory, not just the contents; the state stays Failed
    // until next().
    std::string().swap(m_buffer);
    std::string().swap(m_request.body);
    m_pos = m_scan = 0;
    return m_state;
}

bool HttpRequestParser::takeLine(std::string_view& line, std::size_t limit, bool& tooLong)
{
    // Only limit + 2 bytes are searched: the line plus CR and LF.
    std::size_t end = std::min(m_buffer.size(), m_pos + limit + 2);
    const char* start = m_buffer.data() + m_pos;
    const void* newline = std::memchr(start, '\n', end - m_pos);
    if (newline == nullptr) {
        // Without a newline, limit bytes plus a CR can still be followed by LF; one byte more is
        // too long. With limit 0, "\r" waits but "x\r" fails.
        tooLong = m_buffer.size() - m_pos > limit + 1;
        return false;
    }
    std::size_t length = static_cast<const char*>(newline) - start;
    line = withoutCR(std::string_view(start, length));
    tooLong = line.size() > limit;
    // m_pos moves even past a line that is too long; the callers then fail.
    m_pos += length + 1;
    return !tooLong;
}

HttpRequestParser::State HttpRequestParser::advance()
{
    // Phases run in turn until one needs more bytes, fails, or reaches Done.
    for (;;) {
        switch (m_phase) {
        case Phase::Head: {
            // The head ends at the first empty line; blank lines before the request line
            // are skipped. The cap holds while it is still arriving.
            for (;;) {
                // The search resumes at m_scan, so bytes already searched are not searched again
                // on each feed.
                const void* found = std::memchr(m_buffer.data() + m_scan, '\n', m_buffer.size() - m_scan);
                if (found == nullptr)
                    break;
                std::size_t newline = static_cast<const char*>(found) - m_buffer.data();
                std::size_t lineStart = m_scan;
                m_scan = newline + 1;
                // Counted from m_pos, after any skipped blank lines, and including the line ends.
                if (m_scan - m_pos > m_limits.maxHeadBytes)
                    return fail(431);
                if (!withoutCR(std::string_view(m_buffer).substr(lineStart, newline - lineStart)).empty()) {
                    // The + 1 lets the request line through besides maxHeaders header lines.
                    if (++m_lines > m_limits.maxHeaders + 1)
                        return fail(431);
                    continue;
                }
                // An empty line before any request line is skipped by moving m_pos past it.
                if (m_lines == 0) {
                    m_pos = m_scan;
                    continue;
                }
                // The head is passed without its closing empty line; parseHead sets a new phase
                // whenever it returns 0.
                int status = parseHead(std::string_view(m_buffer).substr(m_pos, lineStart - m_pos));
                m_pos = m_scan;
                if (status != 0)
                    return fail(status);
                break;
            }
            if (m_phase == Phase::Head) {
                // Bytes with no newline count too, so a head that never ends a line fails once it
                // passes the cap.
                if (m_buffer.size() - m_pos > m_limits.maxHeadBytes)
                    return fail(431);
                return m_state;
            }
            break;
        }
        case Phase::Body:
        case Phase::ChunkData: {
            // Whatever has arrived, up to what remains, goes into the body; the rest waits for the
            // next feed.
            std::size_t n = std::min(m_remaining, m_buffer.size() - m_pos);
            m_request.body.append(m_buffer, m_pos, n);
            m_pos += n;
            m_remaining -= n;
            if (m_remaining > 0)
                return m_state;
            m_phase = m_phase == Phase::Body ? Phase::Done : Phase::ChunkDataEnd;
            break;
        }
        case Phase::ChunkSize: {
            std::string_view line;
            bool tooLong = false;
            // Short of the head's cap, so that a chunk line and the body stay within both.
            if (!takeLine(line, std::min(kMaxChunkLine, minus(m_limits.maxHeadBytes, 2)), tooLong))
                return tooLong ? fail(400) : m_state;
            std::size_t size = 0;
            std::size_t digits = 0;
            // Leading zeros count as digits, so a 16th hex digit of any kind fails: "1a" gives 26,
            // sixteen zeros fail.
            for (; digits < line.size() && platform::hexDigitValue(line[digits]) >= 0; ++digits) {
                if (digits == 15)
                    return fail(400);
                size = size * 16 + static_cast<std::size_t>(platform::hexDigitValue(line[digits]));
            }
            std::string_view rest = trimmed(line.substr(digits));
            // After the digits only spaces, tabs or an extension starting with ';' may follow:
            // "1a;x=y" passes, "1a x" fails.
            if (digits == 0 || (!rest.empty() && rest.front() != ';'))
                return fail(400);
            // The chunk must fit in what the body limit has left; the min keeps the subtraction
            // from going below zero.
            if (size > m_limits.maxBody - std::min(m_limits.maxBody, m_request.body.size()))
                return fail(413);
            m_remaining = size;
            // A zero-size chunk ends the data; trailers, then an empty line, follow.
            m_phase = size == 0 ? Phase::Trailers : Phase::ChunkData;
            break;
        }
        case Phase::ChunkDataEnd: {
            std::string_view line;
            bool tooLong = false;
            // Limit 0: only "\r\n" or "\n" may follow chunk data.
            if (!takeLine(line, 0, tooLong))
                return tooLong ? fail(400) : m_state;
            m_phase = Phase::ChunkSize;
            break;
        }
        case Phase::Trailers: {
            std::string_view line;
            bool tooLong = false;
            // Trailers share the head's cap: a line may take what the head left of it.
            bool complete = takeLine(line, minus(m_limits.maxHeadBytes, m_headBytes + 2), tooLong);
            if (tooLong)
                return fail(431);
            if (!complete)
                return m_state;
            m_headBytes += line.size() + 2;
            // m_lines goes on from the head, so headers and trailers share the header count too.
            if (m_headBytes > m_limits.maxHeadBytes || ++m_lines > m_limits.maxHeaders + 1)
                return fail(431);
            // Trailers are counted but not stored; the empty line ends the request.
            if (line.empty())
                m_phase = Phase::Done;
            break;
        }
        case Phase::Done:
            m_state = State::Complete;
            return m_state;
        }
    }
}

int HttpRequestParser::parseHead(std::string_view head)
{
    // Returns 0, or the status to fail with.
    m_headBytes = head.size();
    auto nextLine = [&head]() {
        std::size_t end = head.find('\n');
        std::string_view line = head.substr(0, end);
        head = end == std::string_view::npos ? std::string_view() : head.substr(end + 1);
        return withoutCR(line);
    };

    std::string_view requestLine = nextLine();
    std::size_t first = requestLine.find(' ');
    // The line is split at its first two spaces only: "GET / HTTP/1.1" gives GET, "/" and
    // "HTTP/1.1"; any extra space ends up in the version, which then has the wrong length.
    std::size_t second = first == std::string_view::npos ? first : requestLine.find(' ', first + 1);
    if (second == std::string_view::npos)
        return 400;
    std::string_view method = requestLine.substr(0, first);
    std::string_view target = requestLine.substr(first + 1, second - first - 1);
    std::string_view version = requestLine.substr(second + 1);
    // A target with spaces, control bytes or DEL is refused.
    if (!isToken(method) || target.empty() || std::any_of(target.begin(), target.end(), [](char c) {
            return static_cast<unsigned char>(c) <= 0x20 || c == 0x7f;
        }))
        return 400;
    if (version.size() != 8 || !version.starts_with("HTTP/") || version[6] != '.' ||
        !std::isdigit(static_cast<unsigned char>(version[5])) || !std::isdigit(static_cast<unsigned char>(version[7])))
        return 400;
    // Any well-formed version but 1.x gets 505; every minor version of 1 is taken.
    if (version[5] != '1')
        return 505;
    m_request.method = std::string(method);
    m_request.target = std::string(target);
    m_request.path = std::string(target.substr(0, target.find('?')));
    m_request.minorVersion = version[7] - '0';

    while (!head.empty()) {
        std::string_view line = nextLine();
        if (line.empty())
            continue;
        if (line.front() == ' ' || line.front() == '\t')
            return 400; // folded lines are obsolete and a smuggling vector
        std::size_t colon = line.find(':');
        // A name must be a token, so a space before the colon gives 400.
        if (colon == std::string_view::npos || !isToken(line.substr(0, colon)))
            return 400;
        std::string_view value = trimmed(line.substr(colon + 1));
        if (std::any_of(value.begin(), value.end(), [](char c) {
                auto u = static_cast<unsigned char>(c);
                return (u < 0x20 && u != '\t') || u == 0x7f;
            }))
            return 400;
        // Order and duplicates are kept; header() returns the first match.
        m_request.headers.emplace_back(std::string(line.substr(0, colon)), std::string(value));
    }

    // Framing: one way only, or the request is refused (a message read two ways is how
    // requests get smuggled past a proxy).
    std::string length;
    bool hasLength = false;
    int encodings = 0;
    std::string encoding;
    for (const auto& [name, value] : m_request.headers) {
        if (equalsIgnoringCase(name, "Content-Length")) {
            // Repeated Content-Length headers must match as text: "10" and "010" give 400.
            if (!digitsOnly(value) || (hasLength && value != length))
                return 400;
            hasLength = true;
            length = value;
        } else if (equalsIgnoringCase(name, "Transfer-Encoding")) {
            ++encodings;
            encoding = value;
        }
    }
    if (encodings > 0) {
        if (hasLength)
            return 400;
        // "gzip, chunked" or two Transfer-Encoding headers give 501; only exactly "chunked", in
        // any case, is read.
        if (encodings > 1 || !equalsIgnoringCase(encoding, "chunked"))
            return 501;
        m_phase = Phase::ChunkSize;
    } else if (hasLength) {
        // Leading zeros are dropped; all zeros give a length of 0.
        std::size_t start = length.find_first_not_of('0');
        std::string_view digits =
            start == std::string::npos ? std::string_view() : std::string_view(length).substr(start);
        // More than 18 significant digits is 413 before stoull runs, and 18 digits always fit an
        // unsigned long long.
        if (digits.size() > 18)
            return 413;
        m_remaining = digits.empty() ? 0 : std::stoull(std::string(digits));
        if (m_remaining > m_limits.maxBody)
            return 413;
        m_phase = m_remaining == 0 ? Phase::Done : Phase::Body;
    } else {
        // No length and not chunked: the request has no body (RFC 9112, 6.3), so nothing
        // more is waited for.
        m_phase = Phase::Done;
    }
    // Only for HTTP/1.1 and later, only when a body is still to come, and only when the whole
    // value is "100-continue".
    m_continue = m_phase != Phase::Done && m_request.minorVersion >= 1 &&
        equalsIgnoringCase(m_request.header("Expect"), "100-continue");
    return 0;
}

} // namespace server
