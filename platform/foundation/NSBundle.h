#pragma once
// The main bundle's information values ("CFBundleShortVersionString",
// "CFBundleDisplayName" ...) and its resource folder.
#include <filesystem>
#include <optional>
#include <string>

namespace platform {

class NSBundle {
public:
    static NSBundle& mainBundle();
    std::optional<std::string> objectForInfoDictionaryKey(const std::string& key) const;
    std::filesystem::path resourcePath() const;
};

} // namespace platform
