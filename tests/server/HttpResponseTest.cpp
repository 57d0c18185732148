// Answers on the wire: gzip for clients that accept it, whatever the body's size and kind,
// with the compressor reused from one answer to the next.
#include "server/HttpMessage.h"
#include "tests/support/Gunzip.h"

#include <gtest/gtest.h>

#include <random>

using server::HttpResponse;

// The bodies range from a short JSON answer to 20000 random base64 characters that barely
// compress, repeated markup with non-ASCII text, a CRLF text, and a 5000-character prefix. Two
// rounds over the same bodies check that each gzip stream decodes alone.
TEST(HttpResponse, GzipsSmallAndLargeBodiesAndEachAnswerStandsAlone)
{
    // The fixed seed 3 makes the random text the same on every run.
    std::mt19937 random(3);
    std::string sealed = "{\"data\":{\"list\":\"";
    const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    for (int i = 0; i < 20000; ++i)
        sealed += alphabet[random() % 64];
    sealed += "\"},\"errno\":0}";
    std::string page;
    for (int i = 0; i < 300; ++i)
        page += "<p>免费WiFi " + std::to_string(i) + "</p>\n";
    const std::string bodies[] = {"{\"errno\":1002}", sealed, page, "major=2\r\nminor=1\r\n", sealed.substr(0, 5000)};
    for (int round = 0; round < 2; ++round) {
        for (const auto& body : bodies) {
            HttpResponse response{200, "application/json", body};
            // With the last argument true the body is gzipped; with false, as at the end of this
            // test, it is sent as given.
            std::string wire = response.serialize(false, true, true);
            auto split = wire.find("\r\n\r\n");
            ASSERT_NE(split, std::string::npos);
            // The head keeps the last header's CRLF, so every header searched for can end in
            // "\r\n".
            std::string head = wire.substr(0, split + 2);
            std::string content = wire.substr(split + 4);
            EXPECT_NE(head.find("Content-Encoding: gzip\r\n"), std::string::npos) << head;
            // Content-Length must count the compressed bytes that follow the head.
            EXPECT_NE(head.find("Content-Length: " + std::to_string(content.size()) + "\r\n"), std::string::npos);
            EXPECT_EQ(testing_support::gunzip(content), body) << body.size();
        }
    }
    HttpResponse plain{200, "application/json", sealed};
    EXPECT_TRUE(plain.serialize(false, true, false).ends_with("\r\n\r\n" + sealed));
}
