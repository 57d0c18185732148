#include "server/HttpFrontEnd.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <deque>
#include <mutex>
#include <set>
#include <thread>
#include <unordered_map>
#include <vector>

namespace server {

namespace {

using Clock = std::chrono::steady_clock;
constexpr std::uint64_t kListenId = 0;
constexpr std::uint64_t kWakeId = 1;
// After an answer that closes, the rest of what the client sends is read and dropped
// for a moment, so the close does not reset the connection before the answer is read.
constexpr auto kLinger = std::chrono::seconds(2);

std::string addressText(const sockaddr_storage& address)
{
    char text[INET6_ADDRSTRLEN] = "";
    if (address.ss_family == AF_INET)
        inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in&>(address).sin_addr, text, sizeof text);
    else if (address.ss_family == AF_INET6)
        inet_ntop(AF_INET6, &reinterpret_cast<const sockaddr_in6&>(address).sin6_addr, text, sizeof text);
    return text;
}

} // namespace

struct HttpFrontEnd::Loop {
    enum class Phase { Reading, Queued, Working, Writing, Lingering };

    struct Connection {
        explicit Connection(const HttpLimits& limits)
            : parser(limits)
        {
        }
        int fd = -1;
        std::uint64_t id = 0;
        Phase phase = Phase::Reading;
        HttpRequestParser parser;
        bool requestTimed = false; // the request deadline runs
        std::string out;
        std::size_t sent = 0;
        bool closeAfterWrite = false;
        Clock::time_point deadline{};
        bool hasDeadline = false;
        unsigned interest = 0;
        bool inEpoll = false;
        std::string remote;
        bool served = false; // an answer went out on it already
        bool pending = false; // kept alive after an answer: the buffered bytes wait to be parsed
        // A thread reads or parses it outside the lock: no other thread closes it, times it
        // out or reads it meanwhile.
        bool busy = false;
    };

    HttpServerOptions options;
    Handler handler;
    Refusal refusal;
    int epoll = -1;
    int listener = -1;
    int wake = -1;
    std::atomic<bool> stopRequested{false};
    std::atomic<std::uint64_t> accepted{0}, closed{0}, refused{0};
    std::atomic<Clock::rep> stopTime{0}; // when stop() was first called: the drain counts from it
    bool stopping = false;
    Clock::time_point drainEnds{};
    std::uint64_t nextId = 2;
    std::unordered_map<std::uint64_t, std::unique_ptr<Connection>> connections;
    std::set<std::pair<Clock::time_point, std::uint64_t>> deadlines;
    std::deque<std::uint64_t> ready; // requests that arrived whole and wait for a thread
    std::size_t working = 0;
    bool finished = false;
    // Everything above; released while a handler runs and while a connection is read.
    std::mutex mutex;

    Loop(HttpServerOptions o, Handler h, Refusal r)
        : options(std::move(o))
        , handler(std::move(h))
        , refusal(std::move(r))
    {
        epoll = epoll_create1(EPOLL_CLOEXEC);
        wake = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
        epoll_event event{};
        event.events = EPOLLIN;
        event.data.u64 = kWakeId;
        epoll_ctl(epoll, EPOLL_CTL_ADD, wake, &event);
    }

    ~Loop()
    {
        for (auto& [id, connection] : connections)
            ::close(connection->fd);
        if (listener >= 0)
            ::close(listener);
        ::close(wake);
        ::close(epoll);
    }

    void signal()
    {
        std::uint64_t one = 1;
        [[maybe_unused]] auto n = ::write(wake, &one, sizeof one);
    }

    Clock::time_point now() const { return options.clock ? options.clock() : Clock::now(); }

    Clock::time_point after(double seconds) const
    {
        return now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
    }

    // Runs `work` on a connection with the lock released, the connection marked busy.
    template <class Work> void unlocked(Connection& c, Work&& work)
    {
        c.busy = true;
        mutex.unlock();
        struct Relock {
            std::mutex& m;
            bool& busy;
            ~Relock()
            {
                m.lock();
                busy = false;
            }
        } relock{mutex, c.busy};
        work();
    }

    // ---- timers -------------------------------------------------------------------

    void setDeadline(Connection& c, Clock::time_point when)
    {
        clearDeadline(c);
        c.deadline = when;
        c.hasDeadline = true;
        deadlines.emplace(when, c.id);
    }

