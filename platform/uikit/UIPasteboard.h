#pragma once
// The general pasteboard, over the environment's pasteboard service.
#include <optional>
#include <string>

namespace platform {

class UIPasteboard {
public:
    static UIPasteboard& generalPasteboard();
    void setString(const std::string& text);
    std::optional<std::string> string() const;
};

} // namespace platform
