#pragma once
// A tile server on a loopback port for the map's tile tests. Every path answers as its
// behaviour says (a tile of a colour, 404, garbage ...); requests are counted per path,
// and a closed gate holds every answer until it opens.
#include <cairo.h>
#include <httplib.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace testing_support {

class TileServer {
public:
    using Answer = std::function<void(httplib::Response&)>;

    TileServer()
    {
        // One handler serves every path.
        m_server.Get(R"(/.*)", [this](const httplib::Request& req, httplib::Response& res) {
            Answer answer;
            {
                std::unique_lock lock(m_mutex);
                ++m_counts[req.path];
                m_userAgents.push_back(req.get_header_value("User-Agent"));
                m_validators.push_back(req.get_header_value("If-None-Match") + "|" +
                                       req.get_header_value("If-Modified-Since"));
                // Waits for the gate at most 20 seconds; if it is still closed then, the request
                // is answered anyway.
                m_cv.wait_for(lock, std::chrono::seconds(20), [this] { return m_open; });
                answer = m_default;
                if (auto it = m_answers.find(req.path); it != m_answers.end())
                    answer = it->second;
            }
            // Run outside the lock, so other requests and the test's own calls are not held while
            // a response is built.
            answer(res);
        });
        // The system picks the port; port() and urlTemplate() report it.
        m_port = m_server.bind_to_any_port("127.0.0.1");
        m_thread = std::thread([this] { m_server.listen_after_bind(); });
    }
    ~TileServer()
    {
        // Opening first releases handlers held at the gate, which would otherwise wait out their
        // 20 seconds before the thread can be joined.
        open();
        m_server.stop();
        m_thread.join();
    }

    int port() const { return m_port; }
    std::string urlTemplate() const { return "http://127.0.0.1:" + std::to_string(m_port) + "/{z}/{x}/{y}.png"; }
    void setDefault(Answer a)
    {
        std::lock_guard lock(m_mutex);
        m_default = std::move(a);
    }
    void set(const std::string& path, Answer a)
    {
        std::lock_guard lock(m_mutex);
        m_answers[path] = std::move(a);
    }
    int count(const std::string& path)
    {
        std::lock_guard lock(m_mutex);
        // operator[] inserts a zero count for a path never asked, so such a path reads 0.
        return m_counts[path];
    }
    int total()
    {
        std::lock_guard lock(m_mutex);
        int n = 0;
        for (auto& [path, c] : m_counts)
            n += c;
        return n;
    }
    std::vector<std::string> userAgents()
    {
        std::lock_guard lock(m_mutex);
        return m_userAgents;
    }
    // Per request, in order: "IF-NONE-MATCH|IF-MODIFIED-SINCE" (empty parts when absent).
    std::vector<std::string> validators()
    {
        std::lock_guard lock(m_mutex);
        return m_validators;
    }
    void close()
    {
        std::lock_guard lock(m_mutex);
        m_open = false;
    }
    void open()
    {
        {
            std::lock_guard lock(m_mutex);
            m_open = true;
        }
        m_cv.notify_all();
    }

    // A PNG of `pixels` × `pixels` of one colour (0xRRGGBB).
    static std::string png(std::uint32_t rgb, int pixels = 256)
    {
        // RGB24 has no alpha, so the tile is opaque; the channels come from 0xRRGGBB, e.g.
        // 0xcc2233 gives 204, 34 and 51 out of 255.
        cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_RGB24, pixels, pixels);
        cairo_t* cr = cairo_create(s);
        cairo_set_source_rgb(cr, ((rgb >> 16) & 0xff) / 255.0, ((rgb >> 8) & 0xff) / 255.0, (rgb & 0xff) / 255.0);
        cairo_paint(cr);
        cairo_destroy(cr);
        std::string out;
        // cairo hands the PNG over in chunks, and the callback appends each one to out.
        cairo_surface_write_to_png_stream(
            s,
            [](void* closure, const unsigned char* data, unsigned int length) {
                static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
                return CAIRO_STATUS_SUCCESS;
            },
            &out);
        cairo_surface_destroy(s);
        return out;
    }
    static Answer tile(std::uint32_t rgb)
    {
        std::string body = png(rgb);
        // The PNG is encoded once here and copied into each response.
        return [body](httplib::Response& res) { res.set_content(body, "image/png"); };
    }
    // A tile with response headers (ETag, Cache-Control ...).
    static Answer tile(std::uint32_t rgb, std::vector<std::pair<std::string, std::string>> headers, int pixels = 256)
    {
        std::string body = png(rgb, pixels);
        return [body, headers](httplib::Response& res) {
            for (const auto& [name, value] : headers)
                res.set_header(name, value);
            res.set_content(body, "image/png");
        };
    }
    static Answer notModified(std::vector<std::pair<std::string, std::string>> headers)
    {
        return [headers](httplib::Response& res) {
            res.status = 304;
            for (const auto& [name, value] : headers)
                res.set_header(name, value);
        };
    }
    static Answer status(int code)
    {
        return [code](httplib::Response& res) { res.status = code; };
    }
    static Answer body(std::string bytes)
    {
        return [bytes](httplib::Response& res) { res.set_content(bytes, "image/png"); };
    }

private:
    httplib::Server m_server;
    std::thread m_thread;
    int m_port = -1;
    std::mutex m_mutex;
    std::condition_variable m_cv;
    bool m_open = true;
    // A path with no answer set gets a 404.
    Answer m_default = status(404);
    std::map<std::string, Answer> m_answers;
    std::map<std::string, int> m_counts;
    std::vector<std::string> m_userAgents;
    std::vector<std::string> m_validators;
};

} // namespace testing_support
