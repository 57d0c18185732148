/*
 * Reads hotspot records from CSV or JSON streams, checks each one, and hands usable ones through a
 * Batcher to the caller's ImportSink in batches. importCsv maps header names to column positions
 * and reads rows through CsvReader. importJson wraps the stream in a CountingBuffer and uses the
 * nlohmann parser callback to take each top-level array entry as it completes and then discard it,
 * so the document is never held whole. Both routes fill a record through readFields and finish, so
 * a CSV cell and a JSON member pass the same checks. importFile picks the format by extension, and
 * fromCsv and fromJson run the streaming path with a sink that keeps every hotspot.
 */
#include "server/HotspotImporter.h"

#include "platform/foundation/DecimalNumber.h"
#include "server/CsvReader.h"
#include "server/HotspotStore.h"
#include "server/RegularFile.h"

#include <nlohmann/json.hpp>

#include <ext/stdio_filebuf.h>

#include <algorithm>
#include <map>
#include <optional>
#include <sstream>
#include <streambuf>

namespace server {

namespace {

// Checks and completes one record; answers the problem, or empty when it is usable.
std::string finish(Hotspot& h, const std::optional<double>& lat, const std::optional<double>& lng)
{
    // An empty result means the mac was rejected. h.mac is overwritten only after every check has
    // passed.
    std::string mac = Hotspot::normaliseMac(h.mac);
    if (mac.empty())
        return "no valid mac";
    // decimalNumber gives no value when the text is not a number, so a missing or non-numeric lat
    // or lng lands here as well.
    if (!lat || !lng || !HotspotStore::validPosition(*lat, *lng))
        return "no valid position";
    if (h.ssid.empty())
        return "no ssid";
    h.mac = mac;
    h.lat = *lat;
    h.lng = *lng;
    // An absent ishot or qid column or key reads as empty and is stored as "0".
    if (h.ishot.empty())
        h.ishot = "0";
    if (h.qid.empty())
        h.qid = "0";
    return {};
}

// Fills `h` from its named fields (CSV cells or JSON members alike); the problem text,
// empty when the hotspot is usable.
template <typename Field> std::string readFields(const Field& field, Hotspot& h)
{
    // The field reader gives an empty string for any name it lacks, so pwd, display_name and alt
    // may stay empty.
    h.mac = field("mac");
    h.ssid = field("ssid");
    h.pwd = field("pwd");
    h.displayName = field("display_name");
    h.ishot = field("ishot");
    h.qid = field("qid");
    h.alt = field("alt");
    // lat and lng are parsed from text, so JSON numbers, which are dumped to text, and JSON
    // strings take the same path.
    return finish(h, platform::decimalNumber(field("lat")), platform::decimalNumber(field("lng")));
}

// Collects hotspots into batches and hands each full one to the sink.
class Batcher {
public:
    // A batch size of 0 becomes 1, so each record is then stored as soon as it is added.
    Batcher(const ImportSink& sink, std::size_t size, ImportOutcome& outcome)
        : m_sink(sink)
        , m_size(std::max<std::size_t>(size, 1))
        , m_outcome(outcome)
    {
        m_batch.reserve(m_size);
    }

    void add(Hotspot h) { m_batch.push_back(std::move(h)); }
    // Counts the record as skipped and reports it. note only reports, and it is used for
    // whole-input problems, which do not count as skips.
    void skip(const std::string& problem)
    {
        ++m_outcome.skipped;
        note(problem);
    }
    void note(const std::string& problem)
    {
        if (m_sink.problem)
            m_sink.problem(problem);
    }
    // Stores a full batch (any batch when `last`); false when the import is to stop.
    bool flush(std::size_t bytes, bool last)
    {
        // flush runs after every record. With a batch of 5000, calls after records 1 to 4999
        // return here, and the call after record 5000 stores them.
        if (m_batch.size() < m_size && !last)
            return true;
        if (!m_batch.empty() && m_sink.store)
            m_outcome.stored += m_sink.store(m_batch);
        m_batch.clear();
        if (m_sink.progress)
            m_sink.progress(bytes, m_outcome.stored);
        // A stop is asked for only after a full batch has been stored, so stopping leaves nothing
        // pending.
        if (!last && m_sink.stopRequested && m_sink.stopRequested()) {
            m_outcome.stopped = true;
            return false;
        }
        return true;
    }

private:
    const ImportSink& m_sink;
    std::size_t m_size;
    ImportOutcome& m_outcome;
    std::vector<Hotspot> m_batch;
};

// Passes a stream's bytes through, counting them and refusing to let one JSON entry
// grow past its cap.
class CountingBuffer : public std::streambuf {
public:
    struct TooLong { };

