// lingdu-service through real HTTP on an ephemeral loopback port. Requests are signed
// and sealed with the client's codecs or written out as fixed bytes, never with the
// service's own code, so a codec fault cannot hide on both sides.
#include "server/LingduService.h"
#include "service/DESEncryptOrDecrypt.h"
#include "service/LDHelp.h"
#include "service/URLCode.h"
#include "tests/server/LoopbackSocket.h"
#include "tests/server/PostgresCluster.h"
#include "tests/support/Gunzip.h"
#include "tests/support/ServiceFixture.h"
#include "tests/support/TestEnvironment.h"

#include <gtest/gtest.h>
#include <httplib.h>
#include <nlohmann/json.hpp>

#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <map>

using nlohmann::json;
using testing_support::ServiceFixture;

namespace {

const std::string kM2 = "0123456789abcdef0123456789abcdef";
const std::string kConfigSecret = "9ebd107d56f72a0c65cfef4d65b5eb23";
// The same boundary serves the multipart helper and the default Content-Type of post, so the two
// always agree.
const std::string kBoundary = "---------------------------1qaz21787296";
// Method keys for kM2, computed with Python's hashlib.
const std::map<std::string, std::string> kDesKeys = {{"User.getConfig", "31f0571f7367a2af14ae3912"},
                                                     {"Wifi.getNearbyList", "859fbe1b6f1aa33ec147ff4c"},
                                                     {"Wifi.password", "0ce8a0eb61b5d36cd45e2ea5"}};

// User.getConfig for kM2 with a fixed nonce, signed by hand under the configuration secret.
const std::string kFixedConfigQuery =
    "auth_name=lingdu&channel=20001&devtype=iphone_pro"
    "&m2=0123456789abcdef0123456789abcdef&method=User.getConfig&model=x86_64"
    "&nance=00112233445566778899aabbccddeeff&nettype=wifi&os=8.1&qid=0&v=2.1.0&sign=c88ff386b77e1806c91e1d0e0afec875";
// {"lat":31.2304,"lng":121.4737,"dis":"500.000000","count":"50"} under the nearby key (openssl enc -des-ede3).
const std::string kFixedNearbyParams =
    "0IKryRkvbyYHWCVa3utXE9yg9z0sPdSuPwjatEkNw5TtYrbpNxrgxgWmzaacGcB8kiUsHTnRIbuob6XlhEFgBQ==";

using Params = std::map<std::string, std::string>;

// Holds the parameters every signed request carries. A std::map keeps them sorted by name, which
// is the order signedQuery writes them in. Nearby requests also add from=map.
Params commonParams(const std::string& method)
{
    Params p = {{"auth_name", "lingdu"},
                {"channel", "20001"},
                {"devtype", "iphone_pro"},
                {"m2", kM2},
                {"method", method},
                {"model", "iPhone7,2"},
                {"nance", "00112233445566778899aabbccddeeff"},
                {"nettype", "wifi"},
                {"os", "8.1"},
                {"qid", "0"},
                {"v", "2.1.0"}};
    if (method == "Wifi.getNearbyList")
        p["from"] = "map";
    return p;
}

// A separate copy of the client's scrambling, so signatures never pass through the service's
// RequestSignature. Even indexes become A at multiples of 4 and M elsewhere, so abcdef gives
// AbMdAf.
std::string scrambled(std::string text)
{
    for (std::size_t i = 0; i < text.size(); i += 2)
        text[i] = i % 4 == 0 ? 'A' : 'M';
    return text;
}

// Signs exactly the text that is sent: values are URL-encoded in map order, then LDMD5String runs
// over the scrambled query followed by the secret, and the result is appended as sign. An empty
// secret signs with no key at all.
std::string signedQuery(const Params& params, const std::string& secret)
{
    std::string query;
    for (const auto& [key, value] : params)
        query += (query.empty() ? "" : "&") + key + "=" + URLCode::LDfwURLEncode(value);
    return query + "&sign=" + LDHelp::LDMD5String(scrambled(query) + secret).value();
}

// Frames a single params field with kBoundary, including the closing delimiter the parser
// requires.
std::string multipart(const std::string& value)
{
    return "--" + kBoundary + "\r\nContent-Disposition: form-data; name=\"params\"\r\n\r\n" + value + "\r\n--" +
        kBoundary + "--\r\n";
}

// Seals with the client's DES Base64 routine under the method's fixed key. This helper passes 0
// and open passes 1.
std::string seal(const std::string& clear, const std::string& method)
{
    return DESEncryptOrDecrypt::LDfwDESBase64WithECB(clear, true, 0, kDesKeys.at(method)).value();
}

// Returns empty when the text does not open under key. list and fetchKey turn that into test
// failures.
std::optional<std::string> open(const std::string& sealed, const std::string& key)
{
    return DESEncryptOrDecrypt::LDfwDESBase64WithECB(sealed, true, 1, key);
}

// Every case runs against the embedded store and against PostgreSQL.
class ServiceEndToEnd : public ::testing::TestWithParam<bool> {
protected:
    // Five hotspots lie due north at fixed distances. metresPerDegree turns metres into degrees of
    // latitude, so 50 m is about 0.00045 degrees. Only the 50 m hotspot gets a display name.
    static ServiceFixture::Options options()
    {
        ServiceFixture::Options o;
        // Due north of the demo position: about 50, 120, 200, 400 and 800 m away.
        const double metresPerDegree = 110857.0;
        int i = 1;
        // The distances are listed out of order, so any order in an answer has to come from the
        // service. i follows this list, which gives AP400 the mac ending 01 and AP50 the one
        // ending 02.
        for (double d : {400.0, 50.0, 800.0, 200.0, 120.0}) {
            o.hotspots.push_back(ServiceFixture::hotspot(
                "00:1d:0f:00:00:0" + std::to_string(i), "AP" + std::to_string(int(d)), "pw" + std::to_string(int(d)),
                31.2304 + d / metresPerDegree, 121.4737, d == 50.0 ? "人民广场" : ""));
            ++i;
        }
        o.keyLifetimeSeconds = 600;
        // The clock reads the shared atomic, so a test can move time past the key lifetime without
        // sleeping.
        o.clock = [] { return now.load(); };
        return o;
    }

