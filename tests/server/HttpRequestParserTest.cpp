/*
 * Tests the incremental HTTP request reader. Each byte string is fed whole or in pieces, and the
 * resulting state, failure status and body must be the same however the bytes were split. The
 * parser uses small limits (a 256-byte head, 4 headers, a 16-byte body), so every limit can be
 * crossed with short inputs. Pipelined requests are read one after another with next(), and the
 * 100-continue request is handed out once. The last test checks that held() never grows past the
 * head and body limits, and that room() tells the caller when to stop reading.
 */
#include "server/HttpRequestParser.h"

#include <gtest/gtest.h>

using server::HttpLimits;
using server::HttpRequestParser;
using State = HttpRequestParser::State;

namespace {

// These caps keep each limit reachable. An 8 + 300 + 2 = 310-byte header line overshoots the
// 256-byte head, and a Content-Length of 17 is one over the 16-byte body.
HttpLimits smallLimits()
{
    HttpLimits limits;
    limits.maxHeadBytes = 256;
    limits.maxHeaders = 4;
    limits.maxBody = 16;
    return limits;
}

// The result of one parse. The body is only filled in when the state is Complete.
struct Outcome {
    State state;
    int status;
    std::string body;
};

// Feeds either every byte in one call or one byte per call. The byte-by-byte path stops at the
// first state other than Incomplete, so bytes after a finished or failed request are never fed.
Outcome parse(const std::string& bytes, bool byteByByte)
{
    HttpRequestParser parser(smallLimits());
    State state = State::Incomplete;
    if (byteByByte) {
        for (char c : bytes) {
            state = parser.feed(std::string_view(&c, 1));
            if (state != State::Incomplete)
                break;
        }
    } else {
        state = parser.feed(bytes);
    }
    // failureStatus() is read in every state; the cases expect 0 for Complete and Incomplete
    // outcomes.
    return {state, parser.failureStatus(), state == State::Complete ? parser.request().body : std::string()};
}

} // namespace

