#pragma once
// Small outside effects the application reaches through the environment.
#include <cstdint>
#include <optional>
#include <string>
#include <utility>

namespace platform {

class Pasteboard {
public:
    virtual ~Pasteboard() = default;
    virtual void setString(const std::string& text) = 0;
    virtual std::optional<std::string> string() const = 0;
};

class MemoryPasteboard final : public Pasteboard {
public:
    void setString(const std::string& text) override { m_text = text; }
    std::optional<std::string> string() const override { return m_text; }

private:
    std::optional<std::string> m_text;
};

// Opens URLs in the desktop's browser. Only http and https are opened.
class UrlOpener {
public:
    virtual ~UrlOpener() = default;
    virtual bool openURL(const std::string& url) = 0;
};

// Starts `program URL` (xdg-open unless told otherwise) and returns at once: some
// desktops keep the opener running until the browser closes, and the screen must not
// wait for that. A thread of its own reaps it. True when it was started.
class XdgUrlOpener final : public UrlOpener {
public:
    explicit XdgUrlOpener(std::string program = "xdg-open")
        : m_program(std::move(program))
    {
    }
    bool openURL(const std::string& url) override;

private:
    std::string m_program;
};

// Network reachability of a host, in the platform's flag bits
// (TransientConnection 1, Reachable 2, ConnectionRequired 4, IsWWAN 262144);
// nothing when the flags cannot be read.
class ReachabilityProbe {
public:
    virtual ~ReachabilityProbe() = default;
    virtual std::optional<std::uint32_t> flagsForHost(const std::string& host) = 0;
    // Blocks until the network configuration may have changed (true) or `seconds` have
    // passed (false). Monitors call it from their own thread to know when to look again.
    virtual bool waitForNetworkChange(double seconds);
};

} // namespace platform
