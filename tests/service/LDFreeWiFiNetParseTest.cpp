/*
 * Checks the request builder byte for byte against values worked out separately. The checks cover
 * the string scrambling, the nonce, per-method Triple-DES keys, signed queries, multipart bodies
 * and headers, URL escaping, and how the sign key is fetched and stored. Each test owns a fresh
 * TestEnvironment: its fake HTTP records requests, its defaults hold the sign key under
 * "LDfw_usedkey", and its profile supplies model, system and version. The helpers common and
 * paramsBody rebuild the expected sorted query and the single-field multipart body. Each test
 * therefore only supplies the method, the model, the signature and the Base64 payload.
 */
#include "service/LDFreeWiFiNetParse.h"

#include "location/LDWifiLocationManager.h"
#include "platform/foundation/NSUserDefaults.h"
#include "radio/LDSystemInfo.h"
#include "radio/LDWifiNetwork.h"
#include "service/DESEncryptOrDecrypt.h"
#include "tests/support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <limits>
#include <tuple>

// Expected values were computed outside the code under test with the md5sum and
// `openssl enc -des-ede3 -nosalt -base64` command lines, for device identifier
// 0123456789ABCDEF0123456789ABCDEF, wall time 1700000000, random 123456789, model x86_64,
// system 8.1 and application version 2.1.0.
namespace {

// The m2 digest and nance for the fixed environment; every query built here carries both.
const std::string kDigest = "5392fad6bee373074dbd3edfae6506f2";
const std::string kNance = "596026ab857d3a26024614d411559f6b";
const std::string kService = "http://127.0.0.1:18686/intf.php?";
const std::string kBoundary = "---------------------------1qaz21787296";

// Parameters appear in alphabetical order, with from=map present only for map requests. For
// example, common("Wifi.share", "x86_64", false) begins
// auth_name=lingdu&channel=20001&devtype=iphone_pro&m2=.
std::string common(const std::string& method, const std::string& model, bool fromMap)
{
    return "auth_name=lingdu&channel=20001&devtype=iphone_pro" + std::string(fromMap ? "&from=map" : "") +
        "&m2=" + kDigest + "&method=" + method + "&model=" + model + "&nance=" + kNance +
        "&nettype=wifi&os=8.1&qid=0&v=2.1.0";
}

// A single form-data part named params, opened by the boundary line and closed by the boundary
// followed by "--". Every line ends in CRLF.
std::string paramsBody(const std::string& base64)
{
    return "--" + kBoundary + "\r\nContent-Disposition: form-data; name=\"params\"\r\n\r\n" + base64 + "\r\n--" +
        kBoundary + "--\r\n";
}

std::string text(const Bytes& b) { return std::string(b.begin(), b.end()); }

// Compared as an ordered vector, so order matters too; the names here are in alphabetical order.
const std::vector<std::pair<std::string, std::string>> kPostHeaders = {
    {"Accept-Encoding", "gzip"},
    {"Connection", "Keep-Alive"},
    {"Content-Type", "multipart/form-data; boundary=---------------------------1qaz21787296"},
    {"Cookie", "Q=;T=;"},
    {"User-Agent", "freewifi-debug"},
};

class NetParseTest : public ::testing::Test {
protected:
    platform::NSUserDefaults& defaults() { return *t.env().defaults; }
    testing_support::TestEnvironment t;
};

TEST_F(NetParseTest, WorkedCasesOfScramblingNonceAndKeys)
{
    // In the expected output, characters at indexes 0 and 4 become A, those at 2 and 6 become M,
    // and odd indexes are kept, so abcdefgh gives AbMdAfMh. An empty string stays empty and an
    // absent one stays absent.
    EXPECT_EQ(LDFreeWiFiNetParse::generateSignString(std::string("abcdefgh")), "AbMdAfMh");
    EXPECT_EQ(LDFreeWiFiNetParse::generateSignString(std::string("")), "");
    EXPECT_EQ(LDFreeWiFiNetParse::generateSignString(std::nullopt), std::nullopt);
    EXPECT_EQ(LDFreeWiFiNetParse::deviceDigest(), kDigest);
    EXPECT_EQ(LDFreeWiFiNetParse::getNance("1700000000.000000", kDigest, "123456789"), kNance);
    // Each method gets its own 24-character key, the length a three-key Triple-DES key needs.
    EXPECT_EQ(LDFreeWiFiNetParse::generateDesKey("User.getConfig"), "3f1efa9704f21b4941169e3a");
    EXPECT_EQ(LDFreeWiFiNetParse::generateDesKey("Wifi.password"), "679bedd16086a6444cfa3487");
    EXPECT_EQ(LDFreeWiFiNetParse::generateDesKey("Wifi.getNearbyList"), "586010b3b945c97502104a02");
    EXPECT_EQ(LDFreeWiFiNetParse::genCookieByParams(), "Q=;T=;");
}

TEST_F(NetParseTest, ParametersMergeTheMethodsOwnOverTheCommonOnes)
{
    // The method's own entries join the common ones; from=map appears only because it is passed in
    // here.
    auto params =
        LDFreeWiFiNetParse::genWiFiGetParams({{"method", "Wifi.getNearbyList"}, {"qid", "0"}, {"from", "map"}});
    LDFreeWiFiNetParse::Params expected = {
        {"auth_name", "lingdu"}, {"channel", "20001"}, {"devtype", "iphone_pro"},
        {"from", "map"},         {"m2", kDigest},      {"method", "Wifi.getNearbyList"},
        {"model", "x86_64"},     {"nance", kNance},    {"nettype", "wifi"},
        {"os", "8.1"},           {"qid", "0"},         {"v", "2.1.0"}};
    EXPECT_EQ(params, expected);
    // Even with no entries given, qid is present, with an empty value.
    EXPECT_EQ(LDFreeWiFiNetParse::genWiFiGetParams({}).at("qid"), "");
}

TEST_F(NetParseTest, GetConfigURLIsSignedWithTheConfigurationSecret)
{
    // The answer is a failure, so generateSignKey returns false. The one GET it sent is still
    // checked: no headers, no body, a 30-second time-out, and the sign appended after the common
    // query.
    t.http().setHandler([](const platform::HttpRequest&) { return testing_support::FakeHttp::failure(); });
    EXPECT_FALSE(LDFreeWiFiNetParse::generateSignKey());
    auto requests = t.http().requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].method, "GET");
    EXPECT_EQ(requests[0].url,
              kService + common("User.getConfig", "x86_64", false) + "&sign=86a9a7d6f9505052fb0f6aab38def844");
    EXPECT_TRUE(requests[0].headers.empty());
    EXPECT_TRUE(requests[0].body.empty());
    EXPECT_DOUBLE_EQ(requests[0].timeoutSeconds, 30.0);
}