// Statuses used in the cases: 400 for malformed syntax, 413 for a body past 16 bytes, 431 for a
// head over 256 bytes or over 4 headers, 501 for an unknown transfer coding, and 505 for an
// unsupported version.
TEST(HttpRequestParser, ReadsWhatItMustAndRefusesTheRestWithinItsLimits)
{
    const std::string longHeader = "X-Long: " + std::string(300, 'a') + "\r\n";
    struct Case {
        const char* what;
        std::string bytes;
        State state;
        int status;
        std::string body;
    };
    // In the chunk-limit case, chunk size "a" is 10 bytes and then "7" would bring the total to
    // 17, which exceeds 16, so 413 comes from the size line before any of that data arrives. The
    // 23-digit length must also end in 413, not a wrapped number.
    const std::vector<Case> cases = {
        {"plain GET", "GET /a?b=c HTTP/1.1\r\nHost: x\r\n\r\n", State::Complete, 0, ""},
        {"LF line ends, blank lines first", "\r\n\nGET / HTTP/1.0\nHost: x\n\n", State::Complete, 0, ""},
        {"POST without a length has no body", "POST /p HTTP/1.1\r\nHost: x\r\n\r\n", State::Complete, 0, ""},
        {"Content-Length body", "POST /p HTTP/1.1\r\nContent-Length: 5\r\n\r\nhello", State::Complete, 0, "hello"},
        {"body still arriving", "POST /p HTTP/1.1\r\nContent-Length: 5\r\n\r\nhel", State::Incomplete, 0, ""},
        {"chunked body with extension and trailer",
         "POST /p HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n4;x=y\r\nWiki\r\n5\r\npedia\r\n0\r\nT: 1\r\n\r\n",
         State::Complete, 0, "Wikipedia"},
        {"body over the limit, announced", "POST /p HTTP/1.1\r\nContent-Length: 17\r\n\r\n", State::Failed, 413, ""},
        {"huge length", "POST /p HTTP/1.1\r\nContent-Length: 99999999999999999999999\r\n\r\n", State::Failed, 413, ""},
        {"chunks over the limit", "POST /p HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\na\r\n0123456789\r\n7\r\n",
         State::Failed, 413, ""},
        {"chunk size not hex", "POST /p HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\nzz\r\n", State::Failed, 400, ""},
        {"chunk data not followed by its line end", "POST /p HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n1\r\nab\r\n",
         State::Failed, 400, ""},
        {"length and chunked together", "POST /p HTTP/1.1\r\nContent-Length: 3\r\nTransfer-Encoding: chunked\r\n\r\n",
         State::Failed, 400, ""},
        {"two different lengths", "POST /p HTTP/1.1\r\nContent-Length: 3\r\nContent-Length: 4\r\n\r\n", State::Failed,
         400, ""},
        {"signed length", "POST /p HTTP/1.1\r\nContent-Length: +3\r\n\r\n", State::Failed, 400, ""},
        {"other transfer coding", "POST /p HTTP/1.1\r\nTransfer-Encoding: gzip\r\n\r\n", State::Failed, 501, ""},
        {"folded header", "GET / HTTP/1.1\r\nA: 1\r\n 2\r\n\r\n", State::Failed, 400, ""},
        {"space before the colon", "GET / HTTP/1.1\r\nHost : x\r\n\r\n", State::Failed, 400, ""},
        {"control byte in a value", std::string("GET / HTTP/1.1\r\nA: 1\0012\r\n\r\n"), State::Failed, 400, ""},
        {"request line without version", "GET /\r\n\r\n", State::Failed, 400, ""},
        {"HTTP/2.0", "GET / HTTP/2.0\r\n\r\n", State::Failed, 505, ""},
        {"head over the size cap", "GET / HTTP/1.1\r\n" + longHeader + "\r\n", State::Failed, 431, ""},
        {"head over the size cap, unfinished", "GET / HTTP/1.1\r\n" + longHeader, State::Failed, 431, ""},
        {"too many headers", "GET / HTTP/1.1\r\nA: 1\r\nB: 2\r\nC: 3\r\nD: 4\r\nE: 5\r\n\r\n", State::Failed, 431, ""},
        {"as many headers as allowed", "GET / HTTP/1.1\r\nA: 1\r\nB: 2\r\nC: 3\r\nD: 4\r\n\r\n", State::Complete, 0,
         ""},
    };
    for (const auto& c : cases) {
        // Every case runs twice, once fed at once and once byte by byte, and both runs must meet
        // the same expectation.
        for (bool byteByByte : {false, true}) {
            auto outcome = parse(c.bytes, byteByByte);
            SCOPED_TRACE(std::string(c.what) + (byteByByte ? " (byte by byte)" : " (at once)"));
            EXPECT_EQ(outcome.state, c.state);
            EXPECT_EQ(outcome.status, c.status);
            EXPECT_EQ(outcome.body, c.body);
        }
    }
}

// The first feed holds two requests. feed() stops at the first one; next() completes the second
// from bytes already held, without another feed. A further next() with nothing held gives
// Incomplete, and started() shows that no new request has begun.
TEST(HttpRequestParser, KeepsPipelinedRequestsApartAndAsksForContinueOnce)
{
    HttpRequestParser parser(smallLimits());
    ASSERT_EQ(parser.feed("GET /one HTTP/1.1\r\n\r\nPOST /two?q HTTP/1.1\r\nContent-Length: 2\r\n\r\nok"),
              State::Complete);
    EXPECT_EQ(parser.request().target, "/one");
    ASSERT_EQ(parser.next(), State::Complete);
    EXPECT_EQ(parser.request().method, "POST");
    // path drops the "?q" query that the full target keeps.
    EXPECT_EQ(parser.request().path, "/two");
    EXPECT_EQ(parser.request().body, "ok");
    EXPECT_EQ(parser.next(), State::Incomplete);
    EXPECT_FALSE(parser.started());

    // Header name and value match regardless of case. The head is complete but its 1-byte body is
    // not, so the state is Incomplete.
    ASSERT_EQ(parser.feed("POST / HTTP/1.1\r\nexpect: 100-Continue\r\nContent-Length: 1\r\n\r\n"), State::Incomplete);
    // The first take reports the pending continue request and clears it, so a caller sends at most
    // one interim answer per request.
    EXPECT_TRUE(parser.takeContinueRequest());
    EXPECT_FALSE(parser.takeContinueRequest());
    EXPECT_EQ(parser.feed("x"), State::Complete);
}

