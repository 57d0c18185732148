// The web host's connectivity check path: 204 with no body and no length, so that a
// client on a network that reaches the service tells it from a captive portal's answer.
#include "tests/server/LoopbackSocket.h"
#include "tests/support/ServiceFixture.h"

#include <gtest/gtest.h>

using testing_support::exchange;

TEST(ConnectivityCheck, TheCheckPathAnswers204WithNothingElseAndTheConnectionGoesOn)
{
    testing_support::ServiceFixture service;
    // Kept alive: the next answer on the line must start right after the 204's head.
    std::string answer = exchange(service.port(),
                                  "GET /app/generate_204 HTTP/1.1\r\nHost: x\r\n\r\n"
                                  "GET /app/generate_204 HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n");
    EXPECT_EQ(answer,
              "HTTP/1.1 204 No Content\r\nConnection: keep-alive\r\n\r\n"
              "HTTP/1.1 204 No Content\r\nConnection: close\r\n\r\n");
    // Only GET and HEAD: anything else is no check.
    std::string post = exchange(service.port(),
                                "POST /app/generate_204 HTTP/1.1\r\nHost: x\r\nContent-Length: 0\r\n"
                                "Connection: close\r\n\r\n");
    EXPECT_EQ(post.substr(0, 12), "HTTP/1.1 404") << post;
}
