// A nearby answer of 10,000 (and 100,000) entries read the way the nearby flow reads
// it: envelope, Base64, Triple-DES, JSON and the hotspot records. The baseline is
// OpenSSL's decryption of the same ciphertext plus the JSON parse of the clear list,
// nothing else; the ratio of the two is the flow's overhead.
#include "platform/foundation/Environment.h"
#include "service/DESEncryptOrDecrypt.h"
#include "service/LDFWGTMBase64.h"
#include "service/LDFreeWiFiNetParse.h"
#include "service/LDFreeWifiManager.h"
#include "service/LDFreeWifiNetManager.h"
#include "service/LDWiFiRecord.h"

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>
#include <openssl/evp.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

const std::string& method() { return LDFreeWiFiNetParse::kMethodNearbyList; }

void installEnvironment()
{
    // The static initializer runs once per process. mkdtemp replaces the XXXXXX with a fresh
    // directory, and a failure aborts, since nothing that follows can run without the environment.
    static bool done = [] {
        char dir[] = "/tmp/lingdu-bench-XXXXXX";
        if (!::mkdtemp(dir))
            std::abort();
        platform::installEnvironment(platform::makeDefaultEnvironment(dir, platform::defaultResourceDir()));
        return true;
    }();
    (void)done;
}

struct Answer {
    std::string body; // the envelope as the service sends it
    Bytes cipherText; // the list's ciphertext, already out of Base64
    std::string key;
};

// Each size is built once and kept. std::map nodes do not move, so the returned reference stays
// valid after later sizes are added.
const Answer& answerOf(int entries)
{
    static std::map<int, Answer> cache;
    auto it = cache.find(entries);
    if (it != cache.end())
        return it->second;
    installEnvironment();
    nlohmann::json list = nlohmann::json::array();
    for (int i = 0; i < entries; ++i) {
        char mac[18];
        // The MAC carries the four bytes of i, so every entry has its own; for example, i = 258
        // gives 0a:1b:00:00:01:02.
        std::snprintf(mac, sizeof mac, "0a:1b:%02x:%02x:%02x:%02x", (i >> 24) & 255, (i >> 16) & 255, (i >> 8) & 255,
                      i & 255);
        list.push_back({{"mac", mac},
                        {"ssid", "ChinaNet-" + std::to_string(i)},
                        {"pwd", "pass" + std::to_string(i * 7919)},
                        {"lat", std::to_string(31.2304 + (i % 1000) * 1e-5)},
                        {"lng", std::to_string(121.4737 - (i % 997) * 1e-5)},
                        {"alt", "4.5"},
                        {"ishot", i % 5 == 0 ? "1" : "0"},
                        {"qid", std::to_string(i % 300)},
                        {"display_name", "人民广场 " + std::to_string(i % 50) + " 号"}});
    }
    Answer a;
    // The key is derived from the nearby method's name, the same way the flow derives it when
    // opening the answer.
    a.key = LDFreeWiFiNetParse::generateDesKey(method());
    auto sealed = DESEncryptOrDecrypt::LDfwDESBase64WithECB(list.dump(), true, DESEncryptOrDecrypt::kCCEncrypt, a.key);
    a.body = nlohmann::json{{"errno", 0}, {"data", {{"list", *sealed}}}}.dump();
    // The ciphertext is taken out of Base64 once, here, so the OpenSSL baseline times only
    // decryption and parsing.
    a.cipherText = *LDFWGTMBase64::decodeData(Bytes(sealed->begin(), sealed->end()));
    return cache.emplace(entries, std::move(a)).first->second;
}

// Receives the decrypted list on the calling thread and builds the records, as the
// nearby flow does before handing them to the main thread.
struct Receiver : LDFreeWifiNetManagerProtocol {
    std::size_t records = 0;
    // Only the success path is counted; every other callback is left empty.
    void onReqeustServerNearByMapDataSucceed(const std::string& clearText) override
    {
        records = LDFreeWifiManager::recordsFromNearbyList(clearText).size();
    }
    void onReqeustServerPasswordDataSucceed(const std::string&) override { }
    void onReqeustServerPasswordDataFailedWithReason(std::int32_t) override { }
    void onReqeustServerPasswordDataFailedForExpired() override { }
    void onRequestServerError() override { }
    void onReqeustServerNearByMapDataFailedWithReason(std::int32_t) override { }
    void onReqeustServerNearByMapDataFailedForExpired() override { }
    void onRequestServerNearByEmpty() override { }
};

void BM_NearbyAnswerToRecords(benchmark::State& state)
{
    const Answer& a = answerOf(static_cast<int>(state.range(0)));
    auto receiver = std::make_shared<Receiver>();
    LDFreeWifiNetManager manager;
    manager.setActionTarget(receiver);
    const Bytes body(a.body.begin(), a.body.end());
    for (auto _ : state) {
        // Each iteration runs the whole read, from the envelope bytes to the records. If the
        // record count is not the entry count, the run is marked as an error.
        manager.connectionReceiveDataForMapNearBy(body);
        if (receiver->records != static_cast<std::size_t>(state.range(0)))
            state.SkipWithError("records missing");
    }
    // Items are entries, so the rates of the two sizes can be compared per entry.
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_NearbyAnswerToRecords)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

void BM_OpenSSLDecryptAndParse(benchmark::State& state)
{
    const Answer& a = answerOf(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        // A new context is created and freed every iteration, which counts as part of the
        // baseline's cost.
        EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
        EVP_DecryptInit_ex(ctx, EVP_des_ede3_ecb(), nullptr, reinterpret_cast<const unsigned char*>(a.key.data()),
                           nullptr);
        std::string clear(a.cipherText.size(), '\0');
        int n = 0;
        int tail = 0;
        auto* out = reinterpret_cast<unsigned char*>(clear.data());
        EVP_DecryptUpdate(ctx, out, &n, a.cipherText.data(), static_cast<int>(a.cipherText.size()));
        EVP_DecryptFinal_ex(ctx, out + n, &tail);
        EVP_CIPHER_CTX_free(ctx);
        // n + tail is the clear length after the final block's padding is removed, so the string
        // is cut to exactly the JSON text.
        clear.resize(static_cast<std::size_t>(n + tail));
        auto list = nlohmann::json::parse(clear);
        benchmark::DoNotOptimize(list);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_OpenSSLDecryptAndParse)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