    void clearDeadline(Connection& c)
    {
        if (c.hasDeadline)
            deadlines.erase({c.deadline, c.id});
        c.hasDeadline = false;
    }

    int waitMilliseconds() const
    {
        if (deadlines.empty())
            return -1;
        auto wait = std::chrono::ceil<std::chrono::milliseconds>(deadlines.begin()->first - now()).count();
        return static_cast<int>(std::clamp<long long>(wait, 0, 60000));
    }

    // The connection whose deadline comes first, among those no thread holds; if `due`,
    // only one whose deadline has passed.
    Connection* firstWaiting(bool due)
    {
        auto time = now();
        for (const auto& [when, id] : deadlines) {
            if (due && when > time)
                return nullptr;
            Connection& c = *connections.at(id);
            if (!c.busy)
                return &c;
        }
        return nullptr;
    }

    void expireDeadlines()
    {
        while (Connection* c = firstWaiting(true)) {
            clearDeadline(*c);
            expire(*c);
        }
    }

    // A deadline passed. A reading connection is judged by what it sent, so what waits
    // unread (every thread was busy) is read first: a request found whole is queued, one
    // newly begun gets its request deadline, and only a client that is late is cut off.
    void expire(Connection& c)
    {
        if (c.phase != Phase::Reading)
            return closeConnection(c);
        if (!receive(c))
            return closeConnection(c);
        if (c.parser.state() == HttpRequestParser::State::Incomplete && (c.requestTimed || !c.parser.started()))
            return c.requestTimed ? refuse(c, 408) : closeConnection(c);
        progress(c, false);
    }

    // ---- epoll interest -----------------------------------------------------------

    void watch(Connection& c, unsigned events)
    {
        if (c.inEpoll && c.interest == events)
            return;
        epoll_event event{};
        // One event at a time per connection: the thread that takes it owns the connection
        // until it asks again.
        event.events = (events & EPOLLIN ? events | EPOLLRDHUP : events) | EPOLLONESHOT;
        event.data.u64 = c.id;
        if (events == 0) {
            if (c.inEpoll)
                epoll_ctl(epoll, EPOLL_CTL_DEL, c.fd, nullptr);
            c.inEpoll = false;
        } else {
            epoll_ctl(epoll, c.inEpoll ? EPOLL_CTL_MOD : EPOLL_CTL_ADD, c.fd, &event);
            c.inEpoll = true;
        }
        c.interest = events;
    }

    void updateInterest(Connection& c)
    {
        unsigned events = 0;
        if (c.phase == Phase::Reading || c.phase == Phase::Lingering)
            events |= EPOLLIN;
        if (c.sent < c.out.size())
            events |= EPOLLOUT;
        watch(c, events);
    }

    // ---- connections ----------------------------------------------------------------

    void closeConnection(Connection& c)
    {
        clearDeadline(c);
        if (c.inEpoll)
            epoll_ctl(epoll, EPOLL_CTL_DEL, c.fd, nullptr);
        ::close(c.fd);
        connections.erase(c.id);
        closed.fetch_add(1, std::memory_order_relaxed);
    }

    void acceptAll()
    {
        for (;;) {
            sockaddr_storage address{};
            socklen_t length = sizeof address;
            int fd = accept4(listener, reinterpret_cast<sockaddr*>(&address), &length, SOCK_NONBLOCK | SOCK_CLOEXEC);
            if (fd < 0) {
                if (errno == EINTR || errno == ECONNABORTED)
                    continue;
                // Out of descriptors: make room by dropping the longest-waiting connection.
                Connection* oldest = errno == EMFILE || errno == ENFILE ? firstWaiting(false) : nullptr;
                if (oldest == nullptr)
                    return;
                refused.fetch_add(1, std::memory_order_relaxed);
                closeConnection(*oldest);
                continue;
            }
            if (connections.size() >= options.maxConnections)
                if (Connection* oldest = firstWaiting(false)) {
                    refused.fetch_add(1, std::memory_order_relaxed);
                    closeConnection(*oldest);
                }
            accepted.fetch_add(1, std::memory_order_relaxed);
            int one = 1;
            setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
            auto c = std::make_unique<Connection>(options.limits);
            c->fd = fd;
            c->id = nextId++;
            c->remote = addressText(address);
            Connection& ref = *c;
            connections.emplace(ref.id, std::move(c));
            setDeadline(ref, after(options.idleSeconds));
            updateInterest(ref);
        }
    }

