/*
 * A loopback listener on a port the kernel picks. One background thread accepts connections one at
 * a time. For each, it reads the head up to the blank line and then Content-Length body bytes, and
 * records the raw text. It wakes anyone in waitForRequests, then either sends the fixed reply and
 * closes, or leaves the socket open until destruction. A pipe written by the destructor wakes
 * every poll so the thread can exit. httpAnswer builds a minimal 200 reply to serve.
 */
#pragma once
// A bare HTTP listener on loopback for wire-level tests: it keeps the raw bytes of each
// request (head and body) and answers with fixed bytes, or never answers at all.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace service_test {

class RawHttpServer {
public:
    // `reply`: the bytes written back after each request; nothing keeps the line silent.
    explicit RawHttpServer(std::optional<std::string> reply)
        : m_reply(std::move(reply))
    {
        m_listen = ::socket(AF_INET, SOCK_STREAM, 0);
        // The zeroed address leaves port 0, so bind takes a free port, which getsockname then
        // reads back into m_port.
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof addr;
        // Any failure in the socket, listen or pipe setup aborts the test process.
        if (::bind(m_listen, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(m_listen, 16) != 0 ||
            ::getsockname(m_listen, reinterpret_cast<sockaddr*>(&addr), &len) != 0 || ::pipe(m_stop) != 0)
            std::abort();
        m_port = ntohs(addr.sin_port);
        // The thread starts last, after the port and stop pipe it relies on are set.
        m_thread = std::thread([this] { serve(); });
    }
    ~RawHttpServer()
    {
        // The byte in the pipe makes readable() return false, so serve() returns. The join comes
        // before closing any descriptor the thread may still use.
        [[maybe_unused]] auto n = ::write(m_stop[1], "x", 1);
        m_thread.join();
        for (int fd : m_open)
            ::close(fd);
        ::close(m_listen);
        ::close(m_stop[0]);
        ::close(m_stop[1]);
    }
    std::string url(const std::string& path = "/intf.php") const
    {
        return "http://127.0.0.1:" + std::to_string(m_port) + path;
    }
    std::vector<std::string> requests() const
    {
        std::lock_guard lock(m_mutex);
        return m_requests;
    }
    bool waitForRequests(std::size_t n, std::chrono::seconds limit = std::chrono::seconds(20))
    {
        std::unique_lock lock(m_mutex);
        // Returns false if `limit` passes with fewer than n requests recorded.
        return m_cv.wait_for(lock, limit, [&] { return m_requests.size() >= n; });
    }
    // The header lines of a raw request, Host and Content-Length aside.
    static std::multiset<std::string> headerLines(const std::string& raw)
    {
        // A multiset keeps repeated header lines counted. Host and Content-Length are dropped
        // because they change with the port and the body, and the names are compared
        // case-sensitively.
        std::multiset<std::string> lines;
        std::istringstream in(raw.substr(0, raw.find("\r\n\r\n")));
        std::string line;
        std::getline(in, line); // request line
        while (std::getline(in, line)) {
            if (!line.empty() && line.back() == '\r')
                line.pop_back();
            auto name = line.substr(0, line.find(':'));
            if (name != "Host" && name != "Content-Length")
                lines.insert(line);
        }
        return lines;
    }

private:
    // Waits for `fd` or the stop pipe; false when stopping.
    bool readable(int fd)
    {
        // poll waits with no timeout. If the stop pipe is readable, false is returned even when
        // `fd` is ready as well.
        pollfd fds[2] = {{fd, POLLIN, 0}, {m_stop[0], POLLIN, 0}};
        ::poll(fds, 2, -1);
        return !(fds[1].revents & POLLIN);
    }
    void serve()
    {
        while (readable(m_listen)) {
            int fd = ::accept(m_listen, nullptr, nullptr);
            if (fd < 0)
                continue;
            std::string raw;
            char buffer[4096];
            std::size_t headEnd;
            // Reads until the head's terminating blank line. A read of 0 or an error ends the loop
            // with headEnd still npos, and that skips the body loop.
            while ((headEnd = raw.find("\r\n\r\n")) == std::string::npos) {
                if (!readable(fd)) {
                    ::close(fd);
                    return;
                }
                ssize_t n = ::read(fd, buffer, sizeof buffer);
                if (n <= 0)
                    break;
                raw.append(buffer, n);
            }
            std::size_t length = 0;
            // Only the exact spelling "Content-Length: " found before headEnd counts. The 16 skips
            // that text to the number.
            if (auto at = raw.find("Content-Length: "); at != std::string::npos && at < headEnd)
                length = std::strtoul(raw.c_str() + at + 16, nullptr, 10);
            // The body is complete at headEnd + 4 + length bytes. For example, a head ending at
            // 100 with a length of 10 needs 114 bytes.
            while (headEnd != std::string::npos && raw.size() < headEnd + 4 + length) {
                if (!readable(fd)) {
                    ::close(fd);
                    return;
                }
                ssize_t n = ::read(fd, buffer, sizeof buffer);
                if (n <= 0)
                    break;
                raw.append(buffer, n);
            }
            {
                std::lock_guard lock(m_mutex);
                m_requests.push_back(raw);
            }
            // Waiters are woken after the lock is released, and only once the request is recorded.
            m_cv.notify_all();
            if (!m_reply) {
                // The socket stays open until the destructor closes it, so the client waits for a
                // reply that never comes.
                m_open.push_back(fd); // hold the line open, say nothing
                continue;
            }
            // Loops over partial sends. MSG_NOSIGNAL turns a peer that has gone away into an error
            // return instead of a SIGPIPE.
            for (std::size_t sent = 0; sent < m_reply->size();) {
                ssize_t n = ::send(fd, m_reply->data() + sent, m_reply->size() - sent, MSG_NOSIGNAL);
                if (n <= 0)
                    break;
                sent += n;
            }
            ::close(fd);
        }
    }

    std::optional<std::string> m_reply;
    int m_listen = -1;
    int m_stop[2] = {-1, -1};
    int m_port = 0;
    std::vector<int> m_open;
    mutable std::mutex m_mutex;
    std::condition_variable m_cv;
    std::vector<std::string> m_requests;
    std::thread m_thread;
};

// Each extraHeaders line must end in "\r\n". "Connection: close" matches the server closing the
// socket after the reply.
inline std::string httpAnswer(const std::string& body, const std::string& extraHeaders = "")
{
    return "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(body.size()) + "\r\n" + extraHeaders +
        "Connection: close\r\n\r\n" + body;
}

} // namespace service_test
