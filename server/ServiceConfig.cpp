#include "server/ServiceConfig.h"

namespace server {

std::string ServiceConfig::defaultVersionText(const std::string& url, const std::string& lineEnd)
{
    return "major=2" + lineEnd + "minor=1" + lineEnd + "build=0" + lineEnd + "url=" + url + lineEnd;
}

} // namespace server
