#pragma once
// The Apple80211 functions of the system's IPConfiguration library, resolved by name.
// On this system the five functions speak JSON text where the phone's speak property
// lists:
//   int Apple80211Open(void** handle);
//   int Apple80211BindToInterface(void* handle, const char* interfaceName);
//   int Apple80211Scan(void* handle, const char** list, const char* parameters);
//       `list` receives a JSON array of scan dictionaries, owned by the library and
//       valid until the next call on that handle; null or "[]" when nothing was seen.
//   int Apple80211Associate(void* handle, const char* network, int reserved);
//   int Apple80211Close(void* handle);
// Any library that offers these names serves; tests build one.
#include <memory>
#include <string>

namespace platform {

class Apple80211Library {
public:
    using OpenFn = int (*)(void**);
    using CloseFn = int (*)(void*);
    using BindFn = int (*)(void*, const char*);
    using ScanFn = int (*)(void*, const char**, const char*);
    using AssociateFn = int (*)(void*, const char*, int);

    // Nothing, with the reason in `error`, when the library cannot be loaded or lacks a
    // function: then there is no Apple80211 path at all.
    static std::unique_ptr<Apple80211Library> load(const std::string& path, std::string* error = nullptr);
    ~Apple80211Library() = default; // the library stays loaded, as the platform's does

    OpenFn open = nullptr;
    CloseFn close = nullptr;
    BindFn bind = nullptr;
    ScanFn scan = nullptr;
    AssociateFn associate = nullptr;

private:
    Apple80211Library() = default;
};

// Where the library is looked for, per environment; the platform's own path by default,
// which does not exist on Linux.
struct Apple80211Settings {
    std::string libraryPath = "/System/Library/SystemConfiguration/IPConfiguration.bundle/IPConfiguration";
};
Apple80211Settings& apple80211Settings();

} // namespace platform
