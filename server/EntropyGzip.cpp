#include "server/EntropyGzip.h"

#include <zlib.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <queue>
#include <vector>

namespace server {

namespace {

constexpr int kEndOfBlock = 256;
constexpr int kLiterals = 257; // the bytes and the end of the block; no lengths are used
constexpr int kMaxLiteralBits = 15;
constexpr int kMaxLengthCodeBits = 7;
// The order in which the code lengths of the code-length alphabet are sent.
constexpr std::array<int, 19> kLengthCodeOrder = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};

// Huffman code lengths for `freq`, none longer than `limit`. Symbols never used get no
// code; at least two get one, so that the code is complete as inflaters require.
std::vector<std::uint8_t> codeLengths(std::vector<std::uint64_t> freq, int limit)
{
    const std::size_t n = freq.size();
    std::size_t used = static_cast<std::size_t>(std::count_if(freq.begin(), freq.end(), [](auto f) { return f; }));
    for (std::size_t i = 0; used < 2 && i < n; ++i)
        if (freq[i] == 0) {
            freq[i] = 1;
            ++used;
        }
    for (;;) {
        // Nodes 0..n-1 are the symbols; parents follow.
        std::vector<int> parent(2 * n, -1);
        using Entry = std::pair<std::uint64_t, int>;
        std::priority_queue<Entry, std::vector<Entry>, std::greater<>> queue;
        for (std::size_t i = 0; i < n; ++i)
            if (freq[i])
                queue.push({freq[i], static_cast<int>(i)});
        int next = static_cast<int>(n);
        while (queue.size() > 1) {
            auto [fa, a] = queue.top();
            queue.pop();
            auto [fb, b] = queue.top();
            queue.pop();
            parent[static_cast<std::size_t>(a)] = parent[static_cast<std::size_t>(b)] = next;
            queue.push({fa + fb, next++});
        }
        std::vector<std::uint8_t> lengths(n, 0);
        std::vector<int> depth(static_cast<std::size_t>(next), 0);
        bool fits = true;
        for (int node = next - 2; node >= 0; --node) { // parents come after their children
            int up = parent[static_cast<std::size_t>(node)];
            if (up < 0)
                continue;
            depth[static_cast<std::size_t>(node)] = depth[static_cast<std::size_t>(up)] + 1;
            if (node < static_cast<int>(n)) {
                lengths[static_cast<std::size_t>(node)] =
                    static_cast<std::uint8_t>(depth[static_cast<std::size_t>(node)]);
                fits = fits && depth[static_cast<std::size_t>(node)] <= limit;
            }
        }
        if (fits)
            return lengths;
        // Too deep: flatten the counts and build again; it ends, as equal counts give a
        // balanced tree.
        for (auto& f : freq)
            if (f)
                f = (f >> 1) | 1;
    }
}

// Canonical codes (RFC 1951 3.2.2), bit-reversed for a stream written low bit first.
std::vector<std::uint16_t> canonicalCodes(const std::vector<std::uint8_t>& lengths)
{
    std::array<int, 16> count{};
    for (auto length : lengths)
        ++count[length];
    count[0] = 0;
    std::array<int, 16> next{};
    for (int bits = 1, code = 0; bits < 16; ++bits) {
        code = (code + count[static_cast<std::size_t>(bits) - 1]) << 1;
        next[static_cast<std::size_t>(bits)] = code;
    }
    std::vector<std::uint16_t> codes(lengths.size(), 0);
    for (std::size_t i = 0; i < lengths.size(); ++i) {
        int length = lengths[i];
        if (length == 0)
            continue;
        int code = next[static_cast<std::size_t>(length)]++;
        int reversed = 0;
        for (int b = 0; b < length; ++b)
            reversed |= ((code >> b) & 1) << (length - 1 - b);
        codes[i] = static_cast<std::uint16_t>(reversed);
    }
    return codes;
}

// Writes low bit first into a buffer sized beforehand, four bytes at a time.
class BitWriter {
public:
    explicit BitWriter(char* at)
        : m_at(at)
    {
    }
    void put(std::uint32_t bits, int count)
    {
        m_bits |= static_cast<std::uint64_t>(bits) << m_count;
        m_count += count;
        if (m_count >= 32) {
            const auto word = static_cast<std::uint32_t>(m_bits);
            const unsigned char bytes[4] = {static_cast<unsigned char>(word), static_cast<unsigned char>(word >> 8),
                                            static_cast<unsigned char>(word >> 16),
                                            static_cast<unsigned char>(word >> 24)};
            std::memcpy(m_at, bytes, 4);
            m_at += 4;
            m_bits >>= 32;
            m_count -= 32;
        }
    }
    // Where the stream ends, its last byte padded with zero bits.
    char* finish()
    {
        for (; m_count > 0; m_count -= 8, m_bits >>= 8)
            *m_at++ = static_cast<char>(m_bits & 0xff);
        return m_at;
    }

private:
    char* m_at;
    std::uint64_t m_bits = 0;
    int m_count = 0;
};

struct LengthSymbol {
    std::uint8_t symbol;
    std::uint8_t extra; // the repeat count's extra bits' value
};

// The literal and distance code lengths, run-length coded with symbols 16, 17 and 18.
std::vector<LengthSymbol> runLengths(const std::vector<std::uint8_t>& lengths)
{
    std::vector<LengthSymbol> out;
    for (std::size_t i = 0; i < lengths.size();) {
        std::uint8_t value = lengths[i];
        std::size_t run = 1;
        while (i + run < lengths.size() && lengths[i + run] == value)
            ++run;
        std::size_t left = run;
        if (value == 0) {
            while (left >= 11) {
                std::size_t take = std::min<std::size_t>(left, 138);
                out.push_back({18, static_cast<std::uint8_t>(take - 11)});
                left -= take;
            }
            if (left >= 3) {
                out.push_back({17, static_cast<std::uint8_t>(left - 3)});
                left = 0;
            }
        } else {
            out.push_back({value, 0});
            --left;
            while (left >= 3) {
                std::size_t take = std::min<std::size_t>(left, 6);
                out.push_back({16, static_cast<std::uint8_t>(take - 3)});
                left -= take;
            }
        }
        for (; left > 0; --left)
            out.push_back({value, 0});
        i += run;
    }
    return out;
}

void putLittleEndian32(std::string& out, std::uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<char>((value >> (8 * i)) & 0xff));
}

} // namespace

