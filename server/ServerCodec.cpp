#include "server/ServerCodec.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/md5.h>
#include <sys/random.h>

#include <array>
#include <memory>

namespace server {

namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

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

std::optional<Bytes> tripleDes(const Bytes& input, std::string_view key, bool encrypt)
{
    if (key.size() != 24)
        return std::nullopt;
    if (!encrypt && (input.empty() || input.size() % 8 != 0))
        return std::nullopt;
    std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)> ctx(EVP_CIPHER_CTX_new(), EVP_CIPHER_CTX_free);
    if (!ctx)
        return std::nullopt;
    const auto* keyBytes = reinterpret_cast<const unsigned char*>(key.data());
    if (EVP_CipherInit_ex(ctx.get(), EVP_des_ede3_ecb(), nullptr, keyBytes, nullptr, encrypt ? 1 : 0) != 1)
        return std::nullopt;
    Bytes out(input.size() + 16);
    int written = 0;
    int tail = 0;
    if (EVP_CipherUpdate(ctx.get(), out.data(), &written, input.data(), static_cast<int>(input.size())) != 1)
        return std::nullopt;
    if (EVP_CipherFinal_ex(ctx.get(), out.data() + written, &tail) != 1)
        return std::nullopt;
    out.resize(static_cast<std::size_t>(written + tail));
    return out;
}

} // namespace

std::string ServerCodec::md5Hex(std::string_view data)
{
    std::array<unsigned char, EVP_MAX_MD_SIZE> digest{};
    unsigned int length = 0;
    EVP_Digest(data.data(), data.size(), digest.data(), &length, EVP_md5(), nullptr);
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
    text.reserve((data.size() + 2) / 3 * 4);
    std::size_t i = 0;
    for (; i + 3 <= data.size(); i += 3) {
        unsigned v = (data[i] << 16) | (data[i + 1] << 8) | data[i + 2];
        text += kAlphabet[(v >> 18) & 63];
        text += kAlphabet[(v >> 12) & 63];
        text += kAlphabet[(v >> 6) & 63];
        text += kAlphabet[v & 63];
    }
    if (data.size() - i == 1) {
        unsigned v = data[i] << 16;
        text += kAlphabet[(v >> 18) & 63];
        text += kAlphabet[(v >> 12) & 63];
        text += "==";
    } else if (data.size() - i == 2) {
        unsigned v = (data[i] << 16) | (data[i + 1] << 8);
        text += kAlphabet[(v >> 18) & 63];
        text += kAlphabet[(v >> 12) & 63];
        text += kAlphabet[(v >> 6) & 63];
        text += '=';
    }
    return text;
}

std::optional<Bytes> ServerCodec::base64Decode(std::string_view text)
{
    if (text.empty() || text.size() % 4 != 0)
        return std::nullopt;
    Bytes out;
    out.reserve(text.size() / 4 * 3);
    for (std::size_t i = 0; i < text.size(); i += 4) {
        const bool last = i + 4 == text.size();
        int pad = 0;
        unsigned v = 0;
        for (std::size_t j = 0; j < 4; ++j) {
            char c = text[i + j];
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
        out.push_back(static_cast<std::uint8_t>(v >> 16));
        if (pad < 2)
            out.push_back(static_cast<std::uint8_t>(v >> 8));
        if (pad < 1)
            out.push_back(static_cast<std::uint8_t>(v));
    }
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
    auto cipher = tripleDesEncrypt(toBytes(clear), key);
    if (!cipher)
        return std::nullopt;
    return base64Encode(*cipher);
}

std::optional<std::string> ServerCodec::openText(std::string_view base64, std::string_view key)
{
    auto cipher = base64Decode(base64);
    if (!cipher)
        return std::nullopt;
    auto clear = tripleDesDecrypt(*cipher, key);
    if (!clear)
        return std::nullopt;
    return toString(*clear);
}

std::string ServerCodec::randomHex(std::size_t count)
{
    Bytes bytes(count);
    std::size_t filled = 0;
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
    return CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
}

} // namespace server