    // Reads what the socket holds, as much as the parser has room for, and parses it,
    // outside the lock. Answers false when the peer closed or the connection broke.
    bool receive(Connection& c)
    {
        bool open = true;
        unlocked(c, [&] {
            char buffer[64 * 1024];
            // One turn reads at most a request's worth, so a flood cannot hold the thread.
            std::size_t budget = options.limits.maxHeadBytes + options.limits.maxBody;
            while (budget > 0 && c.parser.state() == HttpRequestParser::State::Incomplete) {
                ssize_t n = ::recv(c.fd, buffer, std::min({sizeof buffer, c.parser.room(), budget}), 0);
                if (n < 0 && errno == EINTR)
                    continue;
                if (n < 0 && errno == EAGAIN)
                    break;
                if (n <= 0) {
                    open = false;
                    break;
                }
                c.parser.feed(std::string_view(buffer, static_cast<std::size_t>(n)));
                budget -= std::min(budget, static_cast<std::size_t>(n));
            }
        });
        return open;
    }

    void readable(Connection& c)
    {
        if (c.phase == Phase::Lingering) {
            char buffer[16 * 1024];
            ssize_t n = ::recv(c.fd, buffer, sizeof buffer, 0);
            if (n == 0 || (n < 0 && errno != EAGAIN && errno != EINTR))
                return closeConnection(c);
            return updateInterest(c);
        }
        if (!receive(c))
            return closeConnection(c);
        progress(c, true);
    }

    // After bytes arrived or an answer went out: start the request deadline, answer
    // "100 Continue", or hand a finished request on: served on this thread when
    // `serveHere`, else queued for the next free one.
    void progress(Connection& c, bool serveHere)
    {
        if (c.parser.started() && !c.requestTimed) {
            c.requestTimed = true;
            c.parser.request().arrived = Clock::now();
            auto deadline = after(options.requestSeconds);
            setDeadline(c, stopping ? std::min(deadline, drainEnds) : deadline);
        }
        switch (c.parser.state()) {
        case HttpRequestParser::State::Incomplete:
            if (c.parser.takeContinueRequest()) {
                auto id = c.id;
                c.out += "HTTP/1.1 100 Continue\r\n\r\n";
                flush(c);
                if (!connections.count(id))
                    return;
            }
            if (stopping && !c.parser.started() && c.served)
                return closeConnection(c);
            if (stopping && (!c.hasDeadline || c.deadline > drainEnds))
                setDeadline(c, drainEnds);
            updateInterest(c);
            return;
        case HttpRequestParser::State::Failed:
            return refuse(c, c.parser.failureStatus());
        case HttpRequestParser::State::Complete:
            break;
        }
        // Arrived whole: no deadline runs against it any more; it is answered.
        clearDeadline(c);
        watch(c, 0);
        if (serveHere)
            return work(c);
        if (ready.size() >= options.maxQueued || (stopping && now() >= drainEnds))
            return refuse(c, 503);
        c.phase = Phase::Queued;
        ready.push_back(c.id);
        signal();
    }

    void work(Connection& c)
    {
        c.phase = Phase::Working;
        c.out.clear();
        c.sent = 0;
        HttpRequest request = std::move(c.parser.request());
        request.remoteAddress = c.remote;
        serve(c.id, request);
    }

    // The oldest queued request, on this thread; refused once the drain is over.
    void takeQueued()
    {
        auto id = ready.front();
        ready.pop_front();
        auto it = connections.find(id);
        if (it == connections.end())
            return;
        if (stopping && now() >= drainEnds)
            return refuse(*it->second, 503);
        work(*it->second);
        drive(id);
    }

    // Runs the handler on this thread, without the lock: no other thread touches a
    // connection that is working (it has no deadline and no epoll interest).
    void serve(std::uint64_t id, HttpRequest& request)
    {
        ++working;
        std::string bytes;
        bool keepAlive = false;
        {
            mutex.unlock();
            struct Relock {
                std::mutex& m;
                ~Relock() { m.lock(); }
            } relock{mutex};
            HttpResponse response;
            try {
                response = handler(request);
            } catch (...) {
                response = refusal(request, 500);
                response.status = 500;
            }
            keepAlive = request.wantsKeepAlive() && !response.close && !stopRequested;
            bytes = response.serialize(request.method == "HEAD", keepAlive, request.acceptsGzip());
        }
        --working;
        auto it = connections.find(id);
        if (it != connections.end())
            respond(*it->second, std::move(bytes), !keepAlive);
    }

