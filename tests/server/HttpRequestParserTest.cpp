#include "server/HttpRequestParser.h"

#include <gtest/gtest.h>

using server::HttpLimits;
using server::HttpRequestParser;
using State = HttpRequestParser::State;

namespace {

HttpLimits smallLimits()
{
    HttpLimits limits;
    limits.maxHeadBytes = 256;
    limits.maxHeaders = 4;
    limits.maxBody = 16;
    return limits;
}

struct Outcome {
    State state;
    int status;
    std::string body;
};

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
    return {state, parser.failureStatus(), state == State::Complete ? parser.request().body : std::string()};
}

} // namespace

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
        for (bool byteByByte : {false, true}) {
            auto outcome = parse(c.bytes, byteByByte);
            SCOPED_TRACE(std::string(c.what) + (byteByByte ? " (byte by byte)" : " (at once)"));
            EXPECT_EQ(outcome.state, c.state);
            EXPECT_EQ(outcome.status, c.status);
            EXPECT_EQ(outcome.body, c.body);
        }
    }
}

TEST(HttpRequestParser, KeepsPipelinedRequestsApartAndAsksForContinueOnce)
{
    HttpRequestParser parser(smallLimits());
    ASSERT_EQ(parser.feed("GET /one HTTP/1.1\r\n\r\nPOST /two?q HTTP/1.1\r\nContent-Length: 2\r\n\r\nok"),
              State::Complete);
    EXPECT_EQ(parser.request().target, "/one");
    ASSERT_EQ(parser.next(), State::Complete);
    EXPECT_EQ(parser.request().method, "POST");
    EXPECT_EQ(parser.request().path, "/two");
    EXPECT_EQ(parser.request().body, "ok");
    EXPECT_EQ(parser.next(), State::Incomplete);
    EXPECT_FALSE(parser.started());

    ASSERT_EQ(parser.feed("POST / HTTP/1.1\r\nexpect: 100-Continue\r\nContent-Length: 1\r\n\r\n"), State::Incomplete);
    EXPECT_TRUE(parser.takeContinueRequest());
    EXPECT_FALSE(parser.takeContinueRequest());
    EXPECT_EQ(parser.feed("x"), State::Complete);
}
