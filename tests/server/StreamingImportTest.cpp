// Imports read as streams: memory held stays bounded whatever the file's size, batches
// reach the store as they fill, a stop between batches keeps what was stored.
#include "server/CsvReader.h"
#include "server/HotspotImporter.h"
#include "server/ProgressLine.h"

#include <gtest/gtest.h>

#include <sstream>
#include <streambuf>

using namespace server;

namespace {

// Rows made up as they are read, so the input is never whole anywhere.
class GeneratedCsv : public std::streambuf {
public:
    // The get area starts on the header, so the reader sees it before underflow makes any row;
    // that header is why 200000 rows read as 200001 records.
    explicit GeneratedCsv(std::size_t rows)
        : m_rows(rows)
    {
        m_line = "mac,ssid,pwd,lat,lng,display_name\n";
        setg(m_line.data(), m_line.data(), m_line.data() + m_line.size());
    }

protected:
    // Called only once the get area is used up, so m_line can be overwritten here: nothing still
    // points into the previous row's text.
    int_type underflow() override
    {
        // Past m_rows generated rows the stream ends.
        if (m_next >= m_rows)
            return traits_type::eof();
        char mac[32];
        // The row number's four bytes become the last four octets, e.g. m_next 258 gives
        // 00:1d:00:00:01:02, so every good row has a distinct mac.
        std::snprintf(mac, sizeof mac, "00:1d:%02x:%02x:%02x:%02x", unsigned(m_next >> 24) & 0xff,
                      unsigned(m_next >> 16) & 0xff, unsigned(m_next >> 8) & 0xff, unsigned(m_next) & 0xff);
        // Every tenth row is unusable, every seventh quotes a comma and a line break.
        m_line = std::string(m_next % 10 == 9 ? "bad" : mac) + (m_next % 7 == 0 ? ",\"Cafe, \"\"A\"\"\nB\"" : ",Shop") +
            ",pw,31." + std::to_string(m_next % 1000) + ",121.5,人民广场\r\n";
        ++m_next;
        setg(m_line.data(), m_line.data(), m_line.data() + m_line.size());
        // Returns the first character without consuming it; setg has already left the read
        // position there.
        return traits_type::to_int_type(m_line[0]);
    }

private:
    std::size_t m_rows;
    std::size_t m_next = 0;
    std::string m_line;
};

// Stands in for a store: it records what the importer hands over, so batch sizes and totals can be
// checked without a database.
struct Collected {
    std::vector<std::size_t> batchSizes;
    std::size_t stored = 0;
    std::vector<std::string> problems;
    ImportSink sink()
    {
        ImportSink s;
        // Reports the whole batch as stored, so outcome.stored should equal the sum of batchSizes.
        s.store = [this](std::vector<Hotspot>& batch) {
            batchSizes.push_back(batch.size());
            stored += batch.size();
            return batch.size();
        };
        s.problem = [this](const std::string& p) { problems.push_back(p); };
        return s;
    }
};

} // namespace

// 200000 rows of roughly 50 bytes each: reading must not grow with input size.
TEST(CsvReader, HoldsOneChunkAndOneRecordHoweverLongTheInput)
{
    GeneratedCsv source(200000); // about 10 MB
    std::istream in(&source);
    CsvReader reader(in, 4096);
    std::vector<std::string> fields;
    std::size_t records = 0;
    while (reader.next(fields)) {
        ++records;
        ASSERT_EQ(fields.size(), 6u) << "record " << records;
    }
    EXPECT_TRUE(reader.error().empty()) << reader.error();
    EXPECT_EQ(records, 200001u);
    // 9u << 20 is 9437184 bytes, so nearly all of the generated text passed through.
    EXPECT_GT(reader.consumed(), 9u << 20);
    // Memory held is at most one chunk plus a record up to the 4096 cap passed to the constructor.
    EXPECT_LE(reader.peakHeld(), CsvReader::kChunk + 4096);
}

