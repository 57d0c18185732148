#pragma once
// The clear text of a nearby answer's list, written straight into one buffer: a JSON
// array of entries with the keys in sorted order, strings as a general JSON writer would
// give them (UTF-8 kept, invalid bytes replaced), positions as shortest decimal text.
#include "server/HotspotStore.h"

#include <string>
#include <string_view>
#include <vector>

namespace server {

class NearbyListWriter {
public:
    static void append(std::string& out, const std::vector<NearbyHit>& hits);
    // A JSON string literal, quotes included.
    static void appendString(std::string& out, std::string_view text);
};

} // namespace server