    // Parses what a kept-alive connection had buffered beyond its last request, one
    // request after another, without recursing through the answers.
    void drive(std::uint64_t id)
    {
        for (;;) {
            auto it = connections.find(id);
            if (it == connections.end() || !it->second->pending)
                return;
            Connection& c = *it->second;
            c.pending = false;
            unlocked(c, [&c] { c.parser.next(); });
            progress(c, true);
        }
    }

    void refuse(Connection& c, int status)
    {
        c.parser.request().remoteAddress = c.remote;
        HttpResponse response = refusal(c.parser.request(), status);
        response.status = status;
        respond(c, response.serialize(false, false, false), true);
    }

    void respond(Connection& c, std::string bytes, bool close)
    {
        c.phase = Phase::Writing;
        c.out = std::move(bytes);
        c.sent = 0;
        c.closeAfterWrite = close || stopping;
        setDeadline(c, after(options.writeSeconds));
        auto id = c.id;
        flush(c);
        if (connections.count(id))
            finishIfWritten(c);
    }

    // Sends what the socket takes now; closes on a broken connection.
    void flush(Connection& c)
    {
        while (c.sent < c.out.size()) {
            ssize_t n = ::send(c.fd, c.out.data() + c.sent, c.out.size() - c.sent, MSG_NOSIGNAL);
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0 && errno == EAGAIN)
                break;
            if (n <= 0)
                return closeConnection(c);
            c.sent += static_cast<std::size_t>(n);
        }
        if (c.sent == c.out.size()) {
            c.out.clear();
            c.sent = 0;
        }
    }

    void finishIfWritten(Connection& c)
    {
        if (c.phase != Phase::Writing || !c.out.empty()) {
            updateInterest(c);
            return;
        }
        if (c.closeAfterWrite && stopping)
            return closeConnection(c);
        if (c.closeAfterWrite) {
            ::shutdown(c.fd, SHUT_WR);
            c.phase = Phase::Lingering;
            setDeadline(c, now() + kLinger);
            updateInterest(c);
            return;
        }
        c.phase = Phase::Reading;
        c.served = true;
        c.requestTimed = false;
        setDeadline(c, after(options.idleSeconds));
        c.pending = true; // drive() starts the next request
    }

    void writable(Connection& c)
    {
        auto id = c.id;
        flush(c);
        if (connections.count(id))
            finishIfWritten(c);
    }

    // ---- the loop -------------------------------------------------------------------

    // Stops accepting and drains: what the kernel has already accepted is taken and read,
    // requests that have arrived are queued, those that have begun (and connections that
    // have yet to send their first one) are awaited until the drain deadline, idle
    // kept-alive connections close now. A connection another thread holds is left to it.
    void beginStopping()
    {
        stopping = true;
        drainEnds = Clock::time_point(Clock::duration(stopTime.load())) +
            std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(options.drainSeconds));
        if (listener >= 0) {
            acceptAll();
            epoll_ctl(epoll, EPOLL_CTL_DEL, listener, nullptr);
            ::close(listener);
            listener = -1;
        }
        std::vector<std::uint64_t> ids;
        for (auto& [id, c] : connections)
            ids.push_back(id);
        for (auto id : ids) {
            auto it = connections.find(id);
            if (it == connections.end() || it->second->busy)
                continue;
            Connection& c = *it->second;
            if (c.phase == Phase::Lingering) {
                closeConnection(c);
                continue;
            }
            if (c.phase != Phase::Reading)
                continue;
            if (receive(c))
                progress(c, false);
            else
                closeConnection(c);
        }
    }

    // Every thread waits on the one epoll set and serves what it takes: it reads the
    // connection, runs the handler and writes the answer itself, so a request passes
    // through no other thread. Only a request found whole by a deadline or by the drain
    // waits in the queue for whichever thread comes free first.
    void run()
    {
        if (listener >= 0) {
            epoll_event event{};
            event.events = EPOLLIN;
            event.data.u64 = kListenId;
            epoll_ctl(epoll, EPOLL_CTL_ADD, listener, &event);
        }
        std::vector<std::thread> others;
        for (std::size_t i = 1; i < std::max<std::size_t>(options.threads, 1); ++i)
            others.emplace_back([this] { serveEvents(); });
        serveEvents();
        for (auto& thread : others)
            thread.join();
    }

    void serveEvents()
    {
        // One event a call: a thread busy with a handler holds no event another could take.
        epoll_event event{};
        std::unique_lock lock(mutex);
        for (;;) {
            if (stopRequested && !stopping)
                beginStopping();
            if (!ready.empty()) {
                takeQueued();
                continue;
            }
            if (stopping && working == 0 && connections.empty())
                finished = true;
            if (finished) {
                lock.unlock();
                signal(); // left unread, so that every thread wakes and ends
                return;
            }
            int timeout = waitMilliseconds();
            lock.unlock();
            int n = epoll_wait(epoll, &event, 1, timeout);
            lock.lock();
            if (n == 1)
                handle(event);
            expireDeadlines();
        }
    }

    void handle(const epoll_event& event)
    {
        std::uint64_t id = event.data.u64;
        unsigned what = event.events;
        if (id == kListenId) {
            if (listener >= 0)
                acceptAll();
            return;
        }
        if (id == kWakeId) {
            if (!finished) {
                std::uint64_t count = 0;
                [[maybe_unused]] auto n = ::read(wake, &count, sizeof count);
            }
            return;
        }
        auto it = connections.find(id);
        if (it == connections.end())
            return;
        Connection& c = *it->second;
        c.interest = 0; // the one-shot event disarmed it
        // Taken while another thread holds it (reading it, or running its handler after
        // taking it from a deadline or the drain): that thread asks for events again.
        if (c.busy || c.phase == Phase::Working || c.phase == Phase::Queued)
            return;
        if (c.phase == Phase::Writing && (what & (EPOLLHUP | EPOLLERR)))
            return closeConnection(c);
        if (c.phase != Phase::Writing && (what & (EPOLLIN | EPOLLRDHUP | EPOLLHUP | EPOLLERR))) {
            readable(c);
            drive(id);
        }
        it = connections.find(id);
        if (it == connections.end())
            return;
        if (what & EPOLLOUT) {
            writable(*it->second);
            drive(id);
        }
        it = connections.find(id);
        if (it != connections.end() && it->second->phase != Phase::Working && it->second->phase != Phase::Queued)
            updateInterest(*it->second);
    }
};