TEST(CsvReader, QuotesLineEndsAndCapsAcrossChunkBoundaries)
{
    struct Case {
        std::string text;
        std::vector<std::vector<std::string>> records;
        bool malformed;
    };
    std::string longField(CsvReader::kChunk + 100, 'x'); // crosses a chunk boundary
    // The cases are a BOM that is dropped, a blank CRLF line that yields no record, doubled quotes
    // inside a quoted comma, and an empty last field; a lone CR ending a record; an unclosed quote
    // at the end; a quoted field past the 200000 cap; and empty input, which yields nothing and no
    // error.
    const Case cases[] = {
        {"\xEF\xBB\xBF"
         "a,b\r\n\r\n\"x,\"\"y\"\"\",\n",
         {{"a", "b"}, {"x,\"y\"", ""}},
         false},
        {"a,\"" + longField + "\"\rb", {{"a", longField}, {"b"}}, false},
        {"a\n\"open", {{"a"}}, true},
        {"a\n\"" + std::string(300000, 'y'), {{"a"}}, true}, // past the record cap
        {"", {}, false},
    };
    for (const auto& c : cases) {
        std::istringstream in(c.text);
        CsvReader reader(in, 200000);
        std::vector<std::vector<std::string>> records;
        std::vector<std::string> fields;
        while (reader.next(fields))
            records.push_back(fields);
        // Records read before a malformed tail are still returned.
        EXPECT_EQ(records, c.records) << c.text.substr(0, 40);
        EXPECT_EQ(!reader.error().empty(), c.malformed) << c.text.substr(0, 40);
    }
}

// Of 25000 rows, those with m_next % 10 == 9 are unusable: 2500 skipped and 22500 stored.
TEST(HotspotImporter, StoresCsvInBatchesAndStopsBetweenThem)
{
    {
        GeneratedCsv source(25000);
        std::istream in(&source);
        Collected got;
        auto outcome = HotspotImporter::importCsv(in, got.sink(), 1000);
        EXPECT_TRUE(outcome.readable);
        EXPECT_FALSE(outcome.stopped);
        EXPECT_EQ(outcome.records, 25000u);
        EXPECT_EQ(outcome.skipped, 2500u);
        EXPECT_EQ(got.stored, 22500u);
        EXPECT_EQ(outcome.stored, 22500u);
        for (std::size_t size : got.batchSizes)
            EXPECT_LE(size, 1000u);
        EXPECT_EQ(got.problems.size(), 2500u);
        // The first bad row is m_next 9, the tenth data row; counting the header as row 1 makes it
        // row 11.
        EXPECT_EQ(got.problems.front(), "row 11: no valid mac");
    }
    {
        GeneratedCsv source(25000);
        std::istream in(&source);
        Collected got;
        auto sink = got.sink();
        // Stopping is checked between batches, so it stops after exactly two full batches.
        sink.stopRequested = [&] { return got.stored >= 2000; };
        auto outcome = HotspotImporter::importCsv(in, sink, 1000);
        EXPECT_TRUE(outcome.stopped);
        EXPECT_EQ(got.stored, 2000u);
        EXPECT_EQ(outcome.stored, 2000u);
        // Two thousand good rows take about 2223 rows, because one row in ten is skipped, so a
        // stop between batches reads little beyond them.
        EXPECT_LT(outcome.records, 2300u);
    }
    {
        // A malformed tail ends the reading; the batches before it stay stored.
        std::string text = "mac,ssid,pwd,lat,lng\n";
        for (int i = 0; i < 30; ++i)
            text += "00:1d:0f:aa:bb:" + std::to_string(10 + i) + ",S,p,31.2,121.4\n";
        // The quote never closes, so the reader fails at the end of input; the 30 good rows had
        // already gone out in three batches of 10.
        text += "00:1d:0f:aa:cc:01,\"open,p,31,121\n";
        std::istringstream in(text);
        Collected got;
        auto outcome = HotspotImporter::importCsv(in, got.sink(), 10);
        EXPECT_FALSE(outcome.readable);
        EXPECT_EQ(got.stored, 30u);
        ASSERT_FALSE(got.problems.empty());
        EXPECT_NE(got.problems.back().find("unclosed quote"), std::string::npos) << got.problems.back();
    }
}

