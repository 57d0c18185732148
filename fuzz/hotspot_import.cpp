// The import readers, CSV and JSON (chosen by the first byte): no crash, every record read
// is either stored or reported, and what is stored is a usable hotspot.
#include "server/CsvReader.h"
#include "server/HotspotImporter.h"
#include "server/HotspotStore.h"

#include <cstdlib>
#include <sstream>
#include <string>

using namespace server;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    const bool json = data[0] & 1;
    // The first byte chose the reader; the rest is the document both readers see.
    std::istringstream in(std::string(reinterpret_cast<const char*>(data) + 1, size - 1));
    std::size_t stored = 0;
    ImportSink sink;
    sink.store = [&](std::vector<Hotspot>& batch) {
        // Batches must hold 1 to 3 records, the batch size passed to both importers below.
        if (batch.empty() || batch.size() > 3)
            std::abort();
        for (const auto& h : batch) {
            // A stored hotspot needs a MAC already in normal form, a valid position and a
            // non-empty SSID.
            if (Hotspot::normaliseMac(h.mac) != h.mac || !HotspotStore::validPosition(h.lat, h.lng) || h.ssid.empty())
                std::abort();
        }
        stored += batch.size();
        return batch.size();
    };
    auto outcome = json ? HotspotImporter::importJson(in, sink, 3) : HotspotImporter::importCsv(in, sink, 3);
    // The sink's count must match the importer's, and stored plus skipped must account for every
    // record read.
    if (outcome.stored != stored || outcome.stored + outcome.skipped != outcome.records)
        std::abort();

    std::istringstream again(std::string(reinterpret_cast<const char*>(data) + 1, size - 1));
    // The fields of each row may total at most this 64-byte limit, and the reader's peak buffer at
    // most one chunk beyond it.
    CsvReader reader(again, 64);
    std::vector<std::string> fields;
    while (reader.next(fields)) {
        std::size_t bytes = 0;
        for (const auto& f : fields)
            bytes += f.size();
        if (bytes > 64)
            std::abort();
    }
    if (reader.peakHeld() > CsvReader::kChunk + 64)
        std::abort();
    return 0;
}
