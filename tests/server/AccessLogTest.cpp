// The access log: one line per request with the client's address and the request's own
// time, also for requests refused before any handler saw them, and never a secret.
#include "server/LingduService.h"
#include "server/RequestSignature.h"
#include "server/ServerCodec.h"
#include "tests/server/LoopbackSocket.h"
#include "tests/support/TestEnvironment.h"

#include <gtest/gtest.h>
#include <httplib.h>
#include <nlohmann/json.hpp>

#include <mutex>

using server::LingduService;
using server::ServiceConfig;
using testing_support::exchange;

namespace {

// User.getConfig for this m2 with a fixed nonce, signed by hand under the configuration secret.
const std::string kM2 = "0123456789abcdef0123456789abcdef";
// The parameters stand in alphabetical order with sign last. The tests send this string with URL
// encoding off, so the service receives these exact bytes, and the getConfig answer gives kM2 the
// key that later requests are signed with.
const std::string kConfigQuery =
    "auth_name=lingdu&channel=20001&devtype=iphone_pro"
    "&m2=0123456789abcdef0123456789abcdef&method=User.getConfig&model=x86_64"
    "&nance=00112233445566778899aabbccddeeff&nettype=wifi&os=8.1&qid=0&v=2.1.0&sign=c88ff386b77e1806c91e1d0e0afec875";

// This runs a real LingduService on a free port with a database in a temporary directory, and
// collects every access-log line the service emits. The sink appends under m_mutex because the
// service has two threads while the test reads lines().
class LoggedService {
public:
    LoggedService()
    {
        ServiceConfig config;
        // With port 0, start() picks a free port and returns it; m_port keeps that value.
        config.port = 0;
        config.threads = 2;
        // A 300 ms request deadline is what the first test measures against, with 10 ms of slack
        // (290.0).
        config.requestSeconds = 0.3;
        config.databasePath = (m_dir.path() / "hotspots.db").string();
        config.accessLogSink = [this](const std::string& line) {
            std::lock_guard lock(m_mutex);
            m_lines.push_back(line);
        };
        m_service = std::make_unique<LingduService>(config);
        m_port = m_service->start();
    }
    // This stops the service while m_lines and m_mutex still exist, so a late sink call cannot
    // reach destroyed members.
    ~LoggedService() { m_service.reset(); }
    int port() const { return m_port; }
    LingduService& service() { return *m_service; }
    // The vector is copied under the lock, so a test can inspect it while the service may still be
    // appending.
    std::vector<std::string> lines()
    {
        std::lock_guard lock(m_mutex);
        return m_lines;
    }

private:
    testing_support::TempDir m_dir;
    std::mutex m_mutex;
    std::vector<std::string> m_lines;
    std::unique_ptr<LingduService> m_service;
    int m_port = -1;
};

// The milliseconds at the end of a line ("... 12.3ms").
double durationOf(const std::string& line)
{
    // This takes the text after the last space; stod reads the leading number and stops at "ms",
    // so "... 408 301.5ms" gives 301.5. With no space, npos + 1 wraps to 0 and the whole line is
    // parsed.
    auto space = line.rfind(' ');
    return std::stod(line.substr(space + 1));
}

} // namespace

TEST(AccessLog, RefusedRequestsCarryTheClientAddressAndTheirOwnDuration)
{
    LoggedService service;
    // Cut off at the request deadline: its line shows the time it took.
    std::string late = exchange(service.port(), "GET /app/ldwifi_version.ini HTTP/1.1\r\nHost: x\r\n");
    // The head lacks its closing blank line, so the service waits out the 0.3 s deadline and
    // answers 408.
    EXPECT_EQ(late.substr(0, 12), "HTTP/1.1 408") << late;
    // "BROKEN" is no request line, so the request is refused at once with 400.
    std::string broken = exchange(service.port(), "BROKEN\r\n\r\n");
    EXPECT_EQ(broken.substr(0, 12), "HTTP/1.1 400") << broken;

    auto lines = service.lines();
    // Both refused requests are logged, one line each, in the order they were sent.
    ASSERT_EQ(lines.size(), 2u);
    // The head never completed, so neither method nor path is known.
    EXPECT_NE(lines[0].find(" 127.0.0.1 - - 408 "), std::string::npos) << lines[0];
    // The duration reflects the wait up to the deadline, here at least 290 ms.
    EXPECT_GE(durationOf(lines[0]), 290.0) << lines[0];
    EXPECT_NE(lines[1].find(" 127.0.0.1 "), std::string::npos) << lines[1];
    EXPECT_NE(lines[1].find(" 400 "), std::string::npos) << lines[1];
    // A short time here shows that the second line carries its own duration rather than reusing
    // the first one's.
    EXPECT_LT(durationOf(lines[1]), 290.0) << lines[1];
}