// Whatever a client sends, the reader holds no more than a head and a body: bytes it has
// read (blank lines, chunk lines, chunk ends, trailers) are dropped as it goes, however
// the bytes are split.
TEST(HttpRequestParser, HoldsNoMoreThanTheHeadAndBodyLimitsWhateverArrives)
{
    const HttpLimits limits = smallLimits();
    // 256 + 16 = 272 bytes: the most the reader may hold at any moment.
    const std::size_t bound = limits.maxHeadBytes + limits.maxBody;
    const std::string chunked = "POST /p HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n";
    auto repeat = [](const std::string& text, std::size_t times) {
        std::string out;
        for (std::size_t i = 0; i < times; ++i)
            out += text;
        return out;
    };
    struct Case {
        const char* what;
        std::string bytes;
        State state;
        int status;
    };
    // The 4000-line floods are well past 272 bytes, so leading blank lines must be dropped as they
    // are read. Each one-byte chunk is a 244-byte size line plus "x\r\n". Sixteen chunks fill the
    // body exactly, while forty fail with 413 at the 17th byte. A 304-byte size line cannot fit in
    // the head's room, giving 400. Two 185-byte trailers, or two hundred 6-byte ones, overflow the
    // head, giving 431.
    const std::vector<Case> cases = {
        {"a CRLF flood before the request line, split across reads",
         "\n" + repeat("\r\n", 4000) + "GET / HTTP/1.1\r\n\r\n", State::Complete, 0},
        {"an LF flood before the request line", repeat("\n", 4000) + "GET / HTTP/1.1\r\n\r\n", State::Complete, 0},
        {"one-byte chunks with long extensions",
         chunked + repeat("1;" + std::string(240, 'e') + "\r\nx\r\n", 16) + "0\r\n\r\n", State::Complete, 0},
        {"one-byte chunks past the body limit", chunked + repeat("1;" + std::string(240, 'e') + "\r\nx\r\n", 40),
         State::Failed, 413},
        {"a chunk line longer than the head leaves room for", chunked + "1;" + std::string(300, 'e') + "\r\n",
         State::Failed, 400},
        {"a full body then long trailers",
         chunked + "10\r\n" + std::string(16, 'b') + "\r\n0\r\nT: " + std::string(180, 't') +
             "\r\nU: " + std::string(180, 'u') + "\r\n\r\n",
         State::Failed, 431},
        {"many short trailers", chunked + "0\r\n" + repeat("T: 1\r\n", 200) + "\r\n", State::Failed, 431},
        {"a body at its limit", "POST /p HTTP/1.1\r\nContent-Length: 16\r\n\r\n" + std::string(16, 'b'),
         State::Complete, 0},
    };
    for (const auto& c : cases) {
        // Pieces of 1, 2 and 4096 bytes. The 4096-byte size takes most cases in one feed, but the
        // floods of over 4096 bytes in two.
        for (std::size_t piece : {std::size_t(1), std::size_t(2), std::size_t(4096)}) {
            SCOPED_TRACE(std::string(c.what) + ", " + std::to_string(piece) + " bytes at a time");
            HttpRequestParser parser(limits);
            std::size_t at = 0;
            std::size_t most = 0;
            // Reading stops as soon as the parser leaves Incomplete; remaining bytes are not fed.
            while (at < c.bytes.size() && parser.state() == State::Incomplete) {
                // While a request is unfinished, room() must stay positive, or a caller that reads
                // only into that room would stall.
                ASSERT_GT(parser.room(), 0u); // the front end reads on
                parser.feed(std::string_view(c.bytes).substr(at, piece));
                at += piece;
                // held() is sampled after every feed, and the largest value seen must stay within
                // the bound.
                most = std::max(most, parser.held());
            }
            EXPECT_LE(most, bound);
            EXPECT_EQ(parser.state(), c.state);
            EXPECT_EQ(parser.failureStatus(), c.status);
            // Once the parser has completed or failed, zero room tells the caller to read no more.
            EXPECT_EQ(parser.room(), 0u);
        }
    }
}