    void SetUp() override
    {
        auto o = options();
        // true needs a PostgreSQL database and skips the test, or fails it in CI, through the
        // macro when none can be had. false leaves o.database as options() set it.
        if (GetParam()) {
            LINGDU_POSTGRES_OR_SKIP(cluster);
            o.database = cluster->freshDatabase();
        }
        fixture = std::make_unique<ServiceFixture>(o);
        httpClient = std::make_unique<httplib::Client>("127.0.0.1", fixture->port());
        // Queries go out exactly as built, already encoded and signed. If httplib encoded them
        // again, the text would no longer match its signature.
        httpClient->set_url_encode(false);
    }

    httplib::Result get(const std::string& query) { return client().Get("/intf.php?" + query); }

    httplib::Result post(const std::string& query, const std::string& body,
                         const std::string& type = "multipart/form-data; boundary=" + kBoundary)
    {
        return client().Post("/intf.php?" + query, body, type.c_str());
    }

    ServiceFixture& service() { return *fixture; }
    httplib::Client& client() { return *httpClient; }

    // User.getConfig signed with the configuration secret returns a new key, sealed in data.url
    // under the getConfig method key.
    std::string fetchKey()
    {
        auto res = get(signedQuery(commonParams("User.getConfig"), kConfigSecret));
        EXPECT_TRUE(res && res->status == 200);
        auto url = json::parse(res->body)["data"]["url"].get<std::string>();
        return open(url, kDesKeys.at("User.getConfig")).value();
    }

    // The decrypted list of a successful answer.
    json list(const httplib::Result& res, const std::string& method)
    {
        // Each step records a failure and carries on with an empty or null value, so one bad
        // answer fails the test without throwing.
        EXPECT_TRUE(res);
        if (!res)
            return json();
        EXPECT_EQ(res->status, 200) << res->body;
        auto envelope = json::parse(res->body);
        EXPECT_EQ(envelope["errno"], 0);
        auto clear = open(envelope["data"]["list"].get<std::string>(), kDesKeys.at(method));
        EXPECT_TRUE(clear);
        return json::parse(clear.value_or("null"));
    }

    json nearby(const std::string& key, double dis, const std::string& count)
    {
        // std::to_string writes dis with six decimals, so 1000 becomes "1000.000000", while lat
        // and lng stay JSON numbers.
        json params = {{"lat", 31.2304}, {"lng", 121.4737}, {"dis", std::to_string(dis)}, {"count", count}};
        return list(post(signedQuery(commonParams("Wifi.getNearbyList"), key),
                         multipart(seal(params.dump(), "Wifi.getNearbyList"))),
                    "Wifi.getNearbyList");
    }

    // Starts at 1000 and is static so the capture-free clock lambda can read it. Tests only ever
    // move it forward.
    static inline std::atomic<double> now{1000.0};
    std::unique_ptr<ServiceFixture> fixture;
    std::unique_ptr<httplib::Client> httpClient;
};

std::vector<std::string> ssids(const json& list)
{
    std::vector<std::string> out;
    for (const auto& entry : list)
        out.push_back(entry["ssid"]);
    return out;
}

} // namespace

