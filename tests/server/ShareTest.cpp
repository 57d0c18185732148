// Users' shares and join reports through real HTTP, signed and sealed with the client's
// codecs, against the embedded store and against PostgreSQL: what is refused and why,
// which password is answered as shares and reports come in, and that every instance on
// the store answers the same.
#include "server/LingduService.h"
#include "server/PostgresStore.h"
#include "service/DESEncryptOrDecrypt.h"
#include "service/LDHelp.h"
#include "service/URLCode.h"
#include "tests/server/PostgresCluster.h"
#include "tests/support/ServiceFixture.h"
#include "tests/support/TestEnvironment.h"

#include <gtest/gtest.h>
#include <httplib.h>
#include <nlohmann/json.hpp>

#include <atomic>
#include <map>

using nlohmann::json;
using testing_support::ServiceFixture;

namespace {

// The request secret with which User.getConfig is signed, before a device has been issued a key of
// its own.
const std::string kConfigSecret = "9ebd107d56f72a0c65cfef4d65b5eb23";
const std::string kBoundary = "---------------------------1qaz21787296";
const std::string kM2 = "0123456789abcdef0123456789abcdef";
// The method keys for kM2, computed with Python's hashlib.
const std::map<std::string, std::string> kFixedKeys = {{"Wifi.share", "3c524c005401e5a3766f088c"},
                                                       {"Wifi.report", "0e0aabd27ace9e8c77c6d03c"}};
constexpr double kLat = 31.2304, kLng = 121.4737;

// Overwrites every even position, putting 'A' where the index is a multiple of 4 and 'M'
// elsewhere, so "abcdef" becomes "AbMdAf"; the signature is taken over this altered copy of the
// query, not the query itself.
std::string scrambled(std::string text)
{
    for (std::size_t i = 0; i < text.size(); i += 2)
        text[i] = i % 4 == 0 ? 'A' : 'M';
    return text;
}

// The DES key is the 24 characters starting at offset 4 of the MD5 hex digest of method plus m2;
// the fixed table replaces that only for kM2 and the two methods it lists.
std::string desKey(const std::string& method, const std::string& m2)
{
    if (m2 == kM2 && kFixedKeys.count(method))
        return kFixedKeys.at(method);
    return LDHelp::LDMD5String(method + m2).value().substr(4, 24);
}

// An absent response leaves status 0 and a null body.
struct Answer {
    int status = 0;
    json body;
    // A body that is not an object, such as unparsable text, or an object without errno, reads as
    // -1, so a failed call never passes as errno 0.
    int errorNumber() const { return body.is_object() ? body.value("errno", -1) : -1; }
};

// One device of the application: its digest and the key the service issued to it.
class Device {
public:
    // Fetches User.getConfig signed with kConfigSecret and opens data.url with the User.getConfig
    // key to obtain this device's own request key; any failure leaves the key empty, which ready()
    // then reports.
    Device(ServiceFixture& service, std::string m2)
        : m_m2(std::move(m2))
    {
        auto res = client(service).Get("/intf.php?" + query(params("User.getConfig"), kConfigSecret));
        if (res && res->status == 200)
            m_key = DESEncryptOrDecrypt::LDfwDESBase64WithECB(json::parse(res->body)["data"]["url"].get<std::string>(), true, 1,
                                                              desKey("User.getConfig", m_m2))
                        .value_or("");
    }

    const std::string& m2() const { return m_m2; }
    // The issued key is expected to be 32 characters; an empty key from a failed fetch makes this
    // false.
    bool ready() const { return m_key.size() == 32; }

