// Base64 and Triple-DES throughput on 1 MiB. The Triple-DES pair runs our wrapper and
// OpenSSL's EVP interface on the same data, so their ratio is the wrapper's overhead.
#include "service/DESEncryptOrDecrypt.h"
#include "service/LDFWGTMBase64.h"

#include <benchmark/benchmark.h>
#include <openssl/evp.h>

#include <string>

namespace {

// 1 MiB of input for every benchmark here.
constexpr std::size_t kSize = 1 << 20;
constexpr std::string_view kKey = "0123456789abcdef01234567";

// Builds deterministic pseudo-random bytes, so every run encodes and ciphers the same data.
Bytes sampleData()
{
    Bytes data(kSize);
    std::uint32_t state = 123456789;
    for (auto& byte : data) {
        // A linear congruential step that wraps modulo 2^32 through uint32_t arithmetic. The top
        // byte is taken because the low bits of such a generator cycle with short periods.
        state = state * 1664525u + 1013904223u;
        byte = static_cast<std::uint8_t>(state >> 24);
    }
    return data;
}

void BM_Base64Encode(benchmark::State& state)
{
    const Bytes data = sampleData();
    for (auto _ : state)
        benchmark::DoNotOptimize(LDFWGTMBase64::encodeData(data));
    // Throughput counts the raw input bytes, not the longer encoded output.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * data.size()));
}
BENCHMARK(BM_Base64Encode);

// Throughput counts the encoded input, which is what the decoder reads.
void BM_Base64Decode(benchmark::State& state)
{
    // The data is encoded once outside the timed loop, so only decoding is measured.
    const Bytes encoded = *LDFWGTMBase64::encodeData(sampleData());
    for (auto _ : state)
        benchmark::DoNotOptimize(LDFWGTMBase64::decodeData(encoded));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * encoded.size()));
}
BENCHMARK(BM_Base64Decode);

// MIME-style lines of 76 characters with CR LF: the blank-skipping path every 19 groups.
void BM_Base64DecodeWithLineBreaks(benchmark::State& state)
{
    const Bytes encoded = *LDFWGTMBase64::encodeData(sampleData());
    Bytes wrapped;
    // The encoded text, about 1.4 million characters, is split into lines of 76 characters, which
    // gives about 18,400 lines. Each line gets CR LF, and the last line may be shorter.
    for (std::size_t i = 0; i < encoded.size(); i += 76) {
        wrapped.insert(wrapped.end(), encoded.begin() + static_cast<long>(i),
                       encoded.begin() + static_cast<long>(std::min(i + 76, encoded.size())));
        wrapped.push_back('\r');
        wrapped.push_back('\n');
    }
    for (auto _ : state)
        benchmark::DoNotOptimize(LDFWGTMBase64::decodeData(wrapped));
    // Throughput includes the CR LF bytes, since the decoder reads them too.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * wrapped.size()));
}
BENCHMARK(BM_Base64DecodeWithLineBreaks);

void BM_WebSafeDecodeUnpadded(benchmark::State& state)
{
    const Bytes encoded = *LDFWGTMBase64::webSafeEncodeData(sampleData(), false);
    for (auto _ : state)
        benchmark::DoNotOptimize(LDFWGTMBase64::webSafeDecodeData(encoded));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * encoded.size()));
}
BENCHMARK(BM_WebSafeDecodeUnpadded);

void BM_TripleDESWrapper(benchmark::State& state)
{
    // The argument selects encryption or decryption using the wrapper's own operation constants.
    const int operation = static_cast<int>(state.range(0));
    Bytes input = sampleData();
    // For decryption the sample is encrypted first, so the timed loop deciphers real ciphertext of
    // the same data.
    if (operation == DESEncryptOrDecrypt::kCCDecrypt)
        input = *DESEncryptOrDecrypt::LDfwDESWithECB(input, true, DESEncryptOrDecrypt::kCCEncrypt, kKey);
    for (auto _ : state)
        benchmark::DoNotOptimize(DESEncryptOrDecrypt::LDfwDESWithECB(input, true, operation, kKey));
    // For decryption this counts the ciphertext, the length actually read.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * input.size()));
}
BENCHMARK(BM_TripleDESWrapper)
    ->Arg(DESEncryptOrDecrypt::kCCEncrypt)
    ->Arg(DESEncryptOrDecrypt::kCCDecrypt)
    ->Unit(benchmark::kMillisecond);

// The same cipher, key and data straight through EVP into a buffer allocated once.
void BM_TripleDESOpenSSL(benchmark::State& state)
{
    // The wrapper's constant is mapped to EVP's flag, where 1 means encrypt and 0 means decrypt.
    const int encrypt = state.range(0) == DESEncryptOrDecrypt::kCCEncrypt ? 1 : 0;
    Bytes input = sampleData();
    if (!encrypt)
        input = *DESEncryptOrDecrypt::LDfwDESWithECB(input, true, DESEncryptOrDecrypt::kCCEncrypt, kKey);
    // One spare 8-byte block leaves room for the padding block that EVP adds by default on
    // encryption. Since 1 MiB is a multiple of 8, encrypting writes exactly one extra block.
    Bytes out(input.size() + 8);
    // The 24-byte key is the three single-DES keys that des_ede3 uses.
    const auto* key = reinterpret_cast<const unsigned char*>(kKey.data());
    for (auto _ : state) {
        // Creating and freeing the context happens inside the timed loop, so each iteration pays
        // the full setup of one call.
        EVP_CIPHER_CTX* context = EVP_CIPHER_CTX_new();
        int written = 0, finalWritten = 0;
        EVP_CipherInit_ex(context, EVP_des_ede3_ecb(), nullptr, key, nullptr, encrypt);
        EVP_CipherUpdate(context, out.data(), &written, input.data(), static_cast<int>(input.size()));
        EVP_CipherFinal_ex(context, out.data() + written, &finalWritten);
        EVP_CIPHER_CTX_free(context);
        // This keeps the compiler from discarding the writes into out, since nothing else reads
        // it.
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * input.size()));
}
BENCHMARK(BM_TripleDESOpenSSL)
    ->Arg(DESEncryptOrDecrypt::kCCEncrypt)
    ->Arg(DESEncryptOrDecrypt::kCCDecrypt)
    ->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