TEST_F(NetParseTest, AModelWithACommaIsSentEncodedAndSignedEncoded)
{
    // The comma travels as %2C. The signature differs from the plain-model one because it is
    // computed over the encoded form.
    t.env().profile.model = "iPhone7,2";
    EXPECT_FALSE(LDFreeWiFiNetParse::generateSignKey());
    auto requests = t.http().requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].url,
              kService + common("User.getConfig", "iPhone7%2C2", false) + "&sign=930eabb37c43637009ac5be8435ce7e0");
}

TEST_F(NetParseTest, PasswordRequestByteForByte)
{
    // With a stored sign key, two networks, one with a non-ASCII name, must seal to exactly the
    // Base64 computed outside the code.
    defaults().setObject("k3y-s1gn", "LDfw_usedkey");
    auto cafe = std::make_shared<LDWifiNetwork>();
    cafe->setBSSID("00:1c:f0:0a:05:ff");
    cafe->setSSID("Cafe");
    cafe->setStrength(0.557f);
    auto home = std::make_shared<LDWifiNetwork>();
    home->setBSSID("0a:0b:0c:0d:0e:0f");
    home->setSSID("凌渡");
    home->setStrength(0.2f);
    auto request = LDFreeWiFiNetParse::generateRequestByWifiKeys({cafe, home});
    EXPECT_EQ(request.method, "POST");
    EXPECT_EQ(request.url,
              kService + common("Wifi.password", "x86_64", false) + "&sign=001415389a470394f0f379fc566e51e0");
    EXPECT_EQ(request.headers, kPostHeaders);
    EXPECT_DOUBLE_EQ(request.timeoutSeconds, 30.0);
    EXPECT_EQ(
        text(request.body),
        paramsBody("bNSLQPP+QWhRt1scr0or9oN9tD37vX+IErqUQkv4+R6Rq5Iknk5TiWeLtEcKcw2KHjndzhBpwHtCgTrBMZ5B04EbrvGq7WPmi"
                   "gAuapTFeCmqL/vXJHwMRgTxHKbwTw2SZ4u0RwpzDYqbLAD18l5h51mTYaD2R9/1"));
}