    // Seals the payload (third argument 0; responses are opened here with 1) under the method's
    // key, sends it as the single multipart part "params", and signs the query with the issued key
    // instead of the config secret.
    Answer call(ServiceFixture& service, const std::string& method, const json& payload) const
    {
        const std::string sealed =
            DESEncryptOrDecrypt::LDfwDESBase64WithECB(payload.dump(), true, 0, desKey(method, m_m2)).value();
        const std::string body = "--" + kBoundary + "\r\nContent-Disposition: form-data; name=\"params\"\r\n\r\n" +
            sealed + "\r\n--" + kBoundary + "--\r\n";
        auto res = client(service).Post("/intf.php?" + query(params(method), m_key), body,
                                        ("multipart/form-data; boundary=" + kBoundary).c_str());
        if (!res)
            return {};
        // Parsing without exceptions turns a non-JSON reply into a discarded value, which
        // errorNumber() reads as -1.
        return {res->status, json::parse(res->body, nullptr, false)};
    }

    // The decrypted list of a nearby or password answer.
    json list(ServiceFixture& service, const std::string& method, const json& payload) const
    {
        Answer a = call(service, method, payload);
        EXPECT_EQ(a.errorNumber(), 0) << a.body.dump();
        // An error answer yields an empty list, so callers such as answered() see no password,
        // "-", after the expectation has already flagged it.
        if (a.errorNumber() != 0)
            return json::array();
        auto clear = DESEncryptOrDecrypt::LDfwDESBase64WithECB(a.body["data"]["list"].get<std::string>(), true, 1,
                                                                desKey(method, m_m2));
        return json::parse(clear.value_or("[]"));
    }

private:
    // URL encoding is switched off because query() has already encoded the values; letting httplib
    // encode again would change the path after the signature was computed over it.
    static httplib::Client client(ServiceFixture& service)
    {
        httplib::Client c("127.0.0.1", service.port());
        c.set_url_encode(false);
        return c;
    }

    // std::map keeps keys in sorted order, so the query and therefore its signature always list
    // parameters alphabetically.
    std::map<std::string, std::string> params(const std::string& method) const
    {
        std::map<std::string, std::string> p = {
            {"auth_name", "lingdu"},   {"channel", "20001"}, {"devtype", "iphone_pro"}, {"m2", m_m2},
            {"method", method},        {"model", "iPhone7,2"},
            {"nance", "00112233445566778899aabbccddeeff"}, {"nettype", "wifi"}, {"os", "8.1"}, {"qid", "0"},
            {"v", "2.1.0"}};
        // Only the nearby list takes the extra "from" parameter.
        if (method == "Wifi.getNearbyList")
            p["from"] = "map";
        return p;
    }

    static std::string query(const std::map<std::string, std::string>& params, const std::string& secret)
    {
        std::string q;
        for (const auto& [key, value] : params)
            q += (q.empty() ? "" : "&") + key + "=" + URLCode::LDfwURLEncode(value);
        // The sign parameter is appended after the signed text, so it is not itself part of what
        // is hashed.
        return q + "&sign=" + LDHelp::LDMD5String(scrambled(q) + secret).value();
    }

    std::string m_m2;
    std::string m_key;
};

// Defaults put the share at the test's central position with WPA security.
json sharePayload(const std::string& mac, const std::string& ssid, const std::string& pwd,
                  const std::string& security = "wpa", double lat = kLat, double lng = kLng)
{
    return {{"mac", mac}, {"ssid", ssid}, {"pwd", pwd}, {"security", security}, {"lat", lat}, {"lng", lng}};
}

json reportPayload(const std::string& mac, const std::string& result) { return {{"mac", mac}, {"result", result}}; }

class Shares : public ::testing::TestWithParam<bool> {
protected:
    // With the parameter true the suite runs on a fresh PostgreSQL database, skipping when no
    // cluster is available; otherwise it uses a database file in a temporary directory.
    void SetUp() override
    {
        if (GetParam()) {
            LINGDU_POSTGRES_OR_SKIP(cluster);
            database = cluster->freshDatabase();
        } else {
            database = (dir.path() / "shared.db").string();
        }
        service = instance();
    }