std::string entropyGzip(std::string_view data)
{
    std::vector<std::uint64_t> freq(kLiterals, 0);
    for (unsigned char byte : data)
        ++freq[byte];
    freq[kEndOfBlock] = 1;
    const auto literalLengths = codeLengths(freq, kMaxLiteralBits);
    const auto literalCodes = canonicalCodes(literalLengths);

    // No distance is ever sent, but the block names a complete code for them: two of one bit.
    std::vector<std::uint8_t> allLengths = literalLengths;
    allLengths.push_back(1);
    allLengths.push_back(1);
    const auto runs = runLengths(allLengths);
    std::vector<std::uint64_t> lengthFreq(19, 0);
    for (const auto& r : runs)
        ++lengthFreq[r.symbol];
    const auto lengthCodeLengths = codeLengths(lengthFreq, kMaxLengthCodeBits);
    const auto lengthCodes = canonicalCodes(lengthCodeLengths);
    int sentLengthCodes = 19;
    while (sentLengthCodes > 4 &&
           lengthCodeLengths[static_cast<std::size_t>(kLengthCodeOrder[sentLengthCodes - 1])] == 0)
        --sentLengthCodes;

    std::string out;
    constexpr std::size_t kHeader = 10;
    // The block's own header is at most 3 + 14 + 19 * 3 + 259 * 14 bits.
    out.resize(kHeader + 512 + data.size() * kMaxLiteralBits / 8 + 16);
    std::memcpy(out.data(), "\x1f\x8b\x08\x00\x00\x00\x00\x00\x00\x03", kHeader); // deflate, no name or time, Unix
    BitWriter bits(out.data() + kHeader);
    bits.put(1, 1); // the final block
    bits.put(2, 2); // dynamic Huffman codes
    bits.put(kLiterals - 257, 5);
    bits.put(2 - 1, 5);
    bits.put(static_cast<std::uint32_t>(sentLengthCodes - 4), 4);
    for (int i = 0; i < sentLengthCodes; ++i)
        bits.put(lengthCodeLengths[static_cast<std::size_t>(kLengthCodeOrder[static_cast<std::size_t>(i)])], 3);
    for (const auto& r : runs) {
        bits.put(lengthCodes[r.symbol], lengthCodeLengths[r.symbol]);
        if (r.symbol == 16)
            bits.put(r.extra, 2);
        else if (r.symbol == 17)
            bits.put(r.extra, 3);
        else if (r.symbol == 18)
            bits.put(r.extra, 7);
    }
    for (unsigned char byte : data)
        bits.put(literalCodes[byte], literalLengths[byte]);
    bits.put(literalCodes[kEndOfBlock], literalLengths[kEndOfBlock]);
    out.resize(static_cast<std::size_t>(bits.finish() - out.data()));

    uLong crc = crc32(0L, Z_NULL, 0);
    for (std::size_t at = 0; at < data.size();) { // crc32 takes at most 4 GiB at once
        auto take = static_cast<uInt>(std::min<std::size_t>(data.size() - at, 1u << 30));
        crc = crc32(crc, reinterpret_cast<const Bytef*>(data.data() + at), take);
        at += take;
    }
    putLittleEndian32(out, static_cast<std::uint32_t>(crc));
    putLittleEndian32(out, static_cast<std::uint32_t>(data.size())); // the size modulo 2^32, as gzip has it
    return out;
}

} // namespace server
