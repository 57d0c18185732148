#pragma once
// Reads HTTP/1.1 requests from the bytes of one connection as they arrive, within hard
// limits: the request line and headers together, the number of header lines, and the
// body (by Content-Length or chunked). Whatever breaks a limit or the grammar ends the
// request with the status to answer. What it holds (bytes not yet read plus the body)
// stays within the head and body limits together, whatever is sent: consumed bytes are
// dropped as it goes. Bytes after a complete request stay buffered for the next one.
#include "server/HttpMessage.h"

#include <cstddef>
#include <string>
#include <string_view>

namespace server {

struct HttpLimits {
    std::size_t maxHeadBytes = 16 * 1024; // request line and headers
    std::size_t maxHeaders = 64;
    std::size_t maxBody = 1024 * 1024;
};

class HttpRequestParser {
public:
    enum class State { Incomplete, Complete, Failed };

    explicit HttpRequestParser(HttpLimits limits);

    // Appends bytes and reads as far as they go.
    State feed(std::string_view bytes);
    State state() const { return m_state; }
    // Some byte of the current request has arrived.
    bool started() const { return m_started; }
    bool headComplete() const { return m_phase != Phase::Head; }
    // The head asked for "100-continue" and the body has yet to come; cleared by the call.
    bool takeContinueRequest();
    // The status to answer when Failed (400, 413, 431, 501 or 505).
    int failureStatus() const { return m_failure; }
    HttpRequest& request() { return m_request; }
    // Starts the next request with the bytes already buffered.
    State next();
    // The bytes held: those not yet read plus the body so far.
    std::size_t held() const { return m_buffer.size() + m_request.body.size(); }
    // How many bytes the next feed may bring without passing the limits (at least one
    // while a request is incomplete, so that a stuck one fails; none otherwise).
    std::size_t room() const;

private:
    enum class Phase { Head, Body, ChunkSize, ChunkData, ChunkDataEnd, Trailers, Done };

    State advance();
    State advanceAndCompact();
    State fail(int status);
    int parseHead(std::string_view head);
    // The next line from m_pos, without its line end; false while incomplete.
    bool takeLine(std::string_view& line, std::size_t limit, bool& tooLong);

    HttpLimits m_limits;
    std::string m_buffer;
    std::size_t m_pos = 0; // first unread byte
    std::size_t m_scan = 0; // where the search for the end of the head resumes
    std::size_t m_lines = 0;
    std::size_t m_headBytes = 0; // trailers count against the head's cap too
    std::size_t m_remaining = 0; // of the body or the current chunk
    Phase m_phase = Phase::Head;
    State m_state = State::Incomplete;
    int m_failure = 0;
    bool m_started = false;
    bool m_continue = false;
    HttpRequest m_request;
};

} // namespace server