    // Each call builds another service on the same database, so tests can compare what separate
    // instances answer; all of them read the fixture's shared clock `now`, so moving it moves
    // every instance.
    std::unique_ptr<ServiceFixture> instance()
    {
        ServiceFixture::Options o;
        o.database = database;
        o.clock = [this] { return now.load(); };
        o.keyLifetimeSeconds = 7 * 24 * 3600; // keys outlive the day the limits count
        // An imported hotspot, to be shared over.
        o.hotspots = {ServiceFixture::hotspot("00:1d:0f:00:00:01", "Imported", "imported-pw", kLat + 0.001, kLng)};
        return std::make_unique<ServiceFixture>(o);
    }

    Device device(int n)
    {
        // Device 0 uses kM2 and so the precomputed keys; any other n gets the MD5 hex of "device
        // n" as its digest.
        Device d(*service, n == 0 ? kM2 : LDHelp::LDMD5String("device " + std::to_string(n)).value());
        EXPECT_TRUE(d.ready());
        return d;
    }

    // The password each instance answers for `mac`, in its nearby list and its password
    // answer ("-" when it answers none); both must agree.
    std::string answered(ServiceFixture& on, const Device& asking, const std::string& mac)
    {
        // A PostgreSQL-backed instance learns of writes through its follower; waiting until it has
        // followed up to the latest position, with 20 passed as the limit, keeps answers from
        // lagging behind shares just made.
        if (auto* pg = dynamic_cast<server::PostgresStore*>(&on.service().store())) {
            const auto latest = pg->follower().latest();
            EXPECT_TRUE(pg->follower().waitUntil([&] { return pg->follower().followed() >= latest; }, 20));
        }
        std::string fromNearby = "-";
        // A 2000 radius around the central point reaches both the imported hotspot and every share
        // made at or near it.
        json nearby = {{"lat", kLat}, {"lng", kLng}, {"dis", "2000.000000"}, {"count", "50"}};
        for (const auto& entry : asking.list(on, "Wifi.getNearbyList", nearby))
            if (entry["mac"] == mac)
                fromNearby = entry["pwd"];
        std::string fromPassword = "-";
        json scanned = json::array({{{"mac", mac}, {"ssid", "x"}, {"signal", "80"}}});
        // The password answer is asked for a single scanned BSSID, so at most the last entry
        // returned decides fromPassword.
        for (const auto& entry : asking.list(on, "Wifi.password", scanned))
            fromPassword = entry["pwd"];
        EXPECT_EQ(fromNearby, fromPassword) << mac;
        return fromNearby;
    }

    std::string answered(const Device& asking, const std::string& mac) { return answered(*service, asking, mac); }

    testing_support::TempDir dir;
    std::string database;
    // Test time starts at 1.7e9 seconds and is advanced only by tests assigning to it.
    std::atomic<double> now{1.7e9};
    std::unique_ptr<ServiceFixture> service;
};

} // namespace

