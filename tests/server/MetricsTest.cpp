// GET /metrics read as a monitoring system reads it: the text parsed by Debian's
// python3-prometheus-client, its counters moving with the requests made, and the
// admin listener keeping it (and /healthz) off the service's own port.
#include "server/CommandLine.h"
#include "server/LingduService.h"
#include "tests/server/LoopbackSocket.h"
#include "tests/support/ServiceFixture.h"
#include "tests/support/TestEnvironment.h"

#include <gtest/gtest.h>
#include <httplib.h>
#include <nlohmann/json.hpp>

#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <map>

using namespace server;
using nlohmann::json;

namespace {

// User.getConfig for a fixed device and nonce, signed by hand under the clients' secret.
const std::string kConfigQuery =
    "auth_name=lingdu&channel=20001&devtype=iphone_pro"
    "&m2=0123456789abcdef0123456789abcdef&method=User.getConfig&model=x86_64"
    "&nance=00112233445566778899aabbccddeeff&nettype=wifi&os=8.1&qid=0&v=2.1.0&sign=c88ff386b77e1806c91e1d0e0afec875";

// The same interpreter path both checks for the parser module and runs the script.
const char* const kPython = "/usr/bin/python3";

// Every sample the parser read, as "name{label="value",...}" (labels sorted) → value;
// nothing when the parser is missing or refused the text.
std::optional<std::map<std::string, double>> parsed(const std::string& text, const testing_support::TempDir& dir,
                                                    std::string& why)
{
    // Writes the text and a small script to the temporary directory. The script prints every
    // parsed sample as a JSON object, with labels sorted so the keys the tests look up are stable.
    const auto input = dir.path() / "metrics.txt";
    std::ofstream(input, std::ios::binary) << text;
    const std::string script =
        "import json, sys\n"
        "from prometheus_client.parser import text_string_to_metric_families\n"
        "out = {}\n"
        "for family in text_string_to_metric_families(open(sys.argv[1], encoding='utf-8').read()):\n"
        "    for s in family.samples:\n"
        "        labels = ','.join('%s=\"%s\"' % kv for kv in sorted(s.labels.items()))\n"
        "        out[s.name + ('{' + labels + '}' if labels else '')] = s.value\n"
        "print(json.dumps(out))\n";
    std::ofstream(dir.path() / "parse.py") << script;
    // Stderr is merged into the pipe, so a refusal's traceback becomes `why`.
    const std::string command =
        std::string(kPython) + " " + (dir.path() / "parse.py").string() + " " + input.string() + " 2>&1";
    FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe) {
        why = "cannot run " + std::string(kPython);
        return std::nullopt;
    }
    std::string output;
    char buffer[4096];
    // Reads until the pipe reaches end of file.
    while (std::size_t n = std::fread(buffer, 1, sizeof buffer, pipe))
        output.append(buffer, n);
    // A nonzero exit means the module is missing or the text did not parse.
    if (::pclose(pipe) != 0) {
        why = output;
        return std::nullopt;
    }
    std::map<std::string, double> samples;
    const json all = json::parse(output);
    for (const auto& [name, value] : all.items())
        samples[name] = value.get<double>();
    return samples;
}

bool haveParser()
{
    // The exit status is zero only if the module imports.
    return std::system((std::string(kPython) + " -c 'import prometheus_client.parser' 2>/dev/null").c_str()) == 0;
}

// Sends bytes that are no HTTP request and waits for the answer.
void sendGarbage(int port)
{
    // Reading at least one byte shows the server answered the garbage instead of dropping it; the
    // first metrics test counts it as one refused 400.
    int fd = testing_support::connectLoopback(port);
    ASSERT_GE(fd, 0);
    ASSERT_TRUE(testing_support::sendAll(fd, "NOT HTTP AT ALL\r\n\r\n"));
    char buffer[512];
    EXPECT_GT(::recv(fd, buffer, sizeof buffer, 0), 0);
    ::close(fd);
}

// The fixture skips when the parser is missing, except where CI is "true", where it fails instead.
// Both listeners use ports the system picks, and two hotspots are stored before the start.
class Metrics : public testing::Test {
protected:
    void SetUp() override
    {
        if (!haveParser()) {
            if (const char* ci = std::getenv("CI"); ci && std::string(ci) == "true")
                FAIL() << "python3-prometheus-client is not installed";
            GTEST_SKIP() << "python3-prometheus-client is not installed (scripts/install-deps.sh installs it)";
        }
        ServiceConfig config;
        config.port = 0;
        config.adminListen = "127.0.0.1";
        config.adminPort = 0;
        config.databasePath = (dir.path() / "service.db").string();
        config.accessLog = false;
        service = std::make_unique<LingduService>(config);
        service->hotspots().put({testing_support::ServiceFixture::hotspot("00:1d:0f:00:00:01", "A", "pw", 31.23, 121.47),
                                 testing_support::ServiceFixture::hotspot("00:1d:0f:00:00:02", "B", "pw", 31.24, 121.47)});
        // The admin listener must really be a separate port from the service port.
        ASSERT_GT(service->start(), 0);
        ASSERT_GT(service->adminPort(), 0);
        ASSERT_NE(service->adminPort(), service->port());
        client = std::make_unique<httplib::Client>("127.0.0.1", service->port());
        // With URL encoding off, the signed query reaches the server exactly as written.
        client->set_url_encode(false);
        admin = std::make_unique<httplib::Client>("127.0.0.1", service->adminPort());
    }