TEST_F(NetParseTest, AnEmptyScanListStillSendsAParamsField)
{
    // Even with no networks, the body still has a params field carrying a ciphertext rather than
    // omitting the field.
    auto request = LDFreeWiFiNetParse::generateRequestByWifiKeys({});
    EXPECT_EQ(request.method, "POST");
    EXPECT_EQ(text(request.body), paramsBody("GGX/4iFz+3s="));
}

// The clear JSON inside a request's "params" field.
std::string clearParams(const platform::HttpRequest& request, const std::string& method)
{
    // The Base64 sits between the blank line that ends the part headers and the next CRLF. A
    // failed decryption yields "(undecryptable)", which makes the caller's JSON parse throw and so
    // fails the test.
    std::string body = text(request.body);
    // Adding 4 skips the CRLF CRLF that ends the part headers.
    auto start = body.find("\r\n\r\n") + 4;
    auto base64 = body.substr(start, body.find("\r\n", start) - start);
    return DESEncryptOrDecrypt::LDfwDESBase64WithECB(base64, true, DESEncryptOrDecrypt::kCCDecrypt,
                                                     LDFreeWiFiNetParse::generateDesKey(method))
        .value_or("(undecryptable)");
}

TEST_F(NetParseTest, NamesThatAreNotUTF8AreSentWithTheBadBytesReplacedNotDropped)
{
    auto raw = std::make_shared<LDWifiNetwork>();
    raw->setBSSID("00:1c:f0:0a:05:ff");
    raw->setSSID(std::string("Caf\xE9-\xFF\xC3", 7)); // Latin-1 é, a stray byte, a cut sequence
    raw->setStrength(0.5f);
    auto plain = std::make_shared<LDWifiNetwork>();
    plain->setBSSID("0a:0b:0c:0d:0e:0f");
    plain->setSSID("凌渡");
    plain->setStrength(0.2f);
    auto sent = nlohmann::json::parse(
        clearParams(LDFreeWiFiNetParse::generateRequestByWifiKeys({raw, plain}), "Wifi.password"));
    // Each bad byte becomes one U+FFFD, giving three replacements. The rest of the name and the
    // second network both survive.
    ASSERT_EQ(sent.size(), 2u) << sent;
    EXPECT_EQ(sent[0]["mac"], "00:1c:f0:0a:05:ff");
    EXPECT_EQ(sent[0]["ssid"], "Caf\uFFFD-\uFFFD\uFFFD");
    EXPECT_EQ(sent[1]["ssid"], "凌渡");
}

TEST_F(NetParseTest, ANearbyBodyWithAPositionThatIsNotANumberIsNoRequest)
{
    const double nan = std::numeric_limits<double>::quiet_NaN(), inf = std::numeric_limits<double>::infinity();
    auto location = LDWifiLocationManager::sharedHelper();
    // Each row puts one non-finite value into latitude, longitude or radius. For each row, both
    // the body builder and the full request must return no value.
    for (auto [lat, lng, radius] : {std::tuple{nan, 121.0, 1000.0}, {31.0, inf, 1000.0}, {31.0, 121.0, nan}}) {
        location->setCurrentLocation(lat, lng, 0);
        location->setMapRadious(radius);
        EXPECT_FALSE(LDFreeWiFiNetParse::prepareRequestNearWifi().has_value());
        EXPECT_FALSE(LDFreeWiFiNetParse::generateNearByRequest().has_value());
    }
    location->setCurrentLocation(31.5, 121.25, 0);
    location->setMapRadious(1000);
    auto request = LDFreeWiFiNetParse::generateNearByRequest();
    ASSERT_TRUE(request);
    // Valid input gives lat and lng as JSON numbers, while dis is a six-decimal string and count
    // is the string "50".
    EXPECT_EQ(nlohmann::json::parse(clearParams(*request, "Wifi.getNearbyList")),
              nlohmann::json({{"lat", 31.5}, {"lng", 121.25}, {"dis", "1000.000000"}, {"count", "50"}}));
}