TEST_P(Shares, InvalidSharesAndReportsAreRefusedWith1013)
{
    Device d = device(0);
    // Each of the ten Chinese characters takes 3 bytes in UTF-8, giving 30 plus 2 for "ab"; one
    // more character makes the 33-byte case.
    const std::string ssid32 = "凌渡凌渡凌渡凌渡凌渡ab"; // 32 bytes in 12 characters
    struct Case {
        const char* what;
        std::string method;
        json payload;
        int status;
        int errorNumber;
    };
    const std::vector<Case> cases = {
        {"a WPA share", "Wifi.share", sharePayload("02:00:00:00:01:01", "Cafe", "12345678"), 200, 0},
        {"upper-case and short parts", "Wifi.share", sharePayload("2:0:0:0:1:A2", "Cafe", "12345678"), 200, 0},
        {"five parts", "Wifi.share", sharePayload("02:00:00:00:01", "Cafe", "12345678"), 400, 1013},
        {"a group address", "Wifi.share", sharePayload("01:00:5e:00:00:01", "Cafe", "12345678"), 400, 1013},
        {"the zero address", "Wifi.share", sharePayload("00:00:00:00:00:00", "Cafe", "12345678"), 400, 1013},
        {"SSID of 32 bytes", "Wifi.share", sharePayload("02:00:00:00:01:03", ssid32, "12345678"), 200, 0},
        {"SSID of 33 bytes", "Wifi.share", sharePayload("02:00:00:00:01:04", ssid32 + "c", "12345678"), 400, 1013},
        {"empty SSID", "Wifi.share", sharePayload("02:00:00:00:01:04", "", "12345678"), 400, 1013},
        {"WPA of 7", "Wifi.share", sharePayload("02:00:00:00:01:04", "Cafe", "1234567"), 400, 1013},
        {"WPA of 63", "Wifi.share", sharePayload("02:00:00:00:01:05", "Cafe", std::string(63, 'p')), 200, 0},
        {"WPA of 64", "Wifi.share", sharePayload("02:00:00:00:01:06", "Cafe", std::string(64, 'p')), 400, 1013},
        {"WPA with a line break", "Wifi.share", sharePayload("02:00:00:00:01:06", "Cafe", "1234\n5678"), 400, 1013},
        {"WEP of 5", "Wifi.share", sharePayload("02:00:00:00:01:07", "Cafe", "abcde", "wep"), 200, 0},
        {"WEP of 26 hex", "Wifi.share", sharePayload("02:00:00:00:01:08", "Cafe", std::string(26, 'a'), "wep"), 200,
         0},
        {"WEP of 10 not hex", "Wifi.share", sharePayload("02:00:00:00:01:09", "Cafe", "abcdefghij", "wep"), 400,
         1013},
        {"WEP of 8", "Wifi.share", sharePayload("02:00:00:00:01:09", "Cafe", "12345678", "wep"), 400, 1013},
        {"unknown security", "Wifi.share", sharePayload("02:00:00:00:01:09", "Cafe", "12345678", "wpa3"), 400, 1013},
        {"latitude off the globe", "Wifi.share",
         sharePayload("02:00:00:00:01:09", "Cafe", "12345678", "wpa", 90.5, kLng), 400, 1013},
        {"position as text", "Wifi.share",
         json{{"mac", "02:00:00:00:01:09"}, {"ssid", "C"}, {"pwd", "12345678"}, {"security", "wpa"},
              {"lat", "31.2"}, {"lng", "121.4"}},
         400, 1013},
        {"no password", "Wifi.share",
         json{{"mac", "02:00:00:00:01:09"}, {"ssid", "C"}, {"security", "wpa"}, {"lat", kLat}, {"lng", kLng}}, 400,
         1013},
        {"share not an object", "Wifi.share", json::array(), 400, 1006},
        {"a joined report", "Wifi.report", reportPayload("02:00:00:00:01:01", "joined"), 200, 0},
        {"a report on an unknown BSSID", "Wifi.report", reportPayload("02:00:00:00:09:09", "failed"), 200, 0},
        {"unknown result", "Wifi.report", reportPayload("02:00:00:00:01:01", "slow"), 400, 1013},
        {"report with a bad BSSID", "Wifi.report", reportPayload("02:00:00:00:01:zz", "joined"), 400, 1013},
    };
    // Cases run in order against one device, and refused cases reuse BSSIDs of other refused
    // cases, so only accepted ones should leave a trace.
    for (const auto& c : cases) {
        Answer a = d.call(*service, c.method, c.payload);
        EXPECT_EQ(a.status, c.status) << c.what << ": " << a.body.dump();
        EXPECT_EQ(a.errorNumber(), c.errorNumber) << c.what << ": " << a.body.dump();
    }
    // Only the accepted shares were kept, by their normalised BSSIDs.
    EXPECT_EQ(service->service().store().shareCount(), 6);
    // "2:0:0:0:1:A2" is stored padded and lower-cased, so it is looked up as "02:00:00:00:01:a2".
    EXPECT_EQ(answered(d, "02:00:00:00:01:a2"), "12345678");
}

