#pragma once
// Where the window was, across runs: its frame (desktop coordinates) in window.json in
// the data folder, beside the user defaults and written the same way (atomically, 0600).
// A file that is missing, unreadable or holds no usable frame is as if never written.
#include "platform/uikit/UIKitTypes.h"

#include <filesystem>
#include <optional>

namespace shell {

class WindowMemory {
public:
    explicit WindowMemory(std::filesystem::path dataDir)
        : m_file(std::move(dataDir) / "window.json")
    {
    }

    std::optional<platform::CGRect> load() const;
    bool save(const platform::CGRect& frame) const;
    const std::filesystem::path& file() const { return m_file; }

private:
    std::filesystem::path m_file;
};

} // namespace shell