TEST_F(NetParseTest, NearbyRequestWithoutSignKeyIsSignedOverTheScrambledQueryAlone)
{
    auto location = LDWifiLocationManager::sharedHelper();
    location->setCurrentLocation(31.2304, 121.4737, 0);
    location->setMapRadious(1500);
    defaults().setObject("", "LDfw_usedkey"); // empty counts as none
    // The expected sign is computed over the query as built, including from=map, with no key
    // added.
    auto request = *LDFreeWiFiNetParse::generateNearByRequest();
    std::string query = common("Wifi.getNearbyList", "x86_64", true);
    EXPECT_NE(query.find("devtype=iphone_pro&from=map&m2="), std::string::npos);
    EXPECT_EQ(request.url, kService + query + "&sign=4e1023da821c271f70b800672de04647");
    EXPECT_EQ(request.headers, kPostHeaders);
    EXPECT_EQ(text(request.body),
              paramsBody("oZGjChrF3bPjsZHsCBfZIjiVYRPXn4Di7epJrikvF4yA9AGZIcKFu6W7ve5K/WNk2l0+CsJd8tGkLikmW1GClA=="));
}

// The two requests a user's giving back makes, built like "Wifi.password": the signed
// query of their method, the same headers, and their own JSON sealed under their own key.
TEST_F(NetParseTest, ShareAndReportRequestsByteForByte)
{
    defaults().setObject("k3y-s1gn", "LDfw_usedkey");
    EXPECT_EQ(LDFreeWiFiNetParse::generateDesKey("Wifi.share"), "b1e3012b2cb4dd947bd05693");
    EXPECT_EQ(LDFreeWiFiNetParse::generateDesKey("Wifi.report"), "64b180163adf4b1d3e8801af");
    // Share and report use the same signed-query shape as the password request and differ only in
    // method and sign.
    const std::string shareQuery = common("Wifi.share", "x86_64", false) + "&sign=e67e1916d2916efb55d47bb00179aa84";
    const std::string reportQuery =
        common("Wifi.report", "x86_64", false) + "&sign=5dc84f8d5aa19fbe454f27d88c6a2cd1";
    struct Case {
        std::optional<platform::HttpRequest> request;
        std::string query, base64;
    };
    // The three report cases share a long Base64 prefix. In ECB mode, identical leading blocks of
    // clear text encrypt to identical blocks.
    const Case cases[] = {
        // {"lat":31.2304,"lng":121.4737,"mac":"00:1c:f0:0a:05:ff","pwd":"pa55word","security":"wpa","ssid":"凌渡Home"}
        {LDFreeWiFiNetParse::generateShareRequest(
             {"00:1c:f0:0a:05:ff", "凌渡Home", "pa55word", "wpa", 31.2304, 121.4737}),
         shareQuery,
         "wwPv1R+0PJHHygq+BSPHRS/KLwDYyCVDsNYDqDwyxjFilwzjrFaFb0Tvu8e1bQrTjeN9Nh6/rPy4QBxzWCxnfUhWXZAev/hm6xwvEMC9P"
         "Oy+/GlGCLnqIuGtLvTPhrQP0njt2NZS5FqEeH9l/HpwQg=="},
        // {"lat":-33.5,"lng":-70.25,"mac":"0a:0b:0c:0d:0e:0f","pwd":"abcde","security":"wep","ssid":"Old"}
        {LDFreeWiFiNetParse::generateShareRequest({"0a:0b:0c:0d:0e:0f", "Old", "abcde", "wep", -33.5, -70.25}),
         shareQuery,
         "Gln4YqPJGBkXCIHJLj1r+z6eqJJ+F+fftlokpISnj+RAbMVOZWWLBfCglOxEo8r789ncd/cLRJMY+KIgNJaDLZ4Qy/65tlbIwJlRHsc9E"
         "VQuKxCq9xeZZ1QG6pnNsMA7YQMCcl+YYbU="},
        {LDFreeWiFiNetParse::generateReportRequest("00:1c:f0:0a:05:ff", "joined"), reportQuery,
         "ObzjjREFjIubW0IrH3L0SHxwqAILKnn3ZvyDokhty5f6EvxLMXXcuBvYQWZL1gsi"},
        {LDFreeWiFiNetParse::generateReportRequest("00:1c:f0:0a:05:ff", "wrong_password"), reportQuery,
         "ObzjjREFjIubW0IrH3L0SHxwqAILKnn3ZvyDokhty5dnSs85YLqPyCjkQVRkVkvBOjtD34NgC3Q="},
        {LDFreeWiFiNetParse::generateReportRequest("00:1c:f0:0a:05:ff", "failed"), reportQuery,
         "ObzjjREFjIubW0IrH3L0SHxwqAILKnn3ZvyDokhty5dXVBEuWsMl25EmQysBlX7M"},
    };
    for (const auto& c : cases) {
        // Stops at the first builder that returned nothing and prints its expected Base64 to
        // identify the case.
        ASSERT_TRUE(c.request) << c.base64;
        EXPECT_EQ(c.request->method, "POST");
        EXPECT_EQ(c.request->url, kService + c.query);
        EXPECT_EQ(c.request->headers, kPostHeaders);
        EXPECT_DOUBLE_EQ(c.request->timeoutSeconds, 30.0);
        EXPECT_EQ(text(c.request->body), paramsBody(c.base64));
    }
    // A position that is no number is no share.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    EXPECT_FALSE(LDFreeWiFiNetParse::generateShareRequest({"0a:0b:0c:0d:0e:0f", "Old", "abcde", "wep", nan, 1}));
}

