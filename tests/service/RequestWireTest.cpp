// The service requests as they leave the machine: captured on a loopback socket, with
// the real curl transport.
#include "location/LDWifiLocationManager.h"
#include "platform/foundation/Http.h"
#include "platform/foundation/NSUserDefaults.h"
#include "service/LDFreeWiFiNetParse.h"
#include "tests/service/RawHttpServer.h"
#include "tests/support/TestEnvironment.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <future>

using platform::CurlTransport;
using platform::HttpRequest;
using platform::HttpResponse;
using service_test::httpAnswer;
using service_test::RawHttpServer;

namespace {

// With text empty, compresses `zeros` zero bytes by feeding the same 1 MiB zero buffer repeatedly,
// so a huge decoded size costs little memory. For example, 3 MiB takes three rounds, and only the
// last one uses Z_FINISH. With text given, the text is compressed in a single round.
std::string gzipped(std::size_t zeros, const std::string& text = "")
{
    z_stream z{};
    // Window bits of 15 + 16 select the gzip wrapper rather than the zlib one, to match the
    // Content-Encoding: gzip header.
    deflateInit2(&z, Z_DEFAULT_COMPRESSION, Z_DEFLATED, 15 + 16, 9, Z_DEFAULT_STRATEGY);
    std::string out;
    std::string in = text.empty() ? std::string(1 << 20, '\0') : text;
    std::size_t left = text.empty() ? zeros : text.size();
    char buffer[1 << 16];
    while (true) {
        std::size_t take = std::min(left, in.size());
        z.next_in = reinterpret_cast<Bytef*>(in.data());
        z.avail_in = static_cast<uInt>(take);
        left -= take;
        int flush = left == 0 ? Z_FINISH : Z_NO_FLUSH;
        int rc;
        do {
            z.next_out = reinterpret_cast<Bytef*>(buffer);
            z.avail_out = sizeof buffer;
            rc = deflate(&z, flush);
            out.append(buffer, sizeof buffer - z.avail_out);
        } while (z.avail_out == 0);
        // Only Z_STREAM_END after Z_FINISH ends the outer loop. Otherwise it repeats with nothing
        // more to take and keeps finishing.
        if (flush == Z_FINISH && rc == Z_STREAM_END)
            break;
    }
    deflateEnd(&z);
    return out;
}

class RequestWire : public ::testing::Test {
protected:
    RequestWire()
    {
        // The real curl transport replaces the environment's HTTP client, and a fixed location is
        // set so requests built from it have a position.
        t.env().http = transport;
        LDWifiLocationManager::sharedHelper()->setCurrentLocation(31.2304, 121.4737, 0);
    }
    testing_support::TestEnvironment t;
    std::shared_ptr<CurlTransport> transport = std::make_shared<CurlTransport>();
};

} // namespace

TEST_F(RequestWire, EachRequestKindCarriesExactlyItsHeaderLines)
{
    RawHttpServer server(httpAnswer("{}"));
    t.env().config.serviceURL = server.url();
    // Against the "{}" answer no key is produced, yet the request is still captured first.
    EXPECT_FALSE(LDFreeWiFiNetParse::generateSignKey()); // the sign-key request: no header lines of its own
    // A stored sign key under kSignKeyDefaultsKey comes before the two POST requests are
    // generated.
    t.env().defaults->setObject(std::string("key"), LDFreeWiFiNetParse::kSignKeyDefaultsKey);
    EXPECT_TRUE(transport->send(LDFreeWiFiNetParse::generateRequestByWifiKeys({})).ok());
    EXPECT_TRUE(transport->send(*LDFreeWiFiNetParse::generateNearByRequest()).ok());

    // The comparison is on an exact multiset, so a missing, extra or repeated header line fails
    // the test.
    const std::multiset<std::string> post = {
        "Accept-Encoding: gzip",
        "Connection: Keep-Alive",
        "Content-Type: multipart/form-data; boundary=---------------------------1qaz21787296",
        "Cookie: Q=;T=;",
        "User-Agent: freewifi-debug",
    };
    auto raw = server.requests();
    ASSERT_EQ(raw.size(), 3u);
    EXPECT_EQ(raw[0].rfind("GET /intf.php?", 0), 0u) << raw[0];
    EXPECT_EQ(RawHttpServer::headerLines(raw[0]), std::multiset<std::string>{}) << raw[0];
    for (int i : {1, 2}) {
        EXPECT_EQ(raw[i].rfind("POST /intf.php?", 0), 0u) << raw[i];
        EXPECT_EQ(RawHttpServer::headerLines(raw[i]), post) << raw[i];
    }
}

