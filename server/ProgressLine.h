#pragma once
// Progress of a long load (--seed, --import). On a terminal one line is rewritten in place,
// at most a few times a second: count, rate and the time left when the total is known.
// Elsewhere (a log, a pipe) nothing is written until the one summary line at the end.
#include <functional>
#include <ostream>
#include <string>

namespace server {

class ProgressLine {
public:
    using Now = std::function<double()>; // seconds, monotonic

    ProgressLine(std::ostream& out, bool terminal, std::string what, Now now);

    // `done` hotspots so far; `fraction` of the whole done (negative when unknown).
    void update(std::size_t done, double fraction);
    // Clears the line drawn in place and writes `text` as a line of its own (a problem,
    // the summary).
    void write(const std::string& text);
    double elapsed() const;

    // "12,345/s"-style figures, shared with the summary lines.
    static std::string rate(std::size_t done, double seconds);
    static std::string duration(double seconds);

private:
    std::ostream& m_out;
    bool m_terminal;
    std::string m_what;
    Now m_now;
    double m_started;
    double m_lastDrawn = -1.0;
    std::size_t m_width = 0; // of the line last drawn, to blank what a shorter one leaves
};

} // namespace server
