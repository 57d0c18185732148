// The application's own request builder against the service: what one side builds,
// the other must accept and answer in a form the first can read.
#include "location/LDWifiLocationManager.h"
#include "platform/foundation/NSUserDefaults.h"
#include "radio/LDWifiNetwork.h"
#include "server/LingduService.h"
#include "service/DESEncryptOrDecrypt.h"
#include "service/LDFreeWiFiNetParse.h"
#include "tests/support/ServiceFixture.h"
#include "tests/support/TestEnvironment.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

using nlohmann::json;
using testing_support::ServiceFixture;

namespace {

// This checks for a 200 with errno 0, then decrypts data.list under the DES key derived from the
// method name and parses the result. It gives a null or discarded json when data is missing or the
// text does not decrypt.
json decryptedList(const platform::HttpResponse& response, const std::string& method)
{
    EXPECT_EQ(response.status, 200);
    auto envelope = json::parse(toString(response.body), nullptr, false);
    EXPECT_EQ(envelope.value("errno", -1), 0) << toString(response.body);
    if (!envelope.is_object() || !envelope.contains("data"))
        return json();
    auto clear = DESEncryptOrDecrypt::LDfwDESBase64WithECB(envelope["data"].value("list", ""), true, 1,
                                                           LDFreeWiFiNetParse::generateDesKey(method));
    EXPECT_TRUE(clear);
    return json::parse(clear.value_or("null"), nullptr, false);
}

} // namespace

TEST(ClientInterop, RequestsBuiltByTheApplicationAreAcceptedAndAnswered)
{
    testing_support::TestEnvironment environment;
    ServiceFixture::Options options;
    options.hotspots = {ServiceFixture::hotspot("00:1d:0f:aa:bb:01", "CMCC-WEB", "pw1", 31.2305, 121.4737, "人民广场"),
                        ServiceFixture::hotspot("00:1d:0f:aa:bb:02", "Far", "pw2", 31.30, 121.60)};
    ServiceFixture service(options);
    service.pointEnvironment(environment.env());

    // The application's requests are signed with the stored key, so a key must be generated and
    // kept before any request is built.
    ASSERT_TRUE(LDFreeWiFiNetParse::generateSignKey());
    ASSERT_TRUE(LDFreeWiFiNetParse::storedSignKey());

    auto location = LDWifiLocationManager::sharedHelper();
    // The first hotspot lies about 11 m away, inside the 1000 m radius. "Far", at 31.30, 121.60,
    // lies well outside it, so exactly one hit comes back.
    location->setCurrentLocation(31.2304, 121.4737, 0);
    location->setMapRadious(1000);
    auto nearby = decryptedList(platform::sendSynchronousRequest(*LDFreeWiFiNetParse::generateNearByRequest()),
                                "Wifi.getNearbyList");
    ASSERT_EQ(nearby.size(), 1u);
    EXPECT_EQ(nearby[0]["ssid"], "CMCC-WEB");
    EXPECT_EQ(nearby[0]["display_name"], "人民广场");

    auto known = std::make_shared<LDWifiNetwork>();
    // The BSSID is in upper case, and the answer repeats the mac as the request wrote it. The
    // unknown network is simply left out of the list.
    known->setBSSID("00:1D:0F:AA:BB:02");
    known->setSSID("Far");
    auto unknown = std::make_shared<LDWifiNetwork>();
    unknown->setBSSID("12:34:56:78:9a:bc");
    unknown->setSSID("Home");
    auto passwords =
        decryptedList(platform::sendSynchronousRequest(LDFreeWiFiNetParse::generateRequestByWifiKeys({known, unknown})),
                      "Wifi.password");
    EXPECT_EQ(passwords, json::parse(R"([{"mac":"00:1D:0F:AA:BB:02","pwd":"pw2","status":0}])"));

    // A key the service no longer knows is answered with the expiry code.
    platform::NSUserDefaults::standardUserDefaults().setObject("stale", LDFreeWiFiNetParse::kSignKeyDefaultsKey);
    auto expired = platform::sendSynchronousRequest(*LDFreeWiFiNetParse::generateNearByRequest());
    EXPECT_EQ(json::parse(toString(expired.body)), json({{"errno", 1002}}));
}