TEST_F(NetParseTest, EveryRequestGetsAFreshNonce)
{
    int n = 0;
    // random32 is replaced by a counter, so the two calls draw 1 and 2. They must produce
    // different nances and, through them, different signatures.
    t.env().random32 = [&n] { return static_cast<std::uint32_t>(++n); };
    auto a = LDFreeWiFiNetParse::genWiFiGetParams({});
    auto b = LDFreeWiFiNetParse::genWiFiGetParams({});
    EXPECT_NE(a.at("nance"), b.at("nance"));
    EXPECT_NE(LDFreeWiFiNetParse::genSignedStringForWiFiGetParams(a, std::nullopt),
              LDFreeWiFiNetParse::genSignedStringForWiFiGetParams(b, std::nullopt));
}

TEST_F(NetParseTest, AssemblyUsesTheGivenPartsAndEscapesABareURL)
{
    // Given headers join the defaults and replace same-named ones, so User-Agent becomes "other".
    // With false as the last argument, the result has no Content-Type or Cookie.
    auto headers = LDFreeWiFiNetParse::genNimboHeaders({{"X-Extra", "1"}, {"User-Agent", "other"}}, false);
    EXPECT_EQ(
        headers,
        (LDFreeWiFiNetParse::Headers{
            {"Accept-Encoding", "gzip"}, {"Connection", "Keep-Alive"}, {"User-Agent", "other"}, {"X-Extra", "1"}}));
    // With no params and no secret, the URL is only percent-escaped: the space becomes %20, and é
    // becomes its two UTF-8 bytes %C3%A9.
    auto bare = LDFreeWiFiNetParse::genHttpRequestbyUrl("http://h/a b?x=é", "GET", {}, std::nullopt, 5, std::nullopt,
                                                        std::nullopt);
    EXPECT_EQ(bare.url, "http://h/a%20b?x=%C3%A9");
    EXPECT_DOUBLE_EQ(bare.timeoutSeconds, 5);
    // The params come out sorted, a before b, and their values escaped. The sign is computed and
    // appended after them.
    auto signedReq = LDFreeWiFiNetParse::genHttpRequestbyUrl("http://h/p", "GET", {},
                                                             LDFreeWiFiNetParse::Params{{"b", "x y"}, {"a", "1"}}, 5,
                                                             std::nullopt, std::string("s"));
    // Scrambled "a=1&b=x%20y" is "A=M&A=M%A0M", then the secret "s".
    EXPECT_EQ(signedReq.url, "http://h/p?a=1&b=x%20y&sign=1159faea98534cf13b3c0bae60b6f282");
}