TEST_P(Shares, ADeviceSharesTwentyADayAndABssidIsSharedFiveTimesADay)
{
    Device busy = device(1);
    // Formats i as the last part in two lower-case hex digits, so 20 becomes "02:00:00:00:02:14".
    auto mac = [](int i) {
        char text[32];
        std::snprintf(text, sizeof text, "02:00:00:00:02:%02x", i);
        return std::string(text);
    };
    // Twenty distinct BSSIDs from one device fill its daily allowance.
    for (int i = 0; i < 20; ++i)
        ASSERT_EQ(busy.call(*service, "Wifi.share", sharePayload(mac(i), "S", "12345678")).errorNumber(), 0) << i;
    Answer refused = busy.call(*service, "Wifi.share", sharePayload(mac(20), "S", "12345678"));
    EXPECT_EQ(refused.status, 429);
    EXPECT_EQ(refused.errorNumber(), 1014);
    // The refused 21st share was not stored, so nothing is answered for its BSSID.
    EXPECT_EQ(answered(busy, mac(20)), "-");

    // Five devices share one BSSID; the sixth is one too many, whoever it is.
    const std::string popular = "02:00:00:00:03:01";
    for (int n = 2; n <= 6; ++n)
        ASSERT_EQ(device(n).call(*service, "Wifi.share", sharePayload(popular, "P", "pass-of-" + std::to_string(n)))
                      .errorNumber(),
                  0)
            << n;
    // Device 7 is refused because the BSSID already has five shares today, not because of anything
    // about device 7.
    EXPECT_EQ(device(7).call(*service, "Wifi.share", sharePayload(popular, "P", "pass-of-7")).errorNumber(), 1014);
    // Among the five accepted shares the last, from device 6, is the one answered.
    EXPECT_EQ(answered(busy, popular), "pass-of-6");

    // A day later both may share again.
    now = now + 24 * 3600 + 1;
    EXPECT_EQ(busy.call(*service, "Wifi.share", sharePayload(mac(20), "S", "12345678")).errorNumber(), 0);
    EXPECT_EQ(device(7).call(*service, "Wifi.share", sharePayload(popular, "P", "pass-of-7")).errorNumber(), 0);
    EXPECT_EQ(answered(busy, popular), "pass-of-7");
}