TEST_P(ServiceEndToEnd, FixedBytesRequestsGetAKeyAndTheNearbyList)
{
    // This query and its signature are fixed text, so the service is checked against a signature
    // made outside this code.
    auto res = get(kFixedConfigQuery);
    ASSERT_TRUE(res);
    ASSERT_EQ(res->status, 200) << res->body;
    auto key = open(json::parse(res->body)["data"]["url"].get<std::string>(), "31f0571f7367a2af14ae3912");
    ASSERT_TRUE(key);
    // A key issued by the service is 32 characters long.
    EXPECT_EQ(key->size(), 32u);

    Params params = commonParams("Wifi.getNearbyList");
    // The query as fixed text; only the signature depends on the issued key.
    const std::string query = "auth_name=lingdu&channel=20001&devtype=iphone_pro&from=map&m2=" + kM2 +
        "&method=Wifi.getNearbyList&model=iPhone7%2C2&nance=00112233445566778899aabbccddeeff&nettype=wifi&os=8.1&qid=0&"
        "v=2.1.0";
    const std::string sign = LDHelp::LDMD5String(scrambled(query) + *key).value();
    // kFixedNearbyParams asks for 500 with count 50, so AP800 is left out and the other four come
    // back nearest first.
    auto answer = list(post(query + "&sign=" + sign, multipart(kFixedNearbyParams)), "Wifi.getNearbyList");
    EXPECT_EQ(ssids(answer), (std::vector<std::string>{"AP50", "AP120", "AP200", "AP400"}));
    ASSERT_FALSE(answer.empty());
    const auto& first = answer[0];
    EXPECT_EQ(first["mac"], "00:1d:0f:00:00:02");
    EXPECT_EQ(first["pwd"], "pw50");
    EXPECT_EQ(first["display_name"], "人民广场");
    // lng comes back as a string, as the list writer writes coordinates.
    EXPECT_EQ(first["lng"], "121.4737");
    for (const char* key : {"lat", "alt", "ishot", "qid"})
        EXPECT_TRUE(first.contains(key)) << key;
}

TEST_P(ServiceEndToEnd, NearbyIsOrderedAndLimitedByRadiusAndCount)
{
    std::string key = fetchKey();
    // A radius of 1000 takes all five, 150 stops after AP120, count 3 stops after the third
    // nearest, and 10 takes none because the nearest is 50 m away.
    EXPECT_EQ(ssids(nearby(key, 1000, "50")), (std::vector<std::string>{"AP50", "AP120", "AP200", "AP400", "AP800"}));
    EXPECT_EQ(ssids(nearby(key, 150, "50")), (std::vector<std::string>{"AP50", "AP120"}));
    EXPECT_EQ(ssids(nearby(key, 1000, "3")), (std::vector<std::string>{"AP50", "AP120", "AP200"}));
    EXPECT_TRUE(nearby(key, 10, "50").empty());
}

TEST_P(ServiceEndToEnd, PasswordsOnlyForKnownBssids)
{
    std::string key = fetchKey();
    // The first mac is upper case and the third drops leading zeros, yet both match stored
    // hotspots; the second is unknown and left out. Answers repeat each mac as it was sent.
    json networks = json::array({{{"mac", "00:1D:0F:00:00:02"}, {"ssid", "AP50"}, {"signal", "80"}},
                                 {{"mac", "aa:bb:cc:dd:ee:ff"}, {"ssid", "Other"}, {"signal", "40"}},
                                 {{"mac", "0:1d:f:0:0:4"}, {"ssid", "AP200"}, {"signal", "20"}}});
    auto answer =
        list(post(signedQuery(commonParams("Wifi.password"), key), multipart(seal(networks.dump(), "Wifi.password"))),
             "Wifi.password");
    EXPECT_EQ(answer, json::parse(R"([{"mac":"00:1D:0F:00:00:02","pwd":"pw50","status":0},
                                       {"mac":"0:1d:f:0:0:4","pwd":"pw200","status":0}])"));
    // An empty request list gives an empty array, not an error.
    auto empty = list(post(signedQuery(commonParams("Wifi.password"), key), multipart(seal("[]", "Wifi.password"))),
                      "Wifi.password");
    EXPECT_EQ(empty, json::array());
}

