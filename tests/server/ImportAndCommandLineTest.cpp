/*
 * Tests the readers that turn outside input into the server's own values: hotspot rows from CSV
 * and JSON, command-line options into a config, and share entries written as JSON lines. Each
 * parse test checks the accepted values first. Then it runs a list of bad argument sets, each of
 * which must fail; most also check that an error message was left.
 */
#include "server/CommandLine.h"
#include "server/HotspotImporter.h"
#include "server/ShareListing.h"

#include <gtest/gtest.h>

using namespace server;

TEST(HotspotImporter, ReadsQuotedCsvAndReportsUnusableRows)
{
    // The text starts with a UTF-8 byte order mark before the header. Quoted fields hold a comma,
    // doubled quotes and a line break. The last row has one field fewer than the header and is
    // still kept. The rows with mac "bad" and lat "north" are reported as problems.
    auto result = HotspotImporter::fromCsv("\xEF\xBB\xBFmac,ssid,pwd,lat,lng,display_name\r\n"
                                           "00:1D:0F:AA:BB:01,\"Cafe, \"\"Blue\"\"\",p1,31.23,121.47,人民广场\r\n"
                                           "bad,x,p,31,121,\n"
                                           "00:1d:0f:aa:bb:02,y,p2,north,121,\n"
                                           "00:1d:0f:aa:bb:03,\"multi\nline\",p3,31.5,121.5\n");
    ASSERT_TRUE(result.readable);
    ASSERT_EQ(result.hotspots.size(), 2u);
    // The MAC is kept in lower case.
    EXPECT_EQ(result.hotspots[0].mac, "00:1d:0f:aa:bb:01");
    EXPECT_EQ(result.hotspots[0].ssid, "Cafe, \"Blue\"");
    EXPECT_EQ(result.hotspots[0].displayName, "人民广场");
    EXPECT_EQ(result.hotspots[1].ssid, "multi\nline");
    EXPECT_EQ(result.problems.size(), 2u);

    // A missing pwd column, or a quote left open, makes the whole file unreadable rather than one
    // row a problem.
    EXPECT_FALSE(HotspotImporter::fromCsv("mac,ssid,lat,lng\n").readable); // no pwd column
    EXPECT_FALSE(HotspotImporter::fromCsv("mac,ssid,pwd,lat,lng\n\"open").readable);
}

TEST(HotspotImporter, ReadsJsonArrays)
{
    // A lng given as the string "121.4" becomes a number, and ishot 1 becomes the string "1". The
    // null lat and the bare 3 are the two problems.
    auto result =
        HotspotImporter::fromJson(R"([{"mac":"00:1d:0f:aa:bb:01","ssid":"A","pwd":"p","lat":31.2,"lng":"121.4",
        "ishot":1,"qid":"77"}, {"mac":"00:1d:0f:aa:bb:02","ssid":"B","pwd":"p","lat":null,"lng":121}, 3])");
    ASSERT_TRUE(result.readable);
    ASSERT_EQ(result.hotspots.size(), 1u);
    EXPECT_DOUBLE_EQ(result.hotspots[0].lng, 121.4);
    EXPECT_EQ(result.hotspots[0].ishot, "1");
    EXPECT_EQ(result.hotspots[0].qid, "77");
    EXPECT_EQ(result.problems.size(), 2u);
    // A top-level object rather than an array is not readable.
    EXPECT_FALSE(HotspotImporter::fromJson("{}").readable);
}

TEST(CommandLine, ReadsOptionsAndRefusesBadOnes)
{
    std::string error;
    // Sets every option with a value. --version 3.0.1 together with --version-lf yields LF-ended
    // version text with a build field, and --quiet turns the access log off.
    auto line = CommandLine::parse({"--listen",
                                    "0.0.0.0",
                                    "--port",
                                    "0",
                                    "--db",
                                    "x.db",
                                    "--key-lifetime",
                                    "30",
                                    "--body-limit",
                                    "4096",
                                    "--request-timeout",
                                    "2.5",
                                    "--seed",
                                    "1000",
                                    "--around",
                                    "39.9,116.4",
                                    "--radius",
                                    "500",
                                    "--fault-expire-every",
                                    "3",
                                    "--version",
                                    "3.0.1",
                                    "--version-lf",
                                    "--quiet"},
                                   error);
    ASSERT_TRUE(line) << error;
    EXPECT_EQ(line->config.listen, "0.0.0.0");
    EXPECT_EQ(line->config.port, 0);
    EXPECT_EQ(line->config.databasePath, "x.db");
    EXPECT_EQ(line->config.keyLifetimeSeconds, 30);
    EXPECT_EQ(line->config.bodyLimit, 4096u);
    EXPECT_EQ(line->config.requestSeconds, 2.5);
    ASSERT_TRUE(line->seed);
    EXPECT_EQ(line->seed->count, 1000u);
    EXPECT_EQ(line->seed->lat, 39.9);
    EXPECT_EQ(line->seed->radius, 500);
    EXPECT_EQ(line->config.faults.expireEvery, 3u);
    EXPECT_FALSE(line->config.accessLog);
    EXPECT_EQ(line->config.versionText, "major=3\nminor=0\nbuild=1\nurl=http://127.0.0.1:18686/app/index.html\n");

    // With no arguments: loopback listen address, a body limit of 1024 × 1024 bytes, and
    // CRLF-ended version text.
    auto defaults = CommandLine::parse({}, error);
    ASSERT_TRUE(defaults);
    EXPECT_EQ(defaults->config.listen, "127.0.0.1");
    EXPECT_EQ(defaults->config.bodyLimit, 1024u * 1024u);
    EXPECT_EQ(defaults->config.versionText,
              "major=2\r\nminor=1\r\nbuild=0\r\nurl=http://127.0.0.1:18686/app/index.html\r\n");

    // Refused: a missing value, ports outside 0..65535, a latitude over 90, a non-numeric seed, an
    // unknown option, a version file that cannot be read, the fault error code 1002, and a zero
    // timeout.
    for (std::vector<std::string> bad : {std::vector<std::string>{"--port"},
                                         {"--port", "70000"},
                                         {"--port", "-1"},
                                         {"--around", "91,0"},
                                         {"--seed", "many"},
                                         {"--frobnicate"},
                                         {"--version-file", "/nonexistent/file"},
                                         {"--fault-error-code", "1002"},
                                         {"--request-timeout", "0"}}) {
        error.clear();
        EXPECT_FALSE(CommandLine::parse(bad, error)) << bad[0];
        EXPECT_FALSE(error.empty());
    }
}

