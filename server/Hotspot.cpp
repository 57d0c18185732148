#include "server/Hotspot.h"

#include <cctype>

namespace server {

std::string Hotspot::normaliseMac(const std::string& mac)
{
    std::string out;
    std::string part;
    int parts = 0;
    auto flush = [&]() -> bool {
        if (part.empty() || part.size() > 2)
            return false;
        if (part.size() == 1)
            part.insert(part.begin(), '0');
        if (!out.empty())
            out += ':';
        out += part;
        part.clear();
        ++parts;
        return true;
    };
    for (char c : mac) {
        if (c == ':' || c == '-') {
            if (!flush())
                return {};
        } else if (std::isxdigit(static_cast<unsigned char>(c))) {
            part += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        } else {
            return {};
        }
    }
    if (!flush() || parts != 6)
        return {};
    return out;
}

} // namespace server
