#pragma once
// Whole-file writes that never leave a half-written file: write a temporary file
// beside the target, fsync it, rename it over the target, fsync the folder.
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

namespace platform {

// `beforeRename` is a test hook: when it answers false the write stops there, as a
// crash would, leaving the old file in place.
bool writeFileAtomically(const std::filesystem::path& path, const std::string& contents, unsigned mode = 0600,
                         const std::function<bool()>& beforeRename = {});

std::optional<std::string> readWholeFile(const std::filesystem::path& path);

// Creates the folder (and parents) with the given mode when it does not exist.
bool ensurePrivateDirectory(const std::filesystem::path& dir, unsigned mode = 0700);

} // namespace platform