TEST(AccessLog, KeepsKeysParamsPasswordsAndFeedbackOut)
{
    LoggedService service;
    httplib::Client client("127.0.0.1", service.port());
    // The query is sent byte for byte, so its signature still matches what the service computes.
    client.set_url_encode(false);
    auto config = client.Get("/intf.php?" + kConfigQuery);
    ASSERT_TRUE(config);
    ASSERT_EQ(config->status, 200) << config->body;
    // The key issued by the getConfig call is read from the service itself; it signs the next
    // request and is also one of the strings no line may contain.
    auto key = service.service().signKeys().current(kM2);
    ASSERT_TRUE(key);

    // Signed with the issued key, so the sealed params are opened (and found wanting).
    server::RequestSignature::Params params = {{"auth_name", "a"},  {"channel", "1"},
                                               {"devtype", "d"},    {"from", "map"},
                                               {"m2", kM2},         {"method", "Wifi.getNearbyList"},
                                               {"model", "m"},      {"nance", "NONCESECRET"},
                                               {"nettype", "wifi"}, {"os", "8.1"},
                                               {"qid", "0"},        {"v", "2.1.0"}};
    // The signature covers the canonical query, and sign is appended last.
    std::string query = server::RequestSignature::canonicalQuery(params) +
        "&sign=" + server::RequestSignature::signatureFor(params, *key);
    const std::string boundary = "b0undary";
    // The params part is text that cannot be opened with the request's key, so the signed request
    // is answered 400 after its signature passed.
    auto sealed = client.Post("/intf.php?" + query,
                              "--" + boundary + "\r\nContent-Disposition: form-data; name=\"params\"\r\n\r\n" +
                                  "PARAMSSECRET\r\n--" + boundary + "--\r\n",
                              "multipart/form-data; boundary=" + boundary);
    ASSERT_TRUE(sealed);
    EXPECT_EQ(sealed->status, 400) << sealed->body;
    // The method name is unknown and a pwd is passed in the query; the line records "other" and
    // neither value.
    auto unknown = client.Get("/intf.php?method=METHODSECRET&pwd=PWDSECRET");
    ASSERT_TRUE(unknown);
    nlohmann::json feedback = {
        {"content", "FEEDBACKSECRET 密码 12345678"}, {"gender", "1"}, {"age_group", "3"}, {"type", "user_reply"}};
    auto posted = client.Post("/app/feedback", feedback.dump(), "application/json");
    ASSERT_TRUE(posted);
    EXPECT_EQ(posted->status, 200);

    auto lines = service.lines();
    // There is one line per request: getConfig, the sealed POST, the unknown method, and the
    // feedback.
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_NE(lines[0].find(" GET /intf.php 200 User.getConfig errno=0 "), std::string::npos) << lines[0];
    EXPECT_NE(lines[1].find(" POST /intf.php 400 Wifi.getNearbyList errno="), std::string::npos) << lines[1];
    EXPECT_NE(lines[2].find(" GET /intf.php 400 other errno="), std::string::npos) << lines[2];
    EXPECT_NE(lines[3].find(" POST /app/feedback 200 feedback errno=0 "), std::string::npos) << lines[3];
    for (const auto& line : lines) {
        // This checks that no line holds the issued key, the m2, any "SECRET" marker, the digits
        // from the feedback, or the nance of kConfigQuery.
        for (const std::string& secret : {*key, kM2, std::string("SECRET"), std::string("12345678"),
                                          std::string("00112233445566778899aabbccddeeff")})
            EXPECT_EQ(line.find(secret), std::string::npos) << line;
    }
}

TEST(AccessLog, SharesAndReportsShowTheirMethodNeverThePassword)
{
    LoggedService service;
    httplib::Client client("127.0.0.1", service.port());
    client.set_url_encode(false);
    ASSERT_TRUE(client.Get("/intf.php?" + kConfigQuery));
    auto key = service.service().signKeys().current(kM2);
    ASSERT_TRUE(key);
    // This signs the request with the issued key, seals the JSON payload under a key derived from
    // the method and kM2, and posts it as the multipart "params" field. It returns 0 when no
    // response came, so the EXPECT_EQ fails instead of dereferencing nothing.
    auto send = [&](const std::string& method, const nlohmann::json& payload) {
        server::RequestSignature::Params params = {
            {"auth_name", "lingdu"}, {"channel", "20001"}, {"devtype", "iphone_pro"}, {"m2", kM2},
            {"method", method},      {"model", "m"},       {"nance", "n"},           {"nettype", "wifi"},
            {"os", "8.1"},           {"qid", "0"},         {"v", "2.1.0"}};
        std::string query = server::RequestSignature::canonicalQuery(params) +
            "&sign=" + server::RequestSignature::signatureFor(params, *key);
        auto sealed = server::ServerCodec::sealText(payload.dump(), server::RequestSignature::desKey(method, kM2));
        const std::string boundary = "b0undary";
        auto res = client.Post("/intf.php?" + query,
                               "--" + boundary + "\r\nContent-Disposition: form-data; name=\"params\"\r\n\r\n" +
                                   sealed.value() + "\r\n--" + boundary + "--\r\n",
                               "multipart/form-data; boundary=" + boundary);
        return res ? res->status : 0;
    };
    const nlohmann::json share = {{"mac", "02:00:00:00:00:01"}, {"ssid", "Cafe"}, {"pwd", "PWDSECRET1"},
                                  {"security", "wpa"},         {"lat", 31.2},      {"lng", 121.4}};
    EXPECT_EQ(send("Wifi.share", share), 200);
    nlohmann::json tooShort = share;
    // "SECRET2" has seven characters against the ten of "PWDSECRET1"; this share is answered 400
    // with errno 1013.
    tooShort["pwd"] = "SECRET2";
    EXPECT_EQ(send("Wifi.share", tooShort), 400);
    EXPECT_EQ(send("Wifi.report", {{"mac", "02:00:00:00:00:01"}, {"result", "wrong_password"}}), 200);

    auto lines = service.lines();
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_NE(lines[1].find(" POST /intf.php 200 Wifi.share errno=0 "), std::string::npos) << lines[1];
    EXPECT_NE(lines[2].find(" POST /intf.php 400 Wifi.share errno=1013 "), std::string::npos) << lines[2];
    EXPECT_NE(lines[3].find(" POST /intf.php 200 Wifi.report errno=0 "), std::string::npos) << lines[3];
    // Neither password may appear, not even in the line of the refused share.
    for (const auto& line : lines)
        EXPECT_EQ(line.find("SECRET"), std::string::npos) << line;
}
