// The service's HTTP request reader: no crash, no undefined behaviour, nothing kept past
// its limits, and the same outcome whether the bytes arrive at once or in pieces.
#include "server/HttpRequestParser.h"

#include <cstdlib>
#include <string_view>

using server::HttpRequestParser;

namespace {

// What each run ends in, compared between the whole and the piecewise run.
struct Outcome {
    HttpRequestParser::State state;
    int status;
    std::string body;
    std::size_t requests;
};

Outcome run(std::string_view bytes, std::size_t piece)
{
    server::HttpLimits limits;
    limits.maxHeadBytes = 512;
    limits.maxHeaders = 8;
    limits.maxBody = 256;
    HttpRequestParser parser(limits);
    Outcome outcome{HttpRequestParser::State::Incomplete, 0, {}, 0};
    // substr clamps the last piece, so a 10-byte input with pieces of 4 is fed as 4, 4 and 2
    // bytes.
    for (std::size_t at = 0; at < bytes.size(); at += piece) {
        auto state = parser.feed(bytes.substr(at, piece));
        // While waiting for more input, the parser may hold no more than one head plus one body at
        // their limits: 512 + 256 = 768 bytes.
        if (state == HttpRequestParser::State::Incomplete && parser.held() > limits.maxHeadBytes + limits.maxBody)
            std::abort();
        // Pipelined requests are taken one after another, as the server does.
        while (state == HttpRequestParser::State::Complete) {
            const auto& request = parser.request();
            if (request.body.size() > limits.maxBody || request.headers.size() > limits.maxHeaders)
                std::abort();
            outcome.body += request.body;
            ++outcome.requests;
            state = parser.next();
        }
        if (state == HttpRequestParser::State::Failed) {
            int status = parser.failureStatus();
            // A failure must carry one of these statuses, and the run stops at the first failure.
            if (status != 400 && status != 413 && status != 431 && status != 501 && status != 505)
                std::abort();
            outcome.state = state;
            outcome.status = status;
            return outcome;
        }
    }
    // The state after the last piece, such as Incomplete when a request was cut short.
    outcome.state = parser.state();
    return outcome;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    const std::string_view bytes(reinterpret_cast<const char*>(data) + 1, size - 1);
    // A piece one byte longer than the input feeds it in a single call.
    auto whole = run(bytes, bytes.size() + 1);
    // Pieces of 1 to 16 bytes; a first byte of 35 gives 35 % 16 + 1 = 4.
    auto pieces = run(bytes, static_cast<std::size_t>(data[0] % 16) + 1);
    if (whole.state != pieces.state || whole.status != pieces.status || whole.body != pieces.body ||
        whole.requests != pieces.requests)
        std::abort();
    return 0;
}
