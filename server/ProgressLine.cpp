/*
 * Renders load progress as one line redrawn in place on a terminal, plus standalone lines such as
 * the summary, timed by an injected clock.
 */
#include "server/ProgressLine.h"

#include <cmath>
#include <cstdio>

namespace server {

ProgressLine::ProgressLine(std::ostream& out, bool terminal, std::string what, Now now)
    : m_out(out)
    , m_terminal(terminal)
    , m_what(std::move(what))
    , m_now(std::move(now))
    , m_started(m_now())
{
}

double ProgressLine::elapsed() const { return m_now() - m_started; }

std::string ProgressLine::rate(std::size_t done, double seconds)
{
    char text[32];
    // Zero elapsed seconds prints "0/s" instead of dividing by zero.
    std::snprintf(text, sizeof text, "%.0f/s", seconds > 0 ? double(done) / seconds : 0.0);
    return text;
}

std::string ProgressLine::duration(double seconds)
{
    char text[32];
    if (seconds < 60)
        std::snprintf(text, sizeof text, "%.1f s", seconds);
    else
        std::snprintf(text, sizeof text, "%d min %02d s", int(seconds) / 60, int(seconds) % 60);
    return text;
}

void ProgressLine::update(std::size_t done, double fraction)
{
    if (!m_terminal)
        return;
    double now = m_now();
    // A negative m_lastDrawn (at start, or after write) lets the next update draw at once;
    // otherwise redraws are at least 0.2 s apart.
    if (m_lastDrawn >= 0 && now - m_lastDrawn < 0.2)
        return;
    m_lastDrawn = now;
    double seconds = now - m_started;
    std::string line = m_what + ": " + std::to_string(done) + " hotspots, " + rate(done, seconds);
    if (fraction > 0 && fraction <= 1) {
        char percent[16];
        std::snprintf(percent, sizeof percent, ", %.0f%%", fraction * 100);
        line += percent;
        // Time left scales elapsed time by remaining over done: 30 s at fraction 0.25 gives 30 ×
        // 0.75 / 0.25 = 90 s, shown as "1 min 30 s left".
        line += ", " + duration(seconds * (1 - fraction) / fraction) + " left";
    }
    // Padding to the last width blanks what is left of a longer earlier line after the '\r'.
    if (line.size() < m_width)
        line.append(m_width - line.size(), ' ');
    m_width = line.size();
    m_out << '\r' << line << std::flush;
}

void ProgressLine::write(const std::string& text)
{
    if (m_terminal && m_width > 0)
        m_out << '\r' << std::string(m_width, ' ') << '\r';
    m_width = 0;
    m_lastDrawn = -1.0;
    m_out << text << '\n' << std::flush;
}

} // namespace server
