// Answers on the wire: gzip for clients that accept it, whatever the body's size and kind,
// with the compressor reused from one answer to the next.
#include "server/HttpMessage.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <random>

using server::HttpResponse;

namespace {

std::string inflated(const std::string& gz)
{
    z_stream z{};
    if (inflateInit2(&z, 16 + MAX_WBITS) != Z_OK)
        return "(no inflater)";
    std::string out(1 << 20, '\0');
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(gz.data()));
    z.avail_in = static_cast<uInt>(gz.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = static_cast<uInt>(out.size());
    int result = inflate(&z, Z_FINISH);
    out.resize(z.total_out);
    inflateEnd(&z);
    return result == Z_STREAM_END ? out : "(broken stream)";
}

} // namespace

TEST(HttpResponse, GzipsSmallAndLargeBodiesAndEachAnswerStandsAlone)
{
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
            std::string wire = response.serialize(false, true, true);
            auto split = wire.find("\r\n\r\n");
            ASSERT_NE(split, std::string::npos);
            std::string head = wire.substr(0, split + 2);
            std::string content = wire.substr(split + 4);
            EXPECT_NE(head.find("Content-Encoding: gzip\r\n"), std::string::npos) << head;
            EXPECT_NE(head.find("Content-Length: " + std::to_string(content.size()) + "\r\n"), std::string::npos);
            EXPECT_EQ(inflated(content), body) << body.size();
        }
    }
    HttpResponse plain{200, "application/json", sealed};
    EXPECT_TRUE(plain.serialize(false, true, false).ends_with("\r\n\r\n" + sealed));
}
