// The web host's connectivity check path: 204 with no body and no length, so that a
// client on a network that reaches the service tells it from a captive portal's answer.
#include "tests/support/ServiceFixture.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// Sends `bytes` on one connection and reads until the service closes it.
std::string exchange(int port, const std::string& bytes)
{
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd);
        return {};
    }
    timeval timeout{20, 0};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    std::string answer;
    char buffer[4096];
    for (ssize_t n; (n = ::recv(fd, buffer, sizeof buffer, 0)) > 0;)
        answer.append(buffer, static_cast<std::size_t>(n));
    ::close(fd);
    return answer;
}

} // namespace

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