TEST_P(ServiceEndToEnd, UnsignedWronglySignedAndExpiredRequestsGet1002)
{
    const std::string body =
        multipart(seal(R"({"lat":31.2304,"lng":121.4737,"dis":"500","count":"5"})", "Wifi.getNearbyList"));
    const Params params = commonParams("Wifi.getNearbyList");
    auto expect1002 = [&](const std::string& query, const char* what) {
        auto res = post(query, body);
        ASSERT_TRUE(res) << what;
        EXPECT_EQ(json::parse(res->body), json({{"errno", 1002}})) << what;
    };
    // With no key issued yet, a query signed with an empty secret is refused.
    expect1002(signedQuery(params, ""), "no key issued yet");
    std::string key = fetchKey();
    expect1002(signedQuery(params, ""), "signed without the key");
    expect1002(signedQuery(params, key + "0"), "signed with another key");
    auto tampered = signedQuery(params, key);
    // Changing 8.1 to 8.10 changes the query's length, which scrambling cannot hide, so the old
    // signature no longer matches.
    tampered.replace(tampered.find("os=8.1"), 6, "os=8.10");
    expect1002(tampered, "query changed after signing");
    // The same body signed properly with the key works: 4 hotspots lie within 500.
    EXPECT_EQ(nearby(key, 500, "5").size(), 4u);
    // Moving the shared clock forward 601 seconds puts the key just past its 600-second lifetime.
    now = now + 601;
    expect1002(signedQuery(params, key), "key older than its lifetime");
    // A key fetched at the later time works again.
    EXPECT_EQ(nearby(fetchKey(), 500, "5").size(), 4u);
}

TEST_P(ServiceEndToEnd, MalformedRequestsAreRefusedAndChangeNothing)
{
    std::string key = fetchKey();
    // The counts are taken after fetchKey, so none of the cases below may add a key or a hotspot.
    const auto keysBefore = service().service().signKeys().size();
    const auto hotspotsBefore = service().service().hotspots().count();
    const std::string nearbyQuery = signedQuery(commonParams("Wifi.getNearbyList"), key);
    const std::string passwordQuery = signedQuery(commonParams("Wifi.password"), key);
    Params noNonce = commonParams("Wifi.getNearbyList");
    noNonce.erase("nance");
    Params badM2 = commonParams("User.getConfig");
    badM2["m2"] = "not-a-digest";
    auto nearbyBody = [](const std::string& clear) { return multipart(seal(clear, "Wifi.getNearbyList")); };

    struct Case {
        const char* what;
        std::function<httplib::Result()> send;
        int status;
        int errorNumber;
    };
    // Each case states the HTTP status and errno it must get. Cases refused at the same stage
    // share a number: every body-framing case gets 1004 and every content case 1006.
    const std::vector<Case> cases = {
        {"no method", [&] { return get("a=1"); }, 400, 1001},
        {"unknown method", [&] { return get(signedQuery(commonParams("User.deleteAll"), key)); }, 400, 1003},
        {"missing parameter", [&] { return post(signedQuery(noNonce, key), nearbyBody("{}")); }, 400, 1001},
        {"m2 not a digest", [&] { return get(signedQuery(badM2, kConfigSecret)); }, 400, 1001},
        {"repeated parameter",
         [&] { return get(signedQuery(commonParams("User.getConfig"), kConfigSecret) + "&os=9"); }, 400, 1001},
        {"config not signed with the secret", [&] { return get(signedQuery(commonParams("User.getConfig"), key)); },
         403, 1007},
        {"nearby without a body", [&] { return get(nearbyQuery); }, 400, 1004},
        {"body not multipart", [&] { return post(nearbyQuery, "params=x", "application/x-www-form-urlencoded"); }, 400,
         1004},
        {"broken multipart", [&] { return post(nearbyQuery, "--" + kBoundary + "\r\nno headers end"); }, 400, 1004},
        {"no params field",
         [&] {
             // A well-formed multipart body whose only field is not named params.
             return post(nearbyQuery,
                         "--" + kBoundary + "\r\nContent-Disposition: form-data; name=\"other\"\r\n\r\nx\r\n--" +
                             kBoundary + "--\r\n");
         },
         400, 1004},
        {"params not Base64", [&] { return post(nearbyQuery, multipart("%%%")); }, 400, 1005},
        {"params under another key", [&] { return post(nearbyQuery, multipart(seal("{}", "Wifi.password"))); }, 400,
         1005},
        {"params not JSON", [&] { return post(nearbyQuery, nearbyBody("lat=1")); }, 400, 1006},
        {"nearby without count", [&] { return post(nearbyQuery, nearbyBody(R"({"lat":31,"lng":121,"dis":"5"})")); },
         400, 1006},
        {"latitude out of range",
         [&] { return post(nearbyQuery, nearbyBody(R"({"lat":91,"lng":121,"dis":"5","count":"5"})")); }, 400, 1006},
        {"negative radius",
         [&] { return post(nearbyQuery, nearbyBody(R"({"lat":31,"lng":121,"dis":"-5","count":"5"})")); }, 400, 1006},
        {"password list not an array", [&] { return post(passwordQuery, multipart(seal("{}", "Wifi.password"))); }, 400,
         1006},
        {"unknown path", [&] { return client().Get("/admin"); }, 404, 1009},
        {"feedback not JSON", [&] { return client().Post("/app/feedback", "content=hi", "text/plain"); }, 400, 1006},
        {"feedback without its entries",
         [&] { return client().Post("/app/feedback", R"({"content":"hi"})", "application/json"); }, 400, 1006},
        {"feedback with an entry too long",
         [&] {
             // An age_group of 1000 characters exceeds the entry limit and is answered with 413
             // rather than 400.
             json message = {{"content", "hi"}, {"gender", "1"}, {"age_group", std::string(1000, '3')}, {"type", "t"}};
             return client().Post("/app/feedback", message.dump(), "application/json");
         },
         413, 1008},
    };
    for (const auto& c : cases) {
        auto res = c.send();
        ASSERT_TRUE(res) << c.what;
        EXPECT_EQ(res->status, c.status) << c.what;
        // With exceptions off, a body that is not JSON parses to a discarded value. The comparison
        // then fails instead of the loop throwing.
        auto envelope = json::parse(res->body, nullptr, false);
        EXPECT_EQ(envelope, json({{"errno", c.errorNumber}})) << c.what << ": " << res->body;
    }
    EXPECT_EQ(service().service().signKeys().size(), keysBefore);
    EXPECT_EQ(service().service().hotspots().count(), hotspotsBefore);
    // None of the feedback cases may store anything either.
    EXPECT_EQ(service().service().feedback().count(), 0);
}

