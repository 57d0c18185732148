#pragma once
// Hotspots from a file: CSV with a header row naming the columns, or JSON (an array of
// objects). Columns and keys: mac, ssid, pwd, lat, lng, and optionally display_name,
// ishot, qid, alt. Rows that lack a valid mac or position are reported and skipped.
// Files are read as a stream and handed on in batches, so memory stays bounded however
// large the file is.
#include "server/Hotspot.h"

#include <functional>
#include <istream>
#include <string>
#include <vector>

namespace server {

struct ImportResult {
    std::vector<Hotspot> hotspots;
    std::vector<std::string> problems; // one line per skipped row
    bool readable = true; // false when the file as a whole could not be read
};

struct ImportSink {
    // Stores a batch; answers how many were stored.
    std::function<std::size_t(std::vector<Hotspot>&)> store;
    // A row that was skipped, or why reading ended early.
    std::function<void(const std::string&)> problem;
    // Asked between batches; true ends the import there.
    std::function<bool()> stopRequested;
    // After each batch: bytes read so far and hotspots stored so far.
    std::function<void(std::size_t bytes, std::size_t stored)> progress;
};

struct ImportOutcome {
    std::size_t records = 0; // rows or entries read
    std::size_t stored = 0;
    std::size_t skipped = 0;
    bool readable = true; // false when reading ended on malformed input (batches before stay)
    bool stopped = false; // ended early by stopRequested
};

class HotspotImporter {
public:
    static constexpr std::size_t kBatch = 5000;
    // Past this, one JSON entry is refused: no single entry may hold the memory.
    static constexpr std::size_t kMaxEntryBytes = 256 * 1024;

    static ImportOutcome importCsv(std::istream& in, const ImportSink& sink, std::size_t batch = kBatch);
    static ImportOutcome importJson(std::istream& in, const ImportSink& sink, std::size_t batch = kBatch);
    // By the file name's extension (.json, otherwise CSV); unreadable when it cannot be opened.
    static ImportOutcome importFile(const std::string& path, const ImportSink& sink, std::size_t batch = kBatch);

    // The whole text at once, every hotspot kept: for small inputs and tests.
    static ImportResult fromCsv(const std::string& text);
    static ImportResult fromJson(const std::string& text);
};

} // namespace server
