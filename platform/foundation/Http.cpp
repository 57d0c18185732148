/*
 * Sends one HTTP exchange per call through curl, each on its own easy and multi handle pair so
 * that a wait can be interrupted. Every transport registers its shared State in a process-wide
 * registry of weak pointers. abandon() marks a State and wakes each multi handle in its in-flight
 * set, and send() checks that mark both before and during an exchange. Header lines are built
 * without curl's defaults, bodies are capped after decoding, and sendSynchronousRequest goes
 * through the environment's transport and passes each answer to ForeignAnswers.
 */
#include "platform/foundation/Http.h"

#include "platform/foundation/Environment.h"
#include "platform/foundation/ForeignAnswers.h"

#include <curl/curl.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <mutex>
#include <set>

namespace platform {

struct CurlTransport::State {
    std::mutex mutex;
    std::atomic<bool> abandoned{false};
    std::set<CURLM*> inFlight;

    void abandon()
    {
        // Taken under the mutex, so a send() that is registering its handle either sees the flag
        // or is woken here.
        std::lock_guard lock(mutex);
        abandoned = true;
        for (CURLM* multi : inFlight)
            curl_multi_wakeup(multi);
    }
};

namespace {

// Every transport's state, for abandonAllRequests. Never destroyed: request threads
// may still be running while exit tears down other statics.
struct Registry {
    std::mutex mutex;
    std::vector<std::weak_ptr<CurlTransport::State>> states;
};

Registry& registry()
{
    static auto* all = new Registry;
    return *all;
}

std::string lower(std::string s)
{
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
    return s;
}

struct BodySink {
    Bytes* body;
    std::size_t limit;
    bool tooLarge = false;
};

// Called with decoded bytes, so the cap holds for compressed answers too.
std::size_t onBody(char* data, std::size_t size, std::size_t count, void* user)
{
    auto* sink = static_cast<BodySink*>(user);
    std::size_t n = size * count;
    // The room left is the limit minus what is already held, and min keeps it at zero instead of
    // wrapping: with limit 10 and 8 bytes held, a chunk of 3 exceeds the 2 left and fails.
    if (n > sink->limit - std::min(sink->limit, sink->body->size())) {
        sink->tooLarge = true;
        // curl then ends the transfer with a write error, which send() reports as too large
        // because tooLarge is checked before the curl code.
        return CURL_WRITEFUNC_ERROR;
    }
    sink->body->insert(sink->body->end(), data, data + n);
    return n;
}

std::size_t onHeader(char* data, std::size_t size, std::size_t count, void* user)
{
    auto* headers = static_cast<std::vector<std::pair<std::string, std::string>>*>(user);
    std::string line(data, size * count);
    auto colon = line.find(':');
    // A status line starts a new response, so after redirects or interim replies only the final
    // response's headers remain.
    if (line.rfind("HTTP/", 0) == 0)
        headers->clear(); // a new response (after a redirect or 100-continue)
    else if (colon != std::string::npos) {
        auto trim = [](std::string s) {
            auto b = s.find_first_not_of(" \t\r\n");
            auto e = s.find_last_not_of(" \t\r\n");
            return b == std::string::npos ? std::string() : s.substr(b, e - b + 1);
        };
        // Name and value are trimmed of spaces, tabs and the line's CRLF; the blank line that ends
        // the headers has no colon and is skipped.
        headers->emplace_back(trim(line.substr(0, colon)), trim(line.substr(colon + 1)));
    }
    return size * count;
}

// The request's own header lines, and none of curl's defaults: no "Accept: */*", no
// "Expect: 100-continue", no form Content-Type. An Accept-Encoding is handed to curl
// itself, which then writes that very line and decodes the answer.
curl_slist* headerLines(const HttpRequest& request, std::optional<std::string>& acceptEncoding)
{
    curl_slist* lines = nullptr;
    bool hasAccept = false, hasContentType = false;
    for (const auto& [name, value] : request.headers) {
        std::string key = lower(name);
        // Left out of the lines because curl writes this header itself once
        // CURLOPT_ACCEPT_ENCODING is set.
        if (key == "accept-encoding" && !value.empty()) {
            acceptEncoding = value;
            continue;
        }
        hasAccept = hasAccept || key == "accept";
        hasContentType = hasContentType || key == "content-type";
        // "Name;" is curl's spelling of a header with an empty value.
        lines = curl_slist_append(lines, (value.empty() ? name + ";" : name + ": " + value).c_str());
    }
    // An empty "Name:" line tells curl to send no such header at all, which suppresses its
    // default.
    if (!hasAccept)
        lines = curl_slist_append(lines, "Accept:");
    if (!hasContentType)
        lines = curl_slist_append(lines, "Content-Type:");
    // Always added, so curl never sends "Expect: 100-continue" on a POST.
    return curl_slist_append(lines, "Expect:");
}

} // namespace

std::optional<std::string> HttpResponse::header(const std::string& name) const
{
    // The comparison ignores case, and the first matching header wins.
    auto wanted = lower(name);
    for (const auto& [k, v] : headers)
        if (lower(k) == wanted)
            return v;
    return std::nullopt;
}

CurlTransport::CurlTransport()
    : m_state(std::make_shared<State>())
{
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
    auto& all = registry();
    std::lock_guard lock(all.mutex);
    // Entries of destroyed transports are pruned here, so the registry grows only with live
    // transports.
    std::erase_if(all.states, [](const auto& s) { return s.expired(); });
    all.states.push_back(m_state);
}

void CurlTransport::abandon() { m_state->abandon(); }

HttpResponse CurlTransport::send(const HttpRequest& request)
{
    HttpResponse response;
    CURL* curl = curl_easy_init();
    CURLM* multi = curl_multi_init();
    if (!curl || !multi) {
        curl_easy_cleanup(curl);
        curl_multi_cleanup(multi);
        response.error = "curl could not start";
        return response;
    }
    std::optional<std::string> acceptEncoding;
    curl_slist* headers = headerLines(request, acceptEncoding);
    BodySink sink{&response.body, request.maxResponseBytes};
    curl_easy_setopt(curl, CURLOPT_URL, request.url.c_str());
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    // The seconds field converted to milliseconds: 2.5 s gives 2500 ms.
    curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, static_cast<long>(request.timeoutSeconds * 1000));
    if (acceptEncoding)
        curl_easy_setopt(curl, CURLOPT_ACCEPT_ENCODING, acceptEncoding->c_str());
    // Lets curl refuse an answer early when its announced length is over the cap; onBody still
    // enforces the cap on the decoded bytes.
    curl_easy_setopt(curl, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(request.maxResponseBytes));
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, onBody);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &sink);
    curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, onHeader);
    curl_easy_setopt(curl, CURLOPT_HEADERDATA, &response.headers);
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    if (request.method == "POST") {
        curl_easy_setopt(curl, CURLOPT_POST, 1L);
        // curl reads the body in place, which holds because the request outlives this call.
        curl_easy_setopt(curl, CURLOPT_POSTFIELDS, request.body.data());
        curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body.size()));
    } else if (request.method != "GET") {
        curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, request.method.c_str());
    }
    curl_multi_add_handle(multi, curl);

    // The exchange runs on a multi handle of its own so that abandon() can wake its wait.
    bool abandoned = false;
    bool cancelled = false;
    CURLcode rc = CURLE_OK;
    {
        // An abandoned transport refuses new exchanges: the loop is skipped and the answer is
        // "abandoned".
        std::lock_guard lock(m_state->mutex);
        abandoned = m_state->abandoned;
        if (!abandoned)
            m_state->inFlight.insert(multi);
    }
    while (!abandoned) {
        int running = 0;
        if (curl_multi_perform(multi, &running) != CURLM_OK) {
            rc = CURLE_FAILED_INIT;
            break;
        }
        // With no transfer left running, the DONE message carries the transfer's result code.
        if (running == 0) {
            int left = 0;
            while (CURLMsg* message = curl_multi_info_read(multi, &left))
                if (message->msg == CURLMSG_DONE)
                    rc = message->data.result;
            break;
        }
        // Read without the lock; abandon() also wakes the poll below through curl_multi_wakeup.
        if (m_state->abandoned) {
            abandoned = true;
            break;
        }
        if (request.cancel && *request.cancel) {
            cancelled = true;
            break;
        }
        // A cancellable exchange looks at its flag a few times a second.
        curl_multi_poll(multi, nullptr, 0, request.cancel ? 100 : 1000, nullptr);
    }
    {
        std::lock_guard lock(m_state->mutex);
        // Removed before the handle is freed, so abandon() never wakes a handle that has been
        // cleaned up.
        m_state->inFlight.erase(multi);
    }

    // Checks run in order: abandonment, cancellation, the size cap, then other curl errors. The
    // status is read only on success, so any error leaves it 0.
    if (abandoned) {
        response.error = "abandoned";
    } else if (cancelled) {
        response.error = "cancelled";
    } else if (sink.tooLarge || rc == CURLE_FILESIZE_EXCEEDED) {
        response.error = "answer larger than " + std::to_string(request.maxResponseBytes) + " bytes";
    } else if (rc != CURLE_OK) {
        response.error = curl_easy_strerror(rc);
        response.timedOut = rc == CURLE_OPERATION_TIMEDOUT;
    } else {
        curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &response.status);
    }
    // A failed exchange returns no partial body, and the body's memory is released.
    if (response.error) {
        response.body.clear();
        response.body.shrink_to_fit();
    }
    curl_multi_remove_handle(multi, curl);
    curl_multi_cleanup(multi);
    curl_slist_free_all(headers);
    curl_easy_cleanup(curl);
    return response;
}

HttpResponse sendSynchronousRequest(const HttpRequest& request)
{
    // The shared_ptr copy keeps the transport alive for the whole call.
    auto transport = env().http;
    if (!transport) {
        HttpResponse none;
        none.error = "no transport";
        return none;
    }
    HttpResponse response = transport->send(request);
    // Every answer is noted, failures included; note() itself ignores requests outside the
    // service.
    ForeignAnswers::note(request, response);
    return response;
}

void abandonAllRequests()
{
    // The registry lock is held while abandoning, so a transport being constructed at the same
    // time waits.
    auto& all = registry();
    std::lock_guard lock(all.mutex);
    for (const auto& weak : all.states)
        if (auto state = weak.lock())
            state->abandon();
}

} // namespace platform