TEST_P(ServiceEndToEnd, AnswersAreGzippedWhenTheClientAcceptsIt)
{
    std::string key = fetchKey();
    json params = {{"lat", 31.2304}, {"lng", 121.4737}, {"dis", "1000.000000"}, {"count", "50"}};
    // Decompression is off so the raw body arrives, the Content-Encoding header can be checked,
    // and the body is unzipped here.
    client().set_decompress(false);
    httplib::Headers headers = {{"Accept-Encoding", "gzip"}};
    auto res = client().Post(("/intf.php?" + signedQuery(commonParams("Wifi.getNearbyList"), key)).c_str(), headers,
                             multipart(seal(params.dump(), "Wifi.getNearbyList")),
                             ("multipart/form-data; boundary=" + kBoundary).c_str());
    ASSERT_TRUE(res);
    EXPECT_EQ(res->get_header_value("Content-Encoding"), "gzip");
    auto out = testing_support::gunzip(res->body);
    ASSERT_TRUE(out);
    auto envelope = json::parse(*out);
    auto clear = open(envelope["data"]["list"].get<std::string>(), kDesKeys.at("Wifi.getNearbyList"));
    ASSERT_TRUE(clear);
    // A radius of 1000 with count 50 brings back all five hotspots.
    EXPECT_EQ(json::parse(*clear).size(), 5u);
}

TEST_P(ServiceEndToEnd, WebHostServesVersionFilePageAndStoresFeedback)
{
    auto version = client().Get("/app/ldwifi_version.ini");
    ASSERT_TRUE(version);
    EXPECT_EQ(version->status, 200);
    EXPECT_EQ(version->body, "major=2\r\nminor=1\r\nbuild=0\r\nurl=http://127.0.0.1:18686/app/index.html\r\n");
    auto page = client().Get("/app/index.html");
    ASSERT_TRUE(page);
    EXPECT_EQ(page->status, 200);
    // The page is checked only for one expected word.
    EXPECT_NE(page->body.find("越狱"), std::string::npos);

    json message = {{"content", "列表很好用"}, {"gender", "1"}, {"age_group", "3"}, {"type", "user_reply"}};
    auto posted = client().Post("/app/feedback", message.dump(), "application/json");
    ASSERT_TRUE(posted);
    EXPECT_EQ(posted->status, 200);
    // Stored feedback is read straight from the service rather than over HTTP.
    auto stored = service().service().feedback().all();
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(stored[0].content, "列表很好用");
    EXPECT_EQ(stored[0].ageGroup, "3");
    EXPECT_EQ(stored[0].type, "user_reply");
}

