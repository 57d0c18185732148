/*
 * Implements the loopback test helpers: a connect that sets a receive timeout, a send that loops
 * until every byte is taken, a read until the peer closes, and exchange(), which chains all three
 * on a socket of its own and closes it.
 */
#include "tests/server/LoopbackSocket.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

namespace testing_support {

int connectLoopback(int port, int seconds)
{
    // SOCK_CLOEXEC keeps the socket out of programs the test starts with exec.
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -1;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd);
        return -1;
    }
    // With a receive timeout, a silent server makes recv fail instead of blocking the test
    // forever.
    timeval timeout{seconds, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    return fd;
}

bool sendAll(int fd, const std::string& bytes)
{
    std::size_t sent = 0;
    while (sent < bytes.size()) {
        // MSG_NOSIGNAL makes sending to a closed peer return an error instead of raising SIGPIPE.
        ssize_t n = ::send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        // A send interrupted by a signal is retried.
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        sent += static_cast<std::size_t>(n);
    }
    return true;
}

std::string readUntilClosed(int fd, bool* closed)
{
    std::string answer;
    char buffer[4096];
    for (;;) {
        ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        if (n <= 0) {
            // Set true on an orderly close or a reset; false after a timeout.
            if (closed)
                *closed = n == 0 || errno == ECONNRESET;
            return answer;
        }
        answer.append(buffer, static_cast<std::size_t>(n));
    }
}

std::string exchange(int port, const std::string& bytes, int seconds)
{
    int fd = connectLoopback(port, seconds);
    if (fd < 0)
        return {};
    sendAll(fd, bytes);
    std::string answer = readUntilClosed(fd);
    ::close(fd);
    return answer;
}

} // namespace testing_support