HttpFrontEnd::HttpFrontEnd(HttpServerOptions options, Handler handler, Refusal refusal)
    : m_loop(std::make_unique<Loop>(std::move(options), std::move(handler), std::move(refusal)))
{
}

HttpFrontEnd::~HttpFrontEnd() = default;

int HttpFrontEnd::bind(const std::string& address, int port)
{
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_PASSIVE | AI_NUMERICSERV;
    addrinfo* found = nullptr;
    if (getaddrinfo(address.empty() ? nullptr : address.c_str(), std::to_string(port).c_str(), &hints, &found) != 0)
        return -1;
    int fd = -1;
    for (addrinfo* a = found; a != nullptr && fd < 0; a = a->ai_next) {
        fd = ::socket(a->ai_family, a->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, a->ai_protocol);
        if (fd < 0)
            continue;
        int one = 1;
        setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        if (::bind(fd, a->ai_addr, a->ai_addrlen) != 0 || ::listen(fd, SOMAXCONN) != 0) {
            ::close(fd);
            fd = -1;
        }
    }
    freeaddrinfo(found);
    if (fd < 0)
        return -1;
    sockaddr_storage bound{};
    socklen_t length = sizeof bound;
    getsockname(fd, reinterpret_cast<sockaddr*>(&bound), &length);
    m_loop->listener = fd;
    if (bound.ss_family == AF_INET6)
        return ntohs(reinterpret_cast<sockaddr_in6&>(bound).sin6_port);
    return ntohs(reinterpret_cast<sockaddr_in&>(bound).sin_port);
}

void HttpFrontEnd::run() { m_loop->run(); }

HttpCounters HttpFrontEnd::counters() const
{
    // Closed first: a connection is counted closed only after it was counted accepted.
    HttpCounters c;
    c.closed = m_loop->closed.load(std::memory_order_relaxed);
    c.refused = m_loop->refused.load(std::memory_order_relaxed);
    c.accepted = m_loop->accepted.load(std::memory_order_relaxed);
    if (c.accepted < c.closed)
        c.accepted = c.closed;
    return c;
}

void HttpFrontEnd::stop()
{
    Clock::rep none = 0;
    m_loop->stopTime.compare_exchange_strong(none, m_loop->now().time_since_epoch().count());
    m_loop->stopRequested = true;
    m_loop->signal();
}

} // namespace server