TEST_P(Shares, NewerPasswordsWrongPasswordReportsAndBansDecideWhatIsAnswered)
{
    const std::string mac = "02:00:00:00:04:01";
    Device a = device(1), b = device(2), g = device(7), h = device(8);
    // The first share makes the hotspot where the sharer stands.
    Answer first = a.call(*service, "Wifi.share", sharePayload(mac, "Cafe", "first-pass", "wpa", kLat + 0.002, kLng));
    ASSERT_EQ(first.errorNumber(), 0) << first.body.dump();
    EXPECT_EQ(first.body["data"],
              json({{"mac", mac}, {"ssid", "Cafe"}, {"shareable", "1"}, {"sharetimes", "1"}}));
    json nearby = a.list(*service, "Wifi.getNearbyList",
                         {{"lat", kLat}, {"lng", kLng}, {"dis", "1000.000000"}, {"count", "50"}});
    // The imported hotspot, nearer at kLat + 0.001, is expected first and the new one second.
    ASSERT_EQ(nearby.size(), 2u); // and the imported one
    EXPECT_EQ(nearby[1]["mac"], mac);
    EXPECT_EQ(std::stod(nearby[1]["lat"].get<std::string>()), kLat + 0.002);
    EXPECT_EQ(nearby[1]["qid"], "0") << "the sharer is not told to others";

    // The same device again counts once; another device's new password is answered.
    EXPECT_EQ(a.call(*service, "Wifi.share", sharePayload(mac, "Cafe", "first-pass")).body["data"]["sharetimes"], "1");
    // A share from a second device raises sharetimes to 2 and replaces the SSID as well as the
    // answered password.
    Answer second = b.call(*service, "Wifi.share", sharePayload(mac, "Cafe 2", "second-pass"));
    EXPECT_EQ(second.body["data"]["sharetimes"], "2");
    EXPECT_EQ(second.body["data"]["ssid"], "Cafe 2");
    EXPECT_EQ(answered(a, mac), "second-pass");

    // Wrong-password reports from three distinct devices withhold it; the older password,
    // still kept, is answered then, by every instance.
    auto report = [&](int n, const char* result) {
        return device(n).call(*service, "Wifi.report", reportPayload(mac, result)).errorNumber();
    };
    // Device 3 reports twice but counts once; device 5's "failed" result does not count, so only
    // two distinct devices stand against the password before device 5 reports wrong_password.
    ASSERT_EQ(report(3, "wrong_password"), 0);
    ASSERT_EQ(report(3, "wrong_password"), 0);
    ASSERT_EQ(report(4, "wrong_password"), 0);
    ASSERT_EQ(report(5, "failed"), 0);
    EXPECT_EQ(answered(a, mac), "second-pass") << "two devices are not enough";
    ASSERT_EQ(report(5, "wrong_password"), 0);
    EXPECT_EQ(answered(a, mac), "first-pass");
    // A second instance on the same database must see the withheld password too.
    auto other = instance();
    EXPECT_EQ(answered(*other, a, mac), "first-pass");

    // With every password withheld the hotspot is answered nowhere, until a joined report
    // lifts the password last answered.
    for (int n : {3, 4, 5})
        ASSERT_EQ(report(n, "wrong_password"), 0);
    EXPECT_EQ(answered(a, mac), "-");
    EXPECT_EQ(answered(*other, a, mac), "-");
    // Device 6's joined report restores first-pass, the password last answered, not second-pass.
    ASSERT_EQ(report(6, "joined"), 0);
    EXPECT_EQ(answered(a, mac), "first-pass");
    // Shared again, the withheld password is answered again.
    ASSERT_EQ(g.call(*service, "Wifi.share", sharePayload(mac, "Cafe 2", "second-pass")).errorNumber(), 0);
    EXPECT_EQ(answered(a, mac), "second-pass");
    EXPECT_EQ(answered(*other, a, mac), "second-pass");

    // A banned device: its own password goes, one that others shared too stays.
    const std::string own = "02:00:00:00:04:02";
    ASSERT_EQ(h.call(*service, "Wifi.share", sharePayload(own, "Mine", "banned-pass")).errorNumber(), 0);
    ASSERT_EQ(h.call(*service, "Wifi.share", sharePayload(mac, "Cafe 2", "second-pass")).errorNumber(), 0);
    // The ban is expected to return 1 for device 8, which shared two BSSIDs.
    EXPECT_EQ(service->service().store().banDevice(h.m2(), now), 1u);
    EXPECT_EQ(answered(a, own), "-");
    // Device 8's share of second-pass over mac matched others' shares, so the ban leaves it
    // answered.
    EXPECT_EQ(answered(a, mac), "second-pass");
    // After the ban, both sharing and reporting from device 8 are refused with 403 and errno 1015.
    for (const auto& [method, payload] : {std::pair{"Wifi.share", sharePayload(own, "Mine", "other-pass")},
                                          std::pair{"Wifi.report", reportPayload(mac, "wrong_password")}}) {
        Answer banned = h.call(*service, method, payload);
        EXPECT_EQ(banned.status, 403) << method;
        EXPECT_EQ(banned.errorNumber(), 1015) << method;
    }
    EXPECT_EQ(service->service().store().shareCount(), 6);
}