// Twelve objects, each with a nested extra field that has to be skipped, then a bare 7 as entry
// 13.
TEST(HotspotImporter, ReadsJsonEntryByEntryWithinACap)
{
    std::string text = "[";
    for (int i = 0; i < 12; ++i)
        text += std::string(i ? "," : "") + R"({"mac":"00:1d:0f:aa:bb:)" + std::to_string(10 + i) +
            R"(","ssid":"S","pwd":"p","lat":31.2,"lng":121.4,"extra":[1,{"x":[]}]})";
    text += ",7]";
    {
        std::istringstream in(text);
        Collected got;
        auto sink = got.sink();
        auto outcome = HotspotImporter::importJson(in, sink, 5);
        EXPECT_TRUE(outcome.readable);
        // Batches of 5 over 12 good entries give 5, 5 and 2.
        EXPECT_EQ(got.batchSizes, (std::vector<std::size_t>{5, 5, 2}));
        EXPECT_EQ(outcome.skipped, 1u);
        EXPECT_EQ(got.problems, std::vector<std::string>{"entry 13: not an object"});
    }
    {
        std::istringstream in(text);
        Collected got;
        auto sink = got.sink();
        sink.stopRequested = [&] { return got.stored >= 5; };
        auto outcome = HotspotImporter::importJson(in, sink, 5);
        EXPECT_TRUE(outcome.stopped);
        EXPECT_EQ(got.stored, 5u);
    }
    // Each input is expected to be unreadable and to store nothing: an object rather than an
    // array, padding and a string each twice the entry cap, 100 levels of nesting, and a truncated
    // entry.
    const std::string refused[] = {
        R"({"mac":"00:1d:0f:aa:bb:01"})",
        "[" + std::string(HotspotImporter::kMaxEntryBytes * 2, ' ') + "1]",
        R"([{"ssid":")" + std::string(HotspotImporter::kMaxEntryBytes * 2, 'a') + R"("}])",
        "[" + std::string(100, '[') + std::string(100, ']') + "]",
        R"([{"mac":"00:1d:0f:aa:bb:01",)",
    };
    for (const auto& bad : refused) {
        std::istringstream in(bad);
        Collected got;
        EXPECT_FALSE(HotspotImporter::importJson(in, got.sink()).readable) << bad.substr(0, 40);
        EXPECT_EQ(got.stored, 0u);
    }
}

TEST(ProgressLine, RedrawsInPlaceOnATerminalAndOnlySummarisesElsewhere)
{
    double now = 100.0;
    std::ostringstream terminal;
    ProgressLine line(terminal, true, "seeding", [&] { return now; });
    now += 2.0;
    line.update(20000, 0.2);
    // 20000 in 2 s is 10000/s; 20% done after 2 s leaves 2 / 0.2 − 2 = 8 s.
    EXPECT_EQ(terminal.str(), "\rseeding: 20000 hotspots, 10000/s, 20%, 8.0 s left");
    now += 0.1;
    // Only 0.1 s has passed since the last redraw.
    line.update(21000, 0.21); // too soon to redraw
    EXPECT_EQ(terminal.str().find("21000"), std::string::npos);
    now += 0.2;
    line.update(23000, -1); // no total known: no time left
    // 23000 over 2.3 s is still 10000/s; trailing spaces blank the rest of the longer line drawn
    // before.
    EXPECT_NE(terminal.str().find("\rseeding: 23000 hotspots, 10000/s   "), std::string::npos) << terminal.str();
    line.write("seeded 23000 hotspots");
    // 49 spaces is the length of the longest progress line drawn, which is wiped before the final
    // message goes on its own line.
    EXPECT_TRUE(terminal.str().ends_with("\r" + std::string(49, ' ') + "\rseeded 23000 hotspots\n")) << terminal.str();

    std::ostringstream log;
    // Not a terminal: updates write nothing and only write() reaches the log.
    ProgressLine quiet(log, false, "seeding", [&] { return now; });
    now += 1.0;
    quiet.update(5, 0.5);
    EXPECT_EQ(log.str(), "");
    quiet.write("seeded 10 hotspots in " + ProgressLine::duration(quiet.elapsed()));
    EXPECT_EQ(log.str(), "seeded 10 hotspots in 1.0 s\n");
    // 125 s is 2 minutes and 5 seconds, with the seconds padded to two digits.
    EXPECT_EQ(ProgressLine::duration(125), "2 min 05 s");
}