    explicit CountingBuffer(std::istream& in)
        : m_in(in)
        , m_chunk(CsvReader::kChunk)
    {
    }
    // Counts bytes the parser has taken, which is the bytes read from the stream less those still
    // unread in the current chunk. For example, after two refills of n bytes with 10 bytes of the
    // second one taken, it is n + 10.
    std::size_t consumed() const { return m_consumed - static_cast<std::size_t>(egptr() - gptr()); }
    void entryStarts() { m_entryStart = consumed(); }

protected:
    int_type underflow() override
    {
        // The cap is checked only at a refill, so an entry can run up to one chunk past
        // kMaxEntryBytes before it is refused. The throw unwinds out of the parser to importJson's
        // handler.
        if (consumed() - m_entryStart > HotspotImporter::kMaxEntryBytes)
            throw TooLong{};
        m_in.read(m_chunk.data(), static_cast<std::streamsize>(m_chunk.size()));
        auto n = static_cast<std::size_t>(m_in.gcount());
        // Only an empty read ends the stream. A short final read is still passed on.
        if (n == 0)
            return traits_type::eof();
        m_consumed += n;
        // The same chunk is refilled each time, which is why consumed subtracts the unread part
        // rather than tracking pointers.
        setg(m_chunk.data(), m_chunk.data(), m_chunk.data() + n);
        return traits_type::to_int_type(m_chunk[0]);
    }

private:
    std::istream& m_in;
    std::vector<char> m_chunk;
    std::size_t m_consumed = 0;
    std::size_t m_entryStart = 0;
};

// Thrown from inside the parser callback to unwind out of json::parse when the sink asks to stop.
struct Stopped { };

// Read through with every hotspot kept, as the small-input forms answer.
ImportResult collect(const std::function<ImportOutcome(const ImportSink&)>& read)
{
    ImportResult result;
    ImportSink sink;
    // Every hotspot is moved into the result and all are reported as stored. No stopRequested is
    // set, so a collected import runs to the end.
    sink.store = [&](std::vector<Hotspot>& batch) {
        for (auto& h : batch)
            result.hotspots.push_back(std::move(h));
        return batch.size();
    };
    // Gathers both per-record skips and whole-input messages.
    sink.problem = [&](const std::string& problem) { result.problems.push_back(problem); };
    result.readable = read(sink).readable;
    return result;
}

} // namespace

ImportOutcome HotspotImporter::importCsv(std::istream& in, const ImportSink& sink, std::size_t batch)
{
    ImportOutcome outcome;
    Batcher batcher(sink, batch, outcome);
    CsvReader reader(in);
    std::vector<std::string> row;
    // The first row must be the header. If it cannot be read, the whole input is unreadable.
    if (!reader.next(row)) {
        outcome.readable = false;
        batcher.note(reader.error().empty() ? "not CSV with a header row" : reader.error());
        return outcome;
    }
    std::map<std::string, std::size_t> column;
    for (std::size_t i = 0; i < row.size(); ++i)
        column.emplace(row[i], i);
    // Only these five columns are required. Optional ones and cells missing from short rows read
    // as empty through the cell lambda below.
    for (const char* required : {"mac", "ssid", "pwd", "lat", "lng"}) {
        if (!column.count(required)) {
            outcome.readable = false;
            batcher.note(std::string("header has no column ") + required);
            return outcome;
        }
    }
    // The header counts as row 1, so the first data row is reported as "row 2".
    std::size_t number = 1;
    while (reader.next(row)) {
        ++number;
        ++outcome.records;
        auto cell = [&](const char* name) -> std::string {
            auto it = column.find(name);
            return it != column.end() && it->second < row.size() ? row[it->second] : std::string();
        };
        Hotspot h;
        std::string problem = readFields(cell, h);
        if (problem.empty())
            batcher.add(std::move(h));
        else
            batcher.skip("row " + std::to_string(number) + ": " + problem);
        // Returning here skips the final flush. Nothing is lost, because a stop comes only right
        // after a full batch was stored and cleared.
        if (!batcher.flush(reader.consumed(), false))
            return outcome;
    }
    // A read error after some rows leaves earlier batches stored. The pending partial batch is
    // still flushed below.
    if (!reader.error().empty()) {
        outcome.readable = false;
        batcher.note(reader.error());
    }
    batcher.flush(reader.consumed(), true);
    return outcome;
}

ImportOutcome HotspotImporter::importJson(std::istream& in, const ImportSink& sink, std::size_t batch)
{
    using nlohmann::json;
    ImportOutcome outcome;
    Batcher batcher(sink, batch, outcome);
    CountingBuffer counted(in);
    std::istream source(&counted);
    bool array = false;
    std::size_t index = 0;

    // Runs inside the parser callback. entryStarts is called when an entry is reached, so the byte
    // cap then measures the span up to the next entry.
    auto entry = [&](const json& value) {
        ++index;
        ++outcome.records;
        counted.entryStarts();
        if (!value.is_object())
            return batcher.skip("entry " + std::to_string(index) + ": not an object");
        // Strings are taken as they are and numbers as their JSON text, so "lat": 31.2 and "lat":
        // "31.2" read alike. Booleans, null, arrays and objects read as absent.
        auto text = [&](const char* key) -> std::string {
            auto it = value.find(key);
            if (it == value.end())
                return {};
            if (it->is_string())
                return it->get<std::string>();
            if (it->is_number())
                return it->dump();
            return {};
        };
        Hotspot h;
        std::string problem = readFields(text, h);
        if (problem.empty())
            batcher.add(std::move(h));
        else
            batcher.skip("entry " + std::to_string(index) + ": " + problem);
        if (!batcher.flush(counted.consumed(), false))
            throw Stopped{};
    };
    // Each entry of the top-level array is handled as soon as it is read, then dropped.
    auto callback = [&](int depth, json::parse_event_t event, json& parsed) -> bool {
        if (depth == 0 && event == json::parse_event_t::array_start)
            array = true;
        // A top-level object is discarded at once. array stays false, which is reported as "not a
        // JSON array".
        if (depth == 0 && event == json::parse_event_t::object_start)
            return false; // not an array: skipped unkept
        // Deep nesting is refused the same way as an overlong entry.
        if (depth > 32)
            throw CountingBuffer::TooLong{};
        // Only events for entries directly inside the top-level array are handled. Everything
        // deeper keeps building the current entry.
        if (depth != 1 || !array)
            return true;
        // A scalar entry arrives as a value, and an object or array entry at its end. Returning
        // false discards the parsed entry, so the top-level array never grows.
        if (event == json::parse_event_t::value || event == json::parse_event_t::object_end ||
            event == json::parse_event_t::array_end) {
            entry(parsed);
            return false;
        }
        return true;
    };
    try {
        // With exceptions off, a syntax error gives a discarded document instead of a throw.
        json document = json::parse(source, callback, false);
        if (!array || document.is_discarded()) {
            outcome.readable = false;
            // A syntax error inside the array is charged to the entry after the last one handled.
            batcher.note(array ? "entry " + std::to_string(index + 1) + ": not JSON" : "not a JSON array");
        }
    } catch (const Stopped&) {
        return outcome;
    } catch (const CountingBuffer::TooLong&) {
        // An overlong or over-deep input before any array was seen is reported as not an array.
        outcome.readable = false;
        batcher.note(!array ? "not a JSON array"
                            : "entry " + std::to_string(index + 1) + ": nested too deep or longer than " +
                             std::to_string(kMaxEntryBytes) + " bytes");
    }
    // Pending hotspots are stored even when the input ended malformed, as readable=false promises.
    batcher.flush(counted.consumed(), true);
    return outcome;
}

ImportOutcome HotspotImporter::importFile(const std::string& path, const ImportSink& sink, std::size_t batch)
{
    RegularFile file(path);
    if (!file.ok()) {
        if (sink.problem)
            sink.problem("cannot read " + path + ": " + file.error());
        ImportOutcome outcome;
        outcome.readable = false;
        return outcome;
    }
    // Read through the descriptor that was checked, not the path opened again.
    __gnu_cxx::stdio_filebuf<char> buffer(file.release(), std::ios::in | std::ios::binary);
    // The buffer reads the descriptor that RegularFile opened and checked, in binary mode.
    std::istream in(&buffer);
    // The match is case-sensitive, so "x.JSON" is read as CSV.
    bool json = path.size() >= 5 && path.compare(path.size() - 5, 5, ".json") == 0;
    return json ? importJson(in, sink, batch) : importCsv(in, sink, batch);
}

ImportResult HotspotImporter::fromCsv(const std::string& text)
{
    // Uses the default batch size. The stream lives only inside the lambda that collect calls.
    return collect([&](const ImportSink& sink) {
        std::istringstream in(text);
        return importCsv(in, sink);
    });
}

ImportResult HotspotImporter::fromJson(const std::string& text)
{
    return collect([&](const ImportSink& sink) {
        std::istringstream in(text);
        return importJson(in, sink);
    });
}

} // namespace server
