#pragma once
// Whole-file writes that never leave a half-written file: write a temporary file
// beside the target, fsync it, rename it over the target, fsync the folder.
#include <cstddef>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

namespace platform {

// `beforeRename` is a test hook: when it answers false the write stops there, as a
// crash would, leaving the old file in place.
bool writeFileAtomically(const std::filesystem::path& path, const std::string& contents, unsigned mode = 0600,
                         const std::function<bool()>& beforeRename = {});

// A file the user may name, read whole: only a regular file is opened (a FIFO would
// block the reader, a device might never end), and never more than `maxBytes` of it.
struct RegularFileRead {
    enum class Status { Read, Absent, NotRegular, TooLarge, Unreadable };
    Status status = Status::Unreadable;
    std::string text; // when Read
    int error = 0; // errno when Absent or Unreadable
    bool ok() const { return status == Status::Read; }
    // Why the file was not read, for a message ("is not a regular file" ...).
    std::string why() const;
};
RegularFileRead readRegularFile(const std::filesystem::path& path, std::size_t maxBytes);

// A regular file of at most 64 MiB; nothing for anything else.
std::optional<std::string> readWholeFile(const std::filesystem::path& path);

// Creates the folder (and parents) with the given mode when it does not exist.
bool ensurePrivateDirectory(const std::filesystem::path& dir, unsigned mode = 0700);

} // namespace platform
