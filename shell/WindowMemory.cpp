/*
 * Reads and writes the remembered window frame as a JSON object with x, y, width and height. load
 * gives nothing for a file it cannot use, and save reports whether the write succeeded.
 */
#include "shell/WindowMemory.h"

#include "platform/foundation/AtomicFile.h"

#include <nlohmann/json.hpp>

#include <cmath>

namespace shell {

namespace {
// Larger than any desktop: a value beyond it is not a window's.
constexpr double kLargest = 1 << 16;
} // namespace

std::optional<platform::CGRect> WindowMemory::load() const
{
    auto text = platform::readWholeFile(m_file);
    if (!text)
        return std::nullopt;
    // Parsing without exceptions turns malformed text into a discarded value, which then fails the
    // object check below.
    auto json = nlohmann::json::parse(*text, nullptr, false);
    if (!json.is_object())
        return std::nullopt;
    double v[4];
    const char* names[4] = {"x", "y", "width", "height"};
    for (int i = 0; i < 4; ++i) {
        auto it = json.find(names[i]);
        if (it == json.end() || !it->is_number())
            return std::nullopt;
        v[i] = it->get<double>();
        if (!std::isfinite(v[i]) || std::fabs(v[i]) > kLargest)
            return std::nullopt;
    }
    // A frame narrower or shorter than one unit is unusable: a width of 0.4, for example, makes
    // load return nothing.
    if (v[2] < 1 || v[3] < 1)
        return std::nullopt;
    return platform::CGRectMake(v[0], v[1], v[2], v[3]);
}

bool WindowMemory::save(const platform::CGRect& frame) const
{
    // The parent folder is made private first, and save fails without writing if that cannot be
    // done.
    if (!platform::ensurePrivateDirectory(m_file.parent_path()))
        return false;
    // Values are rounded to whole numbers, so an x of 10.6 is stored as 11.
    nlohmann::json json = {{"x", std::lround(frame.x())},
                           {"y", std::lround(frame.y())},
                           {"width", std::lround(frame.width())},
                           {"height", std::lround(frame.height())}};
    return platform::writeFileAtomically(m_file, json.dump() + "\n", 0600);
}

} // namespace shell