// Each ServiceEndToEnd test runs twice, named Sqlite for false and Postgres for true.
INSTANTIATE_TEST_SUITE_P(BothStores, ServiceEndToEnd, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Postgres" : "Sqlite"; });

TEST(ServiceLimits, OversizedBodiesAreRefusedBeforeTheyAreRead)
{
    ServiceFixture service;
    // Announce 2 MiB and send none of it: the answer must come without waiting for the body.
    int fd = testing_support::connectLoopback(service.port(), 5);
    ASSERT_GE(fd, 0);
    ASSERT_TRUE(testing_support::sendAll(fd,
                                         "POST /intf.php?method=Wifi.password HTTP/1.1\r\nHost: x\r\nContent-Type: "
                                         "multipart/form-data; boundary=b\r\nContent-Length: 2097152\r\n\r\n"));
    std::string answer;
    char buffer[512];
    // Reads until the error body arrives or the peer closes. Only headers were sent, so any answer
    // shows the limit was checked from Content-Length alone.
    while (answer.find("{\"errno\":1008}") == std::string::npos) {
        ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        if (n <= 0)
            break;
        answer.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(fd);
    // The first 12 characters are the status line up to and including the code.
    EXPECT_EQ(answer.substr(0, 12), "HTTP/1.1 413");
    EXPECT_NE(answer.find("{\"errno\":1008}"), std::string::npos);

    // A chunked body has no length to refuse up front; it is cut off at the limit.
    httplib::Client chunked("127.0.0.1", service.port());
    // The provider writes at most 64 KiB per call, up to 2 MiB in total. The request may fail when
    // the service closes early, so the status is checked only if an answer came.
    auto big = chunked.Post(
        "/intf.php?method=Wifi.password", 2 * 1024 * 1024,
        [](size_t offset, size_t length, httplib::DataSink& sink) {
            std::string block(std::min<size_t>(length, 64 * 1024), 'x');
            sink.write(block.data(), block.size());
            return true;
        },
        "application/octet-stream");
    if (big) {
        EXPECT_EQ(big->status, 413);
    }
}

TEST(ServiceFaults, EveryNthRequestMisbehavesAsConfigured)
{
    ServiceFixture::Options options;
    // Service requests are counted from 1: requests 2, 4 and 6 expire and request 3 gets HTML.
    // Request 6 matches both settings, and the 1002 answer wins.
    options.faults.expireEvery = 2;
    options.faults.nonJsonEvery = 3;
    ServiceFixture service(options);
    httplib::Client client("127.0.0.1", service.port());
    client.set_url_encode(false);
    std::vector<std::string> bodies;
    for (int i = 0; i < 6; ++i)
        bodies.push_back(client.Get("/intf.php?" + signedQuery(commonParams("User.getConfig"), kConfigSecret))->body);
    EXPECT_NE(bodies[0].find("\"url\""), std::string::npos);
    EXPECT_EQ(bodies[1], R"({"errno":1002})");
    EXPECT_EQ(bodies[2].rfind("<html>", 0), 0u);
    EXPECT_EQ(bodies[3], R"({"errno":1002})");
    EXPECT_NE(bodies[4].find("\"url\""), std::string::npos);
    EXPECT_EQ(bodies[5], R"({"errno":1002})");
    // The web host is not counted.
    EXPECT_EQ(client.Get("/app/ldwifi_version.ini")->status, 200);
}

namespace {

// Instances of the service on one store, each with its own address: the set-up of
// several instances behind a load balancer.
class SharedStore : public ::testing::TestWithParam<bool> {
protected:
    // PostgreSQL gives each test its own fresh database. Otherwise every instance opens the same
    // file in the test's temporary folder.
    void SetUp() override
    {
        if (GetParam()) {
            LINGDU_POSTGRES_OR_SKIP(pg);
            cluster = pg;
            database = cluster->freshDatabase();
        } else {
            database = (dir.path() / "shared.db").string();
        }
    }

    // Every instance gets the same database, key lifetime and one hotspot about 11 m north of the
    // query point, so each nearby request finds it.
    std::unique_ptr<ServiceFixture> instance(ServiceFixture::Options o = {})
    {
        o.database = database;
        o.keyLifetimeSeconds = 600;
        o.hotspots = {ServiceFixture::hotspot("00:1d:0f:00:00:01", "AP", "pw", 31.2305, 121.4737)};
        return std::make_unique<ServiceFixture>(o);
    }

    // Returns empty on any failure, so callers check the size instead of handling errors.
    static std::string keyFrom(ServiceFixture& service)
    {
        httplib::Client c("127.0.0.1", service.port());
        c.set_url_encode(false);
        auto res = c.Get("/intf.php?" + signedQuery(commonParams("User.getConfig"), kConfigSecret));
        if (!res || res->status != 200)
            return "";
        return open(json::parse(res->body)["data"]["url"].get<std::string>(), kDesKeys.at("User.getConfig"))
            .value_or("");
    }

    // Signs with the given key and sends to this instance; the caller decides which instance
    // issued the key.
    static httplib::Result nearbyFrom(ServiceFixture& service, const std::string& key)
    {
        httplib::Client c("127.0.0.1", service.port());
        c.set_url_encode(false);
        const std::string body =
            multipart(seal(R"({"lat":31.2304,"lng":121.4737,"dis":"500","count":"5"})", "Wifi.getNearbyList"));
        return c.Post("/intf.php?" + signedQuery(commonParams("Wifi.getNearbyList"), key), body,
                      ("multipart/form-data; boundary=" + kBoundary).c_str());
    }

    testing_support::TempDir dir;
    std::string database;
    testing_support::PostgresCluster* cluster = nullptr;
};

} // namespace

TEST_P(SharedStore, AKeyIssuedByOneInstanceIsAcceptedByAnotherAndAfterARestart)
{
    auto a = instance();
    auto b = instance();
    // The key is issued by a and used at b, so it has to come from the shared store.
    std::string key = keyFrom(*a);
    ASSERT_EQ(key.size(), 32u);
    auto res = nearbyFrom(*b, key);
    ASSERT_TRUE(res);
    EXPECT_EQ(json::parse(res->body)["errno"], 0) << res->body;
    // The device asks again: the instance that keeps the old key close at hand takes the new one at once.
    std::string renewed = keyFrom(*a);
    ASSERT_EQ(renewed.size(), 32u);
    ASSERT_NE(renewed, key);
    res = nearbyFrom(*b, renewed);
    ASSERT_TRUE(res);
    EXPECT_EQ(json::parse(res->body)["errno"], 0) << res->body;

    // Both instances are gone before a new one opens the same store, and the new one must still
    // accept renewed.
    a.reset();
    b.reset();
    auto restarted = instance();
    res = nearbyFrom(*restarted, renewed);
    ASSERT_TRUE(res);
    EXPECT_EQ(json::parse(res->body)["errno"], 0) << "a restart keeps the keys: " << res->body;
    // The count is 1 after three instances seeded with the same hotspot, so reopening does not
    // duplicate it.
    EXPECT_EQ(restarted->service().hotspots().count(), 1);
}

TEST_P(SharedStore, FeedbackBeyondTheAddressLimitIsRefusedAndSaysSo)
{
    ServiceFixture::Options o;
    auto service = instance(o);
    httplib::Client c("127.0.0.1", service->port());
    json message = {{"content", "好"}, {"gender", "1"}, {"age_group", "3"}, {"type", "user_reply"}};
    // The limit is read from the service's own config, so the loop fills it exactly.
    const auto limit = service->service().config().feedback.perClient;
    for (std::int64_t i = 0; i < limit; ++i) {
        auto res = c.Post("/app/feedback", message.dump(), "application/json");
        ASSERT_TRUE(res);
        ASSERT_EQ(res->status, 200);
        EXPECT_EQ(res->body, R"({"errno":0})");
    }
    auto refused = c.Post("/app/feedback", message.dump(), "application/json");
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->status, 429);
    EXPECT_EQ(refused->body, R"({"errno":1010})");
    // A client cannot pass for another by naming one, unless a trusted balancer does.
    httplib::Headers forwarded = {{"X-Forwarded-For", "203.0.113.9"}};
    // Without trustedProxies the header is ignored and the request counts against the connecting
    // address, which is already at the limit.
    EXPECT_EQ(c.Post("/app/feedback", forwarded, message.dump(), "application/json")->status, 429);
    EXPECT_EQ(service->service().feedback().count(), limit);
    service.reset();
    // With the loopback peer in trustedProxies, the new instance takes the client from
    // X-Forwarded-For, and the forwarded address has no feedback yet.
    o.trustedProxies = {"127.0.0.1"};
    auto behindBalancer = instance(o);
    httplib::Client viaBalancer("127.0.0.1", behindBalancer->port());
    auto passed = viaBalancer.Post("/app/feedback", forwarded, message.dump(), "application/json");
    ASSERT_TRUE(passed);
    EXPECT_EQ(passed->status, 200);
    // A forged entry first, then the one the balancer appended: that one counts.
    forwarded = {{"X-Forwarded-For", "203.0.113.9, 127.0.0.1"}};
    // The last entry is taken as the client. Here that is the loopback address, whose count is
    // kept in the shared store and is already at the limit, so the earlier entry does not help.
    EXPECT_EQ(viaBalancer.Post("/app/feedback", forwarded, message.dump(), "application/json")->status, 429);
}

TEST_P(SharedStore, HealthzSaysWhetherTheStoreServes)
{
    auto service = instance();
    httplib::Client c("127.0.0.1", service->port());
    auto healthy = c.Get("/healthz");
    ASSERT_TRUE(healthy);
    EXPECT_EQ(healthy->status, 200);
    EXPECT_EQ(healthy->body, R"({"store":"ok"})");
    std::string key = keyFrom(*service);
    ASSERT_FALSE(key.empty());

    // stderr is captured so the log lines about the lost store can be checked below.
    testing::internal::CaptureStderr();
    if (GetParam()) {
        ASSERT_TRUE(cluster->stop());
    } else {
        // Removing the file together with its WAL and shared-memory side files leaves the SQLite
        // instance with no database.
        for (const char* suffix : {"", "-wal", "-shm"})
            std::filesystem::remove(database + suffix);
    }
    json message = {{"content", "好"}, {"gender", "1"}, {"age_group", "3"}, {"type", "user_reply"}};
    // Two refusals in a row, so the log check can confirm that the deletion is reported only once.
    for (int i = 0; i < 2; ++i) {
        auto refused = c.Post("/app/feedback", message.dump(), "application/json");
        ASSERT_TRUE(refused);
        EXPECT_EQ(refused->status, 503);
        EXPECT_EQ(refused->body, R"({"errno":1500})");
    }
    if (GetParam()) {
        auto lost = nearbyFrom(*service, key);
        ASSERT_TRUE(lost);
        EXPECT_EQ(lost->body, R"({"errno":1500})");
    }
    auto sick = c.Get("/healthz");
    ASSERT_TRUE(sick);
    EXPECT_EQ(sick->status, 503);
    auto why = json::parse(sick->body);
    EXPECT_EQ(why["store"], "unavailable");
    EXPECT_FALSE(why["why"].get<std::string>().empty());
    std::string log = testing::internal::GetCapturedStderr();
    // The SQLite case ends here without restoring the file. The line must appear exactly once.
    if (!GetParam()) {
        const std::string line = "store: the database file " + database + " was deleted while serving";
        auto first = log.find(line);
        EXPECT_NE(first, std::string::npos) << log;
        EXPECT_EQ(log.find(line, first + 1), std::string::npos) << "said once: " << log;
        return;
    }

    // PostgreSQL back: the pool reconnects, and the next requests are answered.
    ASSERT_TRUE(cluster->start());
    // The key issued before the stop still works, because keys live in the database that came
    // back.
    auto back = nearbyFrom(*service, key);
    ASSERT_TRUE(back);
    EXPECT_EQ(json::parse(back->body)["errno"], 0) << back->body;
    EXPECT_EQ(c.Get("/healthz")->status, 200);
}

INSTANTIATE_TEST_SUITE_P(BothStores, SharedStore, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Postgres" : "Sqlite"; });

TEST(PostgresService, AReadOnlyDatabaseIsReportedAndRefusesWritesClearly)
{
    LINGDU_POSTGRES_OR_SKIP(cluster);
    ServiceFixture::Options o;
    o.database = cluster->freshDatabase();
    ServiceFixture service(o);
    httplib::Client c("127.0.0.1", service.port());
    // Read-only from the next session on; the sessions of the pool end (waiting until
    // they have), so the pool makes new ones.
    const std::string name = o.database.substr(o.database.rfind('/') + 1);
    // The setting applies only to new sessions, so the next statement ends the current ones. The
    // 30000 ms timeout makes pg_terminate_backend wait for each session to exit.
    ASSERT_TRUE(cluster->sql("postgres", "ALTER DATABASE " + name + " SET default_transaction_read_only = on"));
    ASSERT_TRUE(cluster->sql("postgres",
                             "SELECT pg_terminate_backend(pid, 30000) FROM pg_stat_activity"
                             " WHERE datname = '" +
                                 name + "'"));
    auto health = c.Get("/healthz");
    ASSERT_TRUE(health);
    EXPECT_EQ(health->status, 503);
    // The health answer must name read-only as its reason.
    EXPECT_NE(health->body.find("read-only"), std::string::npos) << health->body;
    auto key = c.Get("/intf.php?" + signedQuery(commonParams("User.getConfig"), kConfigSecret));
    ASSERT_TRUE(key);
    // Issuing a key writes to the store, so it is refused with 503 and errno 1500.
    EXPECT_EQ(key->status, 503);
    EXPECT_EQ(key->body, R"({"errno":1500})");
}
