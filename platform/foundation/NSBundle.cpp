/*
 * Answers bundle queries from the current environment's info map and resource folder, so every
 * call reads whatever env() holds at that moment.
 */
#include "platform/foundation/NSBundle.h"

#include "platform/foundation/Environment.h"

namespace platform {

NSBundle& NSBundle::mainBundle()
{
    static NSBundle bundle;
    return bundle;
}

std::optional<std::string> NSBundle::objectForInfoDictionaryKey(const std::string& key) const
{
    const auto& info = env().bundleInfo;
    auto it = info.find(key);
    if (it == info.end())
        return std::nullopt;
    return it->second;
}

std::filesystem::path NSBundle::resourcePath() const { return env().resourceDir; }

} // namespace platform
