/*
 * Provides the encodings of requests and answers: MD5 hex digests, standard padded base64,
 * Triple-DES in ECB mode through OpenSSL with its default padding, random hex and constant-time
 * comparison. Sealing encrypts text and appends its base64 form to a caller's string, and opening
 * reverses that, rejecting malformed base64 or ciphertext. The cipher and the digest are looked up
 * once per process, while the cipher context and the sealing buffer are kept per thread, so
 * threads do not share them.
 */
#include "server/ServerCodec.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/md5.h>
#include <sys/random.h>

#include <array>
#include <limits>
#include <memory>

namespace server {

namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Inverse of kAlphabet, with -1 for anything else, including '=', which base64Decode handles
// before calling.
int alphabetIndex(char c)
{
    if (c >= 'A' && c <= 'Z')
        return c - 'A';
    if (c >= 'a' && c <= 'z')
        return c - 'a' + 26;
    if (c >= '0' && c <= '9')
        return c - '0' + 52;
    if (c == '+')
        return 62;
    if (c == '/')
        return 63;
    return -1;
}

// Fetched once: an implicit fetch per call looks the algorithm up under a global lock.
const EVP_CIPHER* tripleDesEcb()
{
    static const EVP_CIPHER* cipher = [] {
        const EVP_CIPHER* fetched = EVP_CIPHER_fetch(nullptr, "DES-EDE3-ECB", nullptr);
        // Falls back to the built-in cipher when the fetch returns null.
        return fetched ? fetched : EVP_des_ede3_ecb();
    }();
    return cipher;
}

// One context per thread, re-initialised per use: no allocation per call.
EVP_CIPHER_CTX* threadContext()
{
    struct Holder {
        // If allocation fails ctx is null, which tripleDes checks and reports as a failure.
        EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
        ~Holder() { EVP_CIPHER_CTX_free(ctx); }
    };
    thread_local Holder holder;
    return holder.ctx;
}

// Writes the result to `out` (resized to fit); false when the key or input is unusable.
bool tripleDes(const std::uint8_t* input, std::size_t size, std::string_view key, bool encrypt, std::uint8_t* out,
               std::size_t& written)
{
    // The int bound keeps size plus a padding block within OpenSSL's int lengths.
    if (key.size() != 24 || size > std::size_t(std::numeric_limits<int>::max() - 16))
        return false;
    // Ciphertext comes in whole 8-byte blocks, so empty or partial input cannot decrypt.
    if (!encrypt && (size == 0 || size % 8 != 0))
        return false;
    EVP_CIPHER_CTX* ctx = threadContext();
    if (!ctx)
        return false;
    const auto* keyBytes = reinterpret_cast<const unsigned char*>(key.data());
    if (EVP_CipherInit_ex(ctx, tripleDesEcb(), nullptr, keyBytes, nullptr, encrypt ? 1 : 0) != 1)
        return false;
    int body = 0;
    int tail = 0;
    if (EVP_CipherUpdate(ctx, out, &body, input, static_cast<int>(size)) != 1)
        return false;
    // Final adds the padding block when encrypting, and checks and strips it when decrypting, so a
    // bad pad fails here; for example 5 bytes encrypt to 8, and 8 bytes encrypt to 16.
    if (EVP_CipherFinal_ex(ctx, out + body, &tail) != 1)
        return false;
    written = static_cast<std::size_t>(body + tail);
    return true;
}

std::optional<Bytes> tripleDes(const Bytes& input, std::string_view key, bool encrypt)
{
    // The 16 spare bytes cover the at most 8 that padding adds.
    Bytes out(input.size() + 16);
    std::size_t written = 0;
    if (!tripleDes(input.data(), input.size(), key, encrypt, out.data(), written))
        return std::nullopt;
    out.resize(written);
    return out;
}

} // namespace

std::string ServerCodec::md5Hex(std::string_view data)
{
    // Fetched once, for the same reason as the cipher.
    static const EVP_MD* md5 = [] {
        const EVP_MD* fetched = EVP_MD_fetch(nullptr, "MD5", nullptr);
        return fetched ? fetched : EVP_md5();
    }();
    std::array<unsigned char, EVP_MAX_MD_SIZE> digest{};
    unsigned int length = 0;
    EVP_Digest(data.data(), data.size(), digest.data(), &length, md5, nullptr);
    static constexpr char hex[] = "0123456789abcdef";
    std::string text;
    text.reserve(length * 2);
    for (unsigned int i = 0; i < length; ++i) {
        text.push_back(hex[digest[i] >> 4]);
        text.push_back(hex[digest[i] & 0x0f]);
    }
    return text;
}

std::string ServerCodec::base64Encode(const Bytes& data)
{
    std::string text;
    appendBase64(text, data.data(), data.size());
    return text;
}

