/*
 * Runs Triple-DES through OpenSSL's EVP interface, with Base64 around it for the other two forms.
 * LDfwDESWithECB checks the key length, the operation and the data size, sets up a context with
 * the cached cipher, and runs one update and one final call into a buffer sized for padding. The
 * byte Base64 form decodes before decrypting and encodes after encrypting. The text form turns the
 * text into bytes first and passes the result through UTF8Text::textFromUTF8.
 */
#include "service/DESEncryptOrDecrypt.h"

#include "service/LDFWGTMBase64.h"
#include "service/UTF8Text.h"

#include <openssl/evp.h>

#include <climits>
#include <memory>

namespace DESEncryptOrDecrypt {
namespace {

constexpr std::size_t kKeyLength = 24;
constexpr std::size_t kBlockSize = 8;

// Fetched once: an implicit fetch on every call costs a provider look-up.
const EVP_CIPHER* cipherFor(bool ecb)
{
    // Each static is fetched once and never freed; a failed fetch stays null, and every later call
    // in that mode then answers nothing.
    static EVP_CIPHER* const ecbCipher = EVP_CIPHER_fetch(nullptr, "DES-EDE3-ECB", nullptr);
    static EVP_CIPHER* const cbcCipher = EVP_CIPHER_fetch(nullptr, "DES-EDE3-CBC", nullptr);
    return ecb ? ecbCipher : cbcCipher;
}

struct ContextDeleter {
    void operator()(EVP_CIPHER_CTX* context) const { EVP_CIPHER_CTX_free(context); }
};

} // namespace

std::optional<Bytes> LDfwDESWithECB(const Bytes& data, bool ecb, int encryptOrDecrypt, std::string_view key)
{
    if (key.size() < kKeyLength)
        return std::nullopt;
    if (encryptOrDecrypt != kCCEncrypt && encryptOrDecrypt != kCCDecrypt)
        return std::nullopt;
    // This limit keeps the data size plus a block of output within int, the type that
    // EVP_CipherUpdate takes.
    if (data.size() > static_cast<std::size_t>(INT_MAX) - 2 * kBlockSize)
        return std::nullopt;
    const EVP_CIPHER* cipher = cipherFor(ecb);
    if (cipher == nullptr)
        return std::nullopt;
    std::unique_ptr<EVP_CIPHER_CTX, ContextDeleter> context(EVP_CIPHER_CTX_new());
    if (!context)
        return std::nullopt;

    const auto* keyBytes = reinterpret_cast<const unsigned char*>(key.data());
    // In CBC mode the key's first 8 bytes serve as the initial vector; ECB takes none.
    const unsigned char* iv = ecb ? nullptr : keyBytes;
    int encrypt = encryptOrDecrypt == kCCEncrypt ? 1 : 0;
    if (EVP_CipherInit_ex2(context.get(), cipher, keyBytes, iv, encrypt, nullptr) != 1)
        return std::nullopt;

    // Room for one block of padding; decryption never grows.
    Bytes out((data.size() + kBlockSize) / kBlockSize * kBlockSize);
    // With the sizing above, 16 input bytes get room for 24, 17 get 24, and 7 get 8.
    int written = 0;
    int finalWritten = 0;
    if (EVP_CipherUpdate(context.get(), out.data(), &written, data.data(), static_cast<int>(data.size())) != 1)
        return std::nullopt;
    // When decrypting, the final call fails on wrong padding or on input that is not whole blocks.
    if (EVP_CipherFinal_ex(context.get(), out.data() + written, &finalWritten) != 1)
        return std::nullopt;
    out.resize(static_cast<std::size_t>(written + finalWritten));
    return out;
}

std::optional<Bytes> LDfwDESBase64WithECB(const Bytes& data, bool ecb, int encryptOrDecrypt, std::string_view key)
{
    if (encryptOrDecrypt == kCCDecrypt) {
        auto cipherText = LDFWGTMBase64::decodeData(data);
        if (!cipherText)
            return std::nullopt;
        return LDfwDESWithECB(*cipherText, ecb, kCCDecrypt, key);
    }
    auto cipherText = LDfwDESWithECB(data, ecb, encryptOrDecrypt, key);
    if (!cipherText)
        return std::nullopt;
    return LDFWGTMBase64::encodeData(*cipherText);
}

std::optional<std::string> LDfwDESBase64WithECB(std::string_view text, bool ecb, int encryptOrDecrypt,
                                                std::string_view key)
{
    auto result = LDfwDESBase64WithECB(toBytes(text), ecb, encryptOrDecrypt, key);
    if (!result)
        return std::nullopt;
    return UTF8Text::textFromUTF8(*result);
}

} // namespace DESEncryptOrDecrypt
