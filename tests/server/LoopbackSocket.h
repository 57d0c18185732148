#pragma once
// Plain TCP to a server on 127.0.0.1, for tests that send exact bytes (broken, partial,
// slow or pipelined requests) and look at the exact answer.
#include <string>

namespace testing_support {

// A connected socket whose reads give up after `seconds`; -1 when the connection fails.
int connectLoopback(int port, int seconds = 20);
// False when the connection would not take all of `bytes`.
bool sendAll(int fd, const std::string& bytes);
// Everything until the peer closes or the read fails; `closed` (when given) tells
// whether the peer closed or reset the connection rather than the read timing out.
std::string readUntilClosed(int fd, bool* closed = nullptr);
// Sends `bytes` on a connection of its own and reads until the server closes it; empty
// when it cannot connect.
std::string exchange(int port, const std::string& bytes, int seconds = 20);

} // namespace testing_support