    // Checks the status and the exposition content type, then returns the parsed samples. On any
    // failure it returns an empty map, so every lookup in it reads 0.
    std::map<std::string, double> scrape()
    {
        auto res = admin->Get("/metrics");
        EXPECT_TRUE(res);
        if (!res)
            return {};
        EXPECT_EQ(res->status, 200);
        EXPECT_EQ(res->get_header_value("Content-Type"), "text/plain; version=0.0.4; charset=utf-8");
        std::string why;
        auto samples = parsed(res->body, dir, why);
        EXPECT_TRUE(samples) << why << "\n" << res->body;
        return samples.value_or(std::map<std::string, double>{});
    }

    testing_support::TempDir dir;
    std::unique_ptr<LingduService> service;
    std::unique_ptr<httplib::Client> client;
    std::unique_ptr<httplib::Client> admin;
};

} // namespace

TEST_F(Metrics, CountersMoveWithRequestsAndTheTextParses)
{
    // One signed config call succeeds, and one nearby-list call without its parameters gets 400
    // and is counted under its own errno label.
    ASSERT_EQ(client->Get("/intf.php?" + kConfigQuery)->status, 200);
    ASSERT_EQ(client->Get("/intf.php?method=Wifi.getNearbyList")->status, 400);
    sendGarbage(service->port());

    auto first = scrape();
    const std::string config = "{errno=\"0\",method=\"User.getConfig\"}";
    EXPECT_EQ(first["lingdu_requests_total" + config], 1);
    EXPECT_EQ(first["lingdu_requests_total{errno=\"1001\",method=\"Wifi.getNearbyList\"}"], 1);
    EXPECT_EQ(first["lingdu_request_duration_seconds_count{method=\"User.getConfig\"}"], 1);
    EXPECT_EQ(first["lingdu_request_duration_seconds_bucket{le=\"+Inf\",method=\"User.getConfig\"}"], 1);
    EXPECT_GT(first["lingdu_request_duration_seconds_bucket{le=\"10\",method=\"User.getConfig\"}"], 0);
    EXPECT_EQ(first["lingdu_http_refused_total{status=\"400\"}"], 1);
    EXPECT_EQ(first["lingdu_store_errors_total{kind=\"unavailable\"}"], 0);
    EXPECT_EQ(first["lingdu_store_up"], 1);
    EXPECT_EQ(first["lingdu_sign_keys"], 1);
    EXPECT_EQ(first["lingdu_feedback_messages"], 0);
    EXPECT_EQ(first["lingdu_hotspots"], 2);
    EXPECT_EQ(first["lingdu_copy_hotspots"], 2);
    EXPECT_EQ(first["lingdu_copy_lag_changes"], 0);
    // At least two connections: the client's and the garbage socket.
    EXPECT_GE(first["lingdu_connections_accepted_total"], 2);
    EXPECT_LE(first["lingdu_connections_open"], first["lingdu_connections_accepted_total"]);

    // A second config call, a feedback post, and a third hotspot stored directly make up the
    // second round.
    ASSERT_EQ(client->Get("/intf.php?" + kConfigQuery)->status, 200);
    auto posted = client->Post("/app/feedback", R"({"content":"好","gender":"","age_group":"","type":""})",
                               "application/json");
    ASSERT_TRUE(posted);
    ASSERT_EQ(posted->status, 200) << posted->body;
    service->hotspots().put({testing_support::ServiceFixture::hotspot("00:1d:0f:00:00:03", "C", "pw", 31.25, 121.47)});
    auto second = scrape();
    EXPECT_EQ(second["lingdu_requests_total" + config], 2);
    EXPECT_EQ(second["lingdu_request_duration_seconds_count{method=\"User.getConfig\"}"], 2);
    EXPECT_EQ(second["lingdu_requests_total{errno=\"0\",method=\"feedback\"}"], 1);
    EXPECT_EQ(second["lingdu_feedback_messages"], 1);
    EXPECT_EQ(second["lingdu_hotspots"], 3);
    // Not yet asked for a nearby list, the copy has not followed the new hotspot.
    EXPECT_EQ(second["lingdu_copy_lag_changes"], 1);
}

TEST_F(Metrics, AdminPathsAnswerOnlyOnTheAdminListener)
{
    // The service port answers 404 for the admin paths, and the admin port answers 404 for the
    // service path.
    EXPECT_EQ(client->Get("/metrics")->status, 404);
    EXPECT_EQ(client->Get("/healthz")->status, 404);
    EXPECT_EQ(admin->Get("/healthz")->body, R"({"store":"ok"})");
    EXPECT_EQ(admin->Get("/intf.php?" + kConfigQuery)->status, 404);
    EXPECT_EQ(client->Get("/intf.php?" + kConfigQuery)->status, 200);
}

TEST(AdminListen, CommandLine)
{
    struct Case {
        std::string value;
        bool ok;
        std::string address;
        int port;
    };
    // An address:port pair, with IPv6 addresses in brackets that are dropped from the stored
    // address. Refused: no colon, an empty port, 65536, and an unclosed bracket.
    for (const Case& c : std::vector<Case>{{"127.0.0.1:9100", true, "127.0.0.1", 9100},
                                           {"[::1]:0", true, "::1", 0},
                                           {"0.0.0.0:65535", true, "0.0.0.0", 65535},
                                           {"9100", false, "", -1},
                                           {"127.0.0.1:", false, "", -1},
                                           {"127.0.0.1:65536", false, "", -1},
                                           {"[::1:9100", false, "", -1}}) {
        std::string error;
        auto line = CommandLine::parse({"--admin-listen", c.value}, error);
        EXPECT_EQ(line.has_value(), c.ok) << c.value << ": " << error;
        if (line) {
            EXPECT_EQ(line->config.adminListen, c.address);
            EXPECT_EQ(line->config.adminPort, c.port);
        }
    }
}