TEST(CommandLine, ReadsTheStoreOptions)
{
    std::string error;
    // A connection string for --db is kept as databasePath unchanged, and --feedback-per-hour
    // lands in feedback.perClient.
    auto line = CommandLine::parse({"--db", "postgresql://lingdu@db:5432/lingdu", "--key-clock-skew", "30",
                                    "--max-keys", "1000", "--feedback-per-hour", "5"},
                                   error);
    ASSERT_TRUE(line) << error;
    EXPECT_EQ(line->config.databasePath, "postgresql://lingdu@db:5432/lingdu");
    EXPECT_EQ(line->config.keyClockSkewSeconds, 30);
    EXPECT_EQ(line->config.maxKeys, 1000u);
    EXPECT_EQ(line->config.feedback.perClient, 5);
    // Zero keys and a negative clock skew are refused.
    for (std::vector<std::string> bad : {std::vector<std::string>{"--max-keys", "0"}, {"--key-clock-skew", "-1"}}) {
        error.clear();
        EXPECT_FALSE(CommandLine::parse(bad, error)) << bad[0];
    }
    // The help shows how to run several instances on one database.
    EXPECT_NE(
        CommandLine::usage().find("--db postgresql://lingdu@db.example:5432/lingdu --listen 0.0.0.0 --port 18687"),
        std::string::npos);
    // The usage text also lists the health endpoint.
    EXPECT_NE(CommandLine::usage().find("GET /healthz"), std::string::npos);
}

TEST(CommandLine, ReadsTheShareCommands)
{
    std::string error;
    // --list-shares turns serving off. Each MAC group is padded to two digits and lower-cased, so
    // "0:1D:f:0:0:1" becomes "00:1d:0f:00:00:01", and the device id is lower-cased.
    auto line = CommandLine::parse({"--list-shares", "--since", "2024-05-01T12:30:00Z", "--remove-hotspot",
                                    "0:1D:f:0:0:1", "--ban-device", "0123456789ABCDEF0123456789abcdef"},
                                   error);
    ASSERT_TRUE(line) << error;
    EXPECT_TRUE(line->listShares);
    EXPECT_FALSE(line->serve);
    // The --since value is read as seconds since the epoch in UTC.
    EXPECT_EQ(line->sharesSince, 1714566600.0);
    EXPECT_EQ(line->removeHotspots, std::vector<std::string>{"00:1d:0f:00:00:01"});
    EXPECT_EQ(line->banDevices, std::vector<std::string>{"0123456789abcdef0123456789abcdef"});
    // A leap day given without a time part reads as midnight UTC.
    EXPECT_EQ(ShareListing::parseTime("2024-02-29"), 1709164800.0);

    // Refused: a leap day in a year without one, a space in place of "T", hour 24, an unpadded
    // month and day, a signed year, --since without --list-shares, a MAC of five groups, and
    // device ids that are too short or hold a non-hex character.
    for (std::vector<std::string> bad : {std::vector<std::string>{"--list-shares", "--since", "2023-02-29"},
                                         {"--list-shares", "--since", "2024-05-01 12:30:00"},
                                         {"--list-shares", "--since", "2024-05-01T24:00:00Z"},
                                         {"--list-shares", "--since", "2024-5-1"},
                                         {"--list-shares", "--since", "+024-05-01"},
                                         {"--since", "2024-05-01"},
                                         {"--remove-hotspot", "00:1d:0f:00:00"},
                                         {"--ban-device", "0123456789abcdef"},
                                         {"--ban-device", "0123456789abcdef0123456789abcdeg"}}) {
        error.clear();
        EXPECT_FALSE(CommandLine::parse(bad, error)) << bad.back();
        EXPECT_FALSE(error.empty());
    }
}

TEST(ShareListing, OneJsonLineEachWithTheTimeInUtc)
{
    // The .75 of a second is dropped in the printed time. The quotes and the newline in the SSID
    // come out escaped, and each share is one line ended by "\n".
    std::vector<ShareEntry> shares = {{1714566600.75, "02:00:00:00:00:01", "Caf\u00e9 \"1\"\n", std::string(32, 'a')}};
    EXPECT_EQ(ShareListing::lines(shares),
              "{\"time\":\"2024-05-01T12:30:00Z\",\"mac\":\"02:00:00:00:00:01\",\"ssid\":\"Caf\u00e9 \\\"1\\\"\\n\","
              "\"device\":\"" + std::string(32, 'a') + "\"}\n");
}