TEST_F(NetParseTest, SignKeyIsFetchedDecryptedAndStoredOnce)
{
    // The answer's data.url, once decrypted, becomes the key stored under LDfw_usedkey, as the
    // next check shows.
    t.http().setHandler([](const platform::HttpRequest&) {
        return testing_support::FakeHttp::answer(200,
                                                 R"({"errno":0,"data":{"url":"fUKE4r5cbdBEALyeY1qnwU2Yk24tlMOb"}})");
    });
    EXPECT_TRUE(LDFreeWiFiNetParse::generateSignKey());
    EXPECT_EQ(defaults().stringForKey("LDfw_usedkey"), "server-sign-key-42");
    // The second call finds the stored key and sends nothing, so only one request is recorded.
    EXPECT_TRUE(LDFreeWiFiNetParse::generateSignKey());
    EXPECT_EQ(t.http().requests().size(), 1u);
}

TEST_F(NetParseTest, SignKeyAnswersFalseAndStoresNothingForBadAnswers)
{
    using testing_support::FakeHttp;
    // A failure flagged as a time-out is tested as its own case, apart from a plain failure.
    platform::HttpResponse timedOut = FakeHttp::failure("timed out");
    timedOut.timedOut = true;
    const struct {
        const char* name;
        platform::HttpResponse answer;
    } cases[] = {
        {"no answer", FakeHttp::failure()},
        {"time-out", timedOut},
        {"not JSON", FakeHttp::answer(200, "<html>")},
        {"array", FakeHttp::answer(200, R"([{"data":{"url":"fUKE4r5cbdBEALyeY1qnwU2Yk24tlMOb"}}])")},
        {"no data", FakeHttp::answer(200, R"({"errno":0})")},
        {"data not object", FakeHttp::answer(200, R"({"data":"x"})")},
        {"no url", FakeHttp::answer(200, R"({"data":{}})")},
        {"url null", FakeHttp::answer(200, R"({"data":{"url":null}})")},
        {"url number", FakeHttp::answer(200, R"({"data":{"url":12345678}})")},
        {"url empty", FakeHttp::answer(200, R"({"data":{"url":""}})")},
        {"url not Base64", FakeHttp::answer(200, R"({"data":{"url":"@@@@"}})")},
        {"url wrong key", FakeHttp::answer(200, R"({"data":{"url":"GGX/4iFz+3s="}})")},
        {"empty body", FakeHttp::answer(200, "")},
    };
    for (const auto& c : cases) {
        // Each answer is copied into its handler, so the handler does not depend on the loop
        // variable. Every case must return false and leave defaults without a key.
        auto answer = c.answer;
        t.http().setHandler([answer](const platform::HttpRequest&) { return answer; });
        EXPECT_FALSE(LDFreeWiFiNetParse::generateSignKey()) << c.name;
        EXPECT_FALSE(defaults().objectForKey("LDfw_usedkey").has_value()) << c.name;
    }
}

TEST_F(NetParseTest, AnOddDeviceIdentifierIsDigestedAsItStands)
{
    // The device identifier is read from ffWifiAPPServiceName. A value that is not hex is hashed
    // unchanged.
    defaults().setObject("not-a-hex-id", "ffWifiAPPServiceName");
    // md5sum of "not-a-hex-id"
    EXPECT_EQ(LDFreeWiFiNetParse::deviceDigest(), "197d2a2f8a57e5b351a6ad814335fd78");
}

} // namespace
