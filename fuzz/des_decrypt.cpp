// Triple-DES decryption of arbitrary bytes, raw and Base64-wrapped, in both modes:
// never a crash, and whatever decrypts encrypts back to the same ciphertext.
#include "service/DESEncryptOrDecrypt.h"

#include <cstdlib>

using namespace DESEncryptOrDecrypt;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static constexpr std::string_view kKey = "0123456789abcdef01234567";
    if (size == 0)
        return 0;
    const bool ecb = (data[0] & 1) != 0;
    const Bytes input(data + 1, data + size);

    if (auto clear = LDfwDESWithECB(input, ecb, kCCDecrypt, kKey)) {
        if (clear->size() >= input.size() || input.size() % 8 != 0)
            std::abort();
        if (LDfwDESWithECB(*clear, ecb, kCCEncrypt, kKey) != input)
            std::abort();
    }
    if (auto clear = LDfwDESBase64WithECB(input, ecb, kCCDecrypt, kKey)) {
        auto sealed = LDfwDESBase64WithECB(*clear, ecb, kCCEncrypt, kKey);
        if (!sealed || LDfwDESBase64WithECB(*sealed, ecb, kCCDecrypt, kKey) != clear)
            std::abort();
    }
    std::string_view text(reinterpret_cast<const char*>(input.data()), input.size());
    (void)LDfwDESBase64WithECB(text, ecb, kCCDecrypt, kKey);
    return 0;
}
