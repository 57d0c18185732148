/*
 * Splits a byte stream into CSV records while holding only one fixed-size chunk and the record
 * being built. next() pulls bytes from the buffer and calls fill() whenever it runs dry. Quote
 * state lives only inside one next() call. A malformed record stores a message in m_error, and
 * every later next() then returns false.
 */
#include "server/CsvReader.h"

namespace server {

CsvReader::CsvReader(std::istream& in, std::size_t maxRecordBytes)
    : m_in(in)
    , m_maxRecord(maxRecordBytes)
    , m_chunk(kChunk)
{
}

bool CsvReader::fill()
{
    if (!m_in)
        return false;
    m_in.read(m_chunk.data(), static_cast<std::streamsize>(m_chunk.size()));
    m_len = static_cast<std::size_t>(m_in.gcount());
    m_pos = 0;
    m_consumed += m_len;
    // A UTF-8 byte order mark is skipped only at the start of the first chunk.
    if (!m_bomChecked && m_len >= 3 && m_chunk[0] == '\xEF' && m_chunk[1] == '\xBB' && m_chunk[2] == '\xBF')
        m_pos = 3;
    m_bomChecked = true;
    return m_len > 0;
}

bool CsvReader::next(std::vector<std::string>& fields)
{
    fields.clear();
    if (!m_error.empty())
        return false;
    std::string field;
    std::size_t held = 0;
    bool quoted = false;
    bool afterQuote = false; // a quote inside a quoted field: either its end or an escaped quote
    bool any = false; // the record has begun
    for (;;) {
        if (m_pos >= m_len && !fill()) {
            // A quote as the very last byte closes its field, so only a field still open is an
            // error.
            if (quoted && !afterQuote) {
                m_error = "record " + std::to_string(m_record + 1) + ": unclosed quote";
                return false;
            }
            if (!any)
                return false;
            fields.push_back(std::move(field));
            ++m_record;
            return true;
        }
        char c = m_chunk[m_pos++];
        // held counts every byte of the record, separators included, so the cap bounds the whole
        // record.
        if (++held > m_maxRecord) {
            m_error = "record " + std::to_string(m_record + 1) + ": longer than " + std::to_string(m_maxRecord) +
                " bytes (an unclosed quote?)";
            return false;
        }
        if (held + m_chunk.size() > m_peak)
            m_peak = held + m_chunk.size();
        if (quoted) {
            if (afterQuote) {
                afterQuote = false;
                if (c == '"') {
                    field.push_back('"');
                    continue;
                }
                // For "ab"x the x lands here and is appended, giving the field abx.
                quoted = false; // the quote closed the field; c is read below
            } else {
                if (c == '"')
                    afterQuote = true;
                else
                    field.push_back(c);
                continue;
            }
        }
        // A quote opens a field only at its start, so a"b keeps both quotes as literal text.
        if (c == '"' && field.empty()) {
            quoted = true;
            any = true;
        } else if (c == ',') {
            fields.push_back(std::move(field));
            field.clear();
            any = true;
        } else if (c == '\n' || c == '\r') {
            if (c == '\r') {
                // A CR ending one chunk may have its LF at the start of the next, so the buffer is
                // refilled to look.
                if (m_pos >= m_len)
                    fill();
                if (m_pos < m_len && m_chunk[m_pos] == '\n')
                    ++m_pos;
            }
            if (!any && field.empty())
                continue; // blank line
            fields.push_back(std::move(field));
            ++m_record;
            return true;
        } else {
            field.push_back(c);
            any = true;
        }
    }
}

} // namespace server
