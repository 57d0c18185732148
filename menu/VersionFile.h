#pragma once
// The version file on the web host, read the way the update check reads it: lines
// "major=", "minor=", "build=" compose the newest version in file order, "url=" gives
// the address (a later one wins). A key's value is its line with every occurrence of
// the key removed; nothing is trimmed. Versions compare as plain strings, byte by
// byte, so "1.10.0" is not newer than "1.9.0".
#include "platform/foundation/Bytes.h"

#include <cstddef>
#include <optional>
#include <string>

class VersionFile {
public:
    enum class Outcome { UpToDate, NewVersion, NoInformation };

    struct Contents {
        std::string version; // empty when no key was found or the body is not UTF-8
        std::optional<std::string> url;
    };

    // The largest file the check accepts; the file names a version and an address.
    static constexpr std::size_t kMaxBodyBytes = 64 * 1024;

    // `separator` is "\r\n" on the list screen. Linear in the body's length.
    static Contents parse(const Bytes& body, const std::string& separator);
    static bool isNewer(const std::string& composed, const std::string& installed) { return composed > installed; }
    // No body: no information. A newer version without an address: no information.
    static Outcome outcome(const std::optional<Bytes>& body, const std::string& separator, const std::string& installed,
                           std::optional<std::string>* url = nullptr);
};