TEST_F(RequestWire, GzipAnswerIsDecodedWhereTheRequestAsksForIt)
{
    const std::string body = R"({"errno":0,"data":{"list":"abc"}})";
    // The test requires the transport to return the decoded JSON byte for byte.
    RawHttpServer server(httpAnswer(gzipped(0, body), "Content-Encoding: gzip\r\n"));
    t.env().config.serviceURL = server.url();
    auto answer = transport->send(*LDFreeWiFiNetParse::generateNearByRequest());
    ASSERT_TRUE(answer.ok()) << answer.error.value_or("");
    EXPECT_EQ(std::string(answer.body.begin(), answer.body.end()), body);
}

TEST_F(RequestWire, AnswersBeyondTheCapFailWithoutBeingKept)
{
    const std::size_t cap = t.env().config.maxAnswerBytes;
    struct Case {
        const char* what;
        std::string reply;
    };
    // The three cases exceed the cap in three ways: a declared length of 4×cap, no length with the
    // connection closing after 2×cap, and a gzip body decoding to 32×cap. Each must produce a
    // "larger than" error and an empty body.
    const Case cases[] = {
        {"a long run of brackets", httpAnswer(std::string(4 * cap, '['))},
        {"no length given", "HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n" + std::string(2 * cap, '[')},
        {"a small gzip answer that decodes far past the cap",
         httpAnswer(gzipped(32 * cap), "Content-Encoding: gzip\r\n")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        RawHttpServer server(c.reply);
        t.env().config.serviceURL = server.url();
        auto answer = transport->send(*LDFreeWiFiNetParse::generateNearByRequest());
        ASSERT_TRUE(answer.error);
        EXPECT_NE(answer.error->find("larger than"), std::string::npos) << *answer.error;
        EXPECT_TRUE(answer.body.empty());
    }
    // An answer of exactly cap bytes must come through whole, so the limit is inclusive.
    RawHttpServer server(httpAnswer(std::string(cap, '[')));
    t.env().config.serviceURL = server.url();
    EXPECT_EQ(transport->send(*LDFreeWiFiNetParse::generateNearByRequest()).body.size(), cap) << "the cap itself fits";
}

TEST_F(RequestWire, AbandonEndsAnExchangeInFlightAtOnceAndRefusesNewOnes)
{
    // The server never answers. With a 120 s timeout, only abandon can end the exchange within the
    // 10 s wait.
    RawHttpServer silent(std::nullopt);
    HttpRequest request;
    request.url = silent.url();
    request.timeoutSeconds = 120;
    auto pending = std::async(std::launch::async, [&] { return transport->send(request); });
    // Waiting until the server holds the request ensures abandon hits an exchange that is in
    // flight.
    ASSERT_TRUE(silent.waitForRequests(1));
    transport->abandon();
    ASSERT_EQ(pending.wait_for(std::chrono::seconds(10)), std::future_status::ready) << "still waiting for the answer";
    auto answer = pending.get();
    EXPECT_EQ(answer.error, "abandoned");
    // After abandon, a new send fails at once with the same error, and the server's count staying
    // at 1 shows nothing went out.
    EXPECT_EQ(transport->send(request).error, "abandoned");
    EXPECT_EQ(silent.requests().size(), 1u) << "nothing sent once abandoned";
}