void ServerCodec::appendBase64(std::string& text, const std::uint8_t* data, std::size_t size)
{
    std::size_t at = text.size();
    // Output is 4 characters per started group of 3 bytes: 5 bytes give (5+2)/3*4 = 8.
    text.resize(at + (size + 2) / 3 * 4);
    char* out = text.data() + at;
    std::size_t i = 0;
    for (; i + 3 <= size; i += 3) {
        unsigned v = (unsigned(data[i]) << 16) | (unsigned(data[i + 1]) << 8) | data[i + 2];
        *out++ = kAlphabet[(v >> 18) & 63];
        *out++ = kAlphabet[(v >> 12) & 63];
        *out++ = kAlphabet[(v >> 6) & 63];
        *out++ = kAlphabet[v & 63];
    }
    // One leftover byte yields two characters and "==", and two leftover bytes yield three
    // characters and "=".
    if (size - i == 1) {
        unsigned v = unsigned(data[i]) << 16;
        *out++ = kAlphabet[(v >> 18) & 63];
        *out++ = kAlphabet[(v >> 12) & 63];
        *out++ = '=';
        *out++ = '=';
    } else if (size - i == 2) {
        unsigned v = (unsigned(data[i]) << 16) | (unsigned(data[i + 1]) << 8);
        *out++ = kAlphabet[(v >> 18) & 63];
        *out++ = kAlphabet[(v >> 12) & 63];
        *out++ = kAlphabet[(v >> 6) & 63];
        *out++ = '=';
    }
}

std::optional<Bytes> ServerCodec::base64Decode(std::string_view text)
{
    if (text.empty() || text.size() % 4 != 0)
        return std::nullopt;
    // Room for 3 bytes per group; n gains one byte fewer for each '=', and out is cut to n at the
    // end.
    Bytes out(text.size() / 4 * 3);
    std::size_t n = 0;
    for (std::size_t i = 0; i < text.size(); i += 4) {
        const bool last = i + 4 == text.size();
        int pad = 0;
        unsigned v = 0;
        for (std::size_t j = 0; j < 4; ++j) {
            char c = text[i + j];
            // '=' is accepted only in the third or fourth place of the last group; a letter after
            // it fails through pad > 0.
            if (c == '=' && last && j >= 2) {
                ++pad;
                v <<= 6;
                continue;
            }
            int index = alphabetIndex(c);
            if (index < 0 || pad > 0)
                return std::nullopt;
            v = (v << 6) | static_cast<unsigned>(index);
        }
        // Leftover bits of the last character must be zero.
        if ((pad == 1 && (v & 0xff)) || (pad == 2 && (v & 0xffff)))
            return std::nullopt;
        out[n++] = static_cast<std::uint8_t>(v >> 16);
        if (pad < 2)
            out[n++] = static_cast<std::uint8_t>(v >> 8);
        if (pad < 1)
            out[n++] = static_cast<std::uint8_t>(v);
    }
    out.resize(n);
    return out;
}

std::optional<Bytes> ServerCodec::tripleDesEncrypt(const Bytes& clear, std::string_view key)
{
    return tripleDes(clear, key, true);
}

std::optional<Bytes> ServerCodec::tripleDesDecrypt(const Bytes& cipher, std::string_view key)
{
    return tripleDes(cipher, key, false);
}

std::optional<std::string> ServerCodec::sealText(std::string_view clear, std::string_view key)
{
    std::string text;
    if (!appendSealed(text, clear, key))
        return std::nullopt;
    return text;
}

bool ServerCodec::appendSealed(std::string& text, std::string_view clear, std::string_view key)
{
    // Reused per thread: an answer's ciphertext is the largest buffer of a request.
    thread_local Bytes cipher;
    // Resized to the clear text plus padding room before each use, because tripleDes writes into
    // it directly.
    cipher.resize(clear.size() + 16);
    std::size_t written = 0;
    if (!tripleDes(reinterpret_cast<const std::uint8_t*>(clear.data()), clear.size(), key, true, cipher.data(),
                   written))
        return false;
    appendBase64(text, cipher.data(), written);
    // A buffer grown past 1 MiB is freed so that one large answer does not stay held by the
    // thread.
    if (cipher.capacity() > (1u << 20))
        Bytes().swap(cipher);
    return true;
}

std::optional<std::string> ServerCodec::openText(std::string_view base64, std::string_view key)
{
    auto cipher = base64Decode(base64);
    if (!cipher)
        return std::nullopt;
    // Sized like the encryption buffer, then cut to what was written.
    std::string clear(cipher->size() + 16, '\0');
    std::size_t written = 0;
    if (!tripleDes(cipher->data(), cipher->size(), key, false, reinterpret_cast<std::uint8_t*>(clear.data()), written))
        return std::nullopt;
    clear.resize(written);
    return clear;
}

std::string ServerCodec::randomHex(std::size_t count)
{
    Bytes bytes(count);
    std::size_t filled = 0;
    // getrandom may return fewer bytes or -1, so the loop repeats until count bytes are filled.
    while (filled < count) {
        ssize_t n = getrandom(bytes.data() + filled, count - filled, 0);
        if (n > 0)
            filled += static_cast<std::size_t>(n);
    }
    static constexpr char hex[] = "0123456789abcdef";
    std::string text;
    for (auto b : bytes) {
        text.push_back(hex[b >> 4]);
        text.push_back(hex[b & 0x0f]);
    }
    return text;
}

bool ServerCodec::constantTimeEquals(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    // CRYPTO_memcmp takes the same time wherever the first difference is; only the length check
    // returns early.
    return CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
}

} // namespace server
