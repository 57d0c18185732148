#pragma once
// Reads CSV records (RFC 4180 quoting, LF or CR LF line ends) from a stream a chunk at a
// time, so a file of any size is read with a fixed amount of memory: one chunk and one
// record, whose size is capped. A record past the cap ends the reading as malformed; it
// is nearly always an unclosed quote swallowing the rest of the file.
#include <cstddef>
#include <istream>
#include <string>
#include <vector>

namespace server {

class CsvReader {
public:
    static constexpr std::size_t kChunk = 64 * 1024;

    explicit CsvReader(std::istream& in, std::size_t maxRecordBytes = 256 * 1024);

    // The next record; false at the end of the input or when it is malformed (error()).
    bool next(std::vector<std::string>& fields);
    // Empty unless reading stopped on malformed input.
    const std::string& error() const { return m_error; }
    // Bytes taken from the stream so far.
    std::size_t consumed() const { return m_consumed; }
    // The most bytes held at once (chunk and record), for checking the bound.
    std::size_t peakHeld() const { return m_peak; }

private:
    bool fill();

    std::istream& m_in;
    std::size_t m_maxRecord;
    std::vector<char> m_chunk;
    std::size_t m_pos = 0;
    std::size_t m_len = 0;
    std::size_t m_consumed = 0;
    std::size_t m_peak = 0;
    std::size_t m_record = 0; // records read, for error messages
    bool m_bomChecked = false;
    std::string m_error;
};

} // namespace server
