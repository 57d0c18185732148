#pragma once
// Three-key Triple-DES (EDE) with PKCS#7 padding, in electronic-codebook mode (every
// caller) or cipher-block chaining with the first 8 key bytes as the initial vector.
// The key is the first 24 bytes of the key text; a shorter key is refused. Any failure
// (short key, wrong padding, a ciphertext that is not whole blocks, bad Base64, text
// that is not UTF-8) answers nothing.
#include "platform/foundation/Bytes.h"

#include <optional>
#include <string>
#include <string_view>

namespace DESEncryptOrDecrypt {

enum Operation : int { kCCEncrypt = 0, kCCDecrypt = 1 };

std::optional<Bytes> LDfwDESWithECB(const Bytes& data, bool ecb, int encryptOrDecrypt, std::string_view key);

// Decryption takes Base64 in; encryption gives Base64 out (standard alphabet, padded).
std::optional<Bytes> LDfwDESBase64WithECB(const Bytes& data, bool ecb, int encryptOrDecrypt, std::string_view key);
std::optional<std::string> LDfwDESBase64WithECB(std::string_view text, bool ecb, int encryptOrDecrypt,
                                                std::string_view key);

} // namespace DESEncryptOrDecrypt