TEST_P(Shares, AnImportedHotspotIsSharedOverAndAnOperatorRemovesIt)
{
    const std::string mac = "00:1d:0f:00:00:01";
    Device a = device(1);
    // Before any share, the password that came with the import is answered.
    EXPECT_EQ(answered(a, mac), "imported-pw");
    ASSERT_EQ(a.call(*service, "Wifi.share", sharePayload(mac, "Renamed", "shared-pw")).errorNumber(), 0);
    EXPECT_EQ(answered(a, mac), "shared-pw");
    // The imported password is kept as the older one.
    for (int n : {2, 3, 4})
        ASSERT_EQ(device(n).call(*service, "Wifi.report", reportPayload(mac, "wrong_password")).errorNumber(), 0);
    EXPECT_EQ(answered(a, mac), "imported-pw");

    auto& store = service->service().store();
    // Removal succeeds once; the second call finds nothing and returns false.
    EXPECT_TRUE(store.removeHotspot(mac));
    EXPECT_FALSE(store.removeHotspot(mac));
    EXPECT_EQ(answered(a, mac), "-");
    // Removing the hotspot also removed the share made over it.
    EXPECT_TRUE(store.sharesSince(0).empty());
    // Shared afresh, it starts over where the new sharer stands.
    Answer again = a.call(*service, "Wifi.share", sharePayload(mac, "Again", "fresh-pw"));
    EXPECT_EQ(again.body["data"]["sharetimes"], "1");
    EXPECT_EQ(answered(a, mac), "fresh-pw");

    auto listed = store.sharesSince(0);
    ASSERT_EQ(listed.size(), 1u);
    EXPECT_EQ(listed[0].device, a.m2());
    EXPECT_EQ(listed[0].ssid, "Again");
    // The share is stamped with the fixture's clock, which every instance reads.
    EXPECT_EQ(listed[0].at, now.load());
}

// Instantiates every test twice; false is named Sqlite and true Postgres in test names.
INSTANTIATE_TEST_SUITE_P(BothStores, Shares, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Postgres" : "Sqlite"; });

// A PostgreSQL database made before users shared hotspots: opening it keeps its hotspots
// answered, and shares over them work.
TEST(PostgresShares, ADatabaseFromBeforeSharesKeepsItsHotspotsAndTakesShares)
{
    LINGDU_POSTGRES_OR_SKIP(cluster);
    const std::string url = cluster->freshDatabase();
    const server::Hotspot imported =
        ServiceFixture::hotspot("00:1d:0f:00:00:01", "Imported", "imported-pw", kLat, kLng);
    {
        server::PostgresStore store(url, 1);
        ASSERT_EQ(store.put({imported}), 1u);
    }
    // The database name is the part of the URL after its last '/'; dropping the share tables and
    // columns and setting the schema version to 2 leaves the database as it was before shares
    // existed.
    ASSERT_TRUE(cluster->sql(url.substr(url.rfind('/') + 1),
                             "DROP TABLE shares, hotspot_passwords, password_reports, banned_devices;"
                             " ALTER TABLE hotspots DROP COLUMN withheld, DROP COLUMN sharetimes,"
                             " DROP COLUMN shareable; UPDATE lingdu_schema SET version = 2"));
    // Reopening on the reduced schema must still answer the imported hotspot and then accept
    // shares.
    server::PostgresStore store(url, 1);
    auto near = store.nearby(kLat, kLng, 100, 5);
    ASSERT_EQ(near.size(), 1u);
    EXPECT_EQ(near[0].hotspot.pwd, "imported-pw");
    server::Share share{imported.mac, "Imported", "shared-pw", "wpa", 31.0, 121.0, std::string(32, 'a'), 100.0};
    // Default limits are enough for a single share, which must be stored rather than refused.
    EXPECT_EQ(store.addShare(share, server::ShareLimits{}).verdict, server::ShareVerdict::Stored);
    near = store.nearby(kLat, kLng, 100, 5);
    ASSERT_EQ(near.size(), 1u);
    EXPECT_EQ(near[0].hotspot.pwd, "shared-pw");
}
