#include "platform/wifi/Apple80211.h"

#include "platform/foundation/PerEnvironment.h"

#include <dlfcn.h>

namespace platform {

std::unique_ptr<Apple80211Library> Apple80211Library::load(const std::string& path, std::string* error)
{
    auto fail = [error](std::string why) -> std::unique_ptr<Apple80211Library> {
        if (error)
            *error = std::move(why);
        return nullptr;
    };
    void* handle = dlopen(path.c_str(), RTLD_LAZY | RTLD_GLOBAL);
    if (!handle) {
        const char* why = dlerror();
        return fail(why ? why : "cannot load " + path);
    }
    std::unique_ptr<Apple80211Library> library(new Apple80211Library);
    auto find = [handle](const char* name) { return dlsym(handle, name); };
    library->open = reinterpret_cast<OpenFn>(find("Apple80211Open"));
    library->close = reinterpret_cast<CloseFn>(find("Apple80211Close"));
    library->bind = reinterpret_cast<BindFn>(find("Apple80211BindToInterface"));
    library->scan = reinterpret_cast<ScanFn>(find("Apple80211Scan"));
    library->associate = reinterpret_cast<AssociateFn>(find("Apple80211Associate"));
    if (!library->open || !library->close || !library->bind || !library->scan || !library->associate)
        return fail(path + " lacks an Apple80211 function");
    return library;
}

Apple80211Settings& apple80211Settings() { return *PerEnvironment<Apple80211Settings>::get(); }

} // namespace platform
