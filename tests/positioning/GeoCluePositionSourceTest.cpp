// The GeoClue source against a GeoClue of our own (geoclue_template.py) on a private
// system bus: fixes, denial, absence and silence, each ending without a hang.
#include "platform/positioning/GeoCluePositionSource.h"
#include "lingdu/SourcePaths.h"
#include "platform/foundation/MainLoop.h"
#include "platform/positioning/CLLocationManager.h"

#include "tests/support/PrivateSystemBus.h"
#include "tests/support/TestEnvironment.h"

#include <gio/gio.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

using namespace platform;
using testing_support::PrivateSystemBus;

namespace {

// The template path is joined at compile time from the source directory and a relative path.
const char* kTemplate = LINGDU_SOURCE_DIR "/tests/positioning/geoclue_template.py";
const char* kService = "org.freedesktop.GeoClue2";
const char* kManager = "/org/freedesktop/GeoClue2/Manager";
const char* kClientInterface = "org.freedesktop.GeoClue2.Client";

// What one subscriber hears, as text, and whether it heard it on the main thread.
class Recorder final : public CLLocationManagerDelegate {
public:
    // Every callback, in arrival order, as text such as "auth 4" or "fail 1".
    std::vector<std::string> events;
    // Sticky: once any event arrives off the main loop's thread, it stays true.
    bool offMainThread = false;
    void locationManager(CLLocationManager&, CLAuthorizationStatus s) override { note("auth " + std::to_string(s)); }
    void locationManager(CLLocationManager&, const CLLocation& fix, const std::optional<CLLocation>&) override
    {
        char text[128];
        // Latitude and longitude get four decimals, altitude and accuracy none, and the timestamp
        // one. For example, 31.2304 prints as "31.2304".
        std::snprintf(text, sizeof text, "fix %.4f %.4f alt %.0f acc %.0f at %.1f", fix.latitude(), fix.longitude(),
                      fix.altitude(), fix.horizontalAccuracy(), fix.timestamp());
        note(text);
    }
    void locationManager(CLLocationManager&, const CLError& e) override { note("fail " + std::to_string(e.code)); }
    // rfind(prefix, 0) == 0 is a starts-with test, so "auth" matches "auth 4".
    bool heard(const std::string& prefix) const
    {
        for (auto& e : events)
            if (e.rfind(prefix, 0) == 0)
                return true;
        return false;
    }

private:
    void note(std::string text)
    {
        offMainThread = offMainThread || !MainLoop::isMainThread();
        events.push_back(std::move(text));
    }
};

// Constructing one subscribes to the source. The delegate is set before requesting authorisation
// and starting, so the first events reach the recorder.
struct Subscriber {
    std::shared_ptr<Recorder> recorder = std::make_shared<Recorder>();
    std::shared_ptr<CLLocationManager> manager;
    explicit Subscriber(std::shared_ptr<PositionSource> source)
        : manager(CLLocationManager::create(std::move(source)))
    {
        manager->setDelegate(recorder);
        manager->requestWhenInUseAuthorization();
        manager->startUpdatingLocation();
    }
};

class GeoCluePositionSourceTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (bus.address().empty())
            GTEST_SKIP() << "no private D-Bus system bus: " << bus.whyNot();
    }

    // Uses the same value for each call's time-out and for start's time-out.
    std::shared_ptr<GeoCluePositionSource> source(int callTimeoutMs = 10000)
    {
        GeoCluePositionSource::Settings settings;
        settings.busAddress = bus.address();
        settings.callTimeoutMs = callTimeoutMs;
        settings.startTimeoutMs = callTimeoutMs;
        return std::make_shared<GeoCluePositionSource>(settings);
    }

    bool until(const std::function<bool()>& done) { return t.loop().runUntil(done, 20.0); }

    // Sends a control method to the mock's org.freedesktop.DBus.Mock interface on the Manager
    // object. The reply is only checked for presence and then released.
    void control(const char* method, GVariant* args = nullptr)
    {
        std::string error;
        GVariant* reply = bus.call(kService, kManager, "org.freedesktop.DBus.Mock", method, args, &error);
        ASSERT_TRUE(reply) << method << ": " << error;
        g_variant_unref(reply);
    }

    // Reads the first client's property as GVariant text, for example "'lingdu-wifi'", "uint32 8"
    // or "true".
    std::string client(const char* property)
    {
        return bus.property(kService, "/org/freedesktop/GeoClue2/Client/1", kClientInterface, property);
    }

    testing_support::TestEnvironment t;
    PrivateSystemBus bus;
};

TEST_F(GeoCluePositionSourceTest, FixesArriveWithTheirAccuracyOnTheMainLoopUntilTheLastSubscriberLeaves)
{
    ASSERT_EQ(bus.startMock(kTemplate, kService), "");
    // isOnSystemBus takes a time-out in milliseconds and the bus address to check.
    EXPECT_TRUE(GeoCluePositionSource::isOnSystemBus(5000, bus.address()));
    auto geoclue = source();
    Subscriber first(geoclue);
    ASSERT_TRUE(until([&] { return geoclue->running() && first.recorder->heard("auth"); }));
    EXPECT_EQ(first.recorder->events, (std::vector<std::string>{"auth 4"})) << "started, so authorised";
    EXPECT_EQ(client("DesktopId"), "'lingdu-wifi'");
    EXPECT_EQ(client("RequestedAccuracyLevel"), "uint32 8");
    EXPECT_EQ(client("Active"), "true");

    // The three values are latitude, longitude and 25. The 25 comes back as the fix's accuracy,
    // while altitude prints as 0.
    control("EmitLocation", g_variant_new("(ddd)", 31.2304, 121.4737, 25.0));
    ASSERT_TRUE(until([&] { return first.recorder->heard("fix"); }));
    EXPECT_EQ(first.recorder->events.back(), "fix 31.2304 121.4737 alt 0 acc 25 at 1700000000.5");

    // A newcomer gets the latest fix at once; both hear the next one.
    Subscriber second(geoclue);
    ASSERT_TRUE(until([&] { return second.recorder->heard("fix"); }));
    control("EmitLocation", g_variant_new("(ddd)", 31.2310, 121.4740, 8.0));
    // The first subscriber's three events are its auth and two fixes. The second subscriber's last
    // event must be the new fix.
    ASSERT_TRUE(until([&] { return first.recorder->events.size() == 3 && second.recorder->events.size() == 2; }));
    EXPECT_EQ(second.recorder->events.back(), "fix 31.2310 121.4740 alt 0 acc 8 at 1700000000.5");
    EXPECT_FALSE(first.recorder->offMainThread || second.recorder->offMainThread);

    // With one subscriber left, GeoClue's client stays active. It only turns inactive after the
    // second one stops.
    first.manager->stopUpdatingLocation();
    t.loop().runUntilIdle();
    EXPECT_EQ(client("Active"), "true") << "one subscriber is left";
    second.manager->stopUpdatingLocation();
    ASSERT_TRUE(until([&] { return client("Active") == "false"; })) << "the last one stops GeoClue";
    EXPECT_FALSE(geoclue->running());
}

TEST_F(GeoCluePositionSourceTest, ALocationAnnouncedBeforeStartAnswersIsDeliveredOnceStarted)
{
    // The "Known" parameter has the mock hold a location before Start answers. The fix must still
    // follow the auth event.
    ASSERT_EQ(bus.startMock(kTemplate, kService, "{\"Known\": [39.9042, 116.4074, 1500]}"), "");
    auto geoclue = source();
    Subscriber s(geoclue);
    ASSERT_TRUE(until([&] { return s.recorder->heard("fix"); }));
    EXPECT_EQ(s.recorder->events,
              (std::vector<std::string>{"auth 4", "fix 39.9042 116.4074 alt 0 acc 1500 at 1700000000.5"}));
}

TEST_F(GeoCluePositionSourceTest, RefusalByTheServiceOrTheUserIsDeniedWithKCLErrorDenied)
{
    struct Case {
        const char* what;
        const char* parameters;
        bool revokeAfterStart;
    };
    const Case cases[] = {
        {"Start refused", "{\"Deny\": true}", false},
        {"permission taken back while running", "{}", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case gets a fresh mock, which is stopped at the end of the loop body.
        ASSERT_EQ(bus.startMock(kTemplate, kService, c.parameters), "");
        auto geoclue = source();
        Subscriber s(geoclue);
        // Revoke is only meaningful once the client has started, so the test waits for running
        // first.
        if (c.revokeAfterStart) {
            ASSERT_TRUE(until([&] { return geoclue->running(); }));
            control("Revoke");
        }
        ASSERT_TRUE(until([&] { return s.recorder->heard("fail"); }));
        EXPECT_EQ(s.recorder->events.back(), "fail " + std::to_string(kCLErrorDenied));
        EXPECT_TRUE(s.recorder->heard("auth " + std::to_string(kCLAuthorizationStatusDenied)));
        EXPECT_EQ(geoclue->authorizationStatus(), kCLAuthorizationStatusDenied);
        // A denial also records a reason in lastProblem.
        EXPECT_FALSE(geoclue->lastProblem().empty());

        // Later subscribers are refused at once, without asking the bus again.
        Subscriber later(geoclue);
        t.loop().runUntilIdle();
        EXPECT_EQ(later.recorder->events, (std::vector<std::string>{"fail 1"}));
        bus.stopMock();
    }
}

TEST_F(GeoCluePositionSourceTest, NoGeoClueOrNoBusFailsClearlyInsteadOfWaiting)
{
    struct Case {
        const char* what;
        std::string address;
        const char* problem;
    };
    const Case cases[] = {
        {"bus without GeoClue", bus.address(), "not on the system bus"},
        {"no bus at all", "unix:path=" + (t.dataDir() / "no-bus").string(), "cannot reach the system bus"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_FALSE(GeoCluePositionSource::isOnSystemBus(5000, c.address));
        GeoCluePositionSource::Settings settings;
        settings.busAddress = c.address;
        // Default timeouts are used here, so the test shows absence is reported without waiting
        // them out.
        auto geoclue = std::make_shared<GeoCluePositionSource>(settings);
        Subscriber s(geoclue);
        ASSERT_TRUE(until([&] { return s.recorder->heard("fail"); }));
        EXPECT_EQ(s.recorder->events, (std::vector<std::string>{"fail " + std::to_string(kCLErrorLocationUnknown)}));
        EXPECT_NE(geoclue->lastProblem().find(c.problem), std::string::npos) << geoclue->lastProblem();
        // Unlike a denial, failing to reach GeoClue leaves the status undetermined.
        EXPECT_EQ(geoclue->authorizationStatus(), kCLAuthorizationStatusNotDetermined) << "absence is no denial";
    }
}

TEST_F(GeoCluePositionSourceTest, ASilentServiceCanBeStoppedAndOneThatLeavesFailsItsSubscribers)
{
    ASSERT_EQ(bus.startMock(kTemplate, kService), "");
    auto geoclue = source();
    {
        Subscriber s(geoclue);
        ASSERT_TRUE(until([&] { return geoclue->running(); }));
        t.loop().runUntilIdle();
        EXPECT_FALSE(s.recorder->heard("fix")) << "no Location yet";
        s.manager->stopUpdatingLocation();
        ASSERT_TRUE(until([&] { return client("Active") == "false"; }));
    }

    // The next start asks for a client again; GeoClue then leaves the bus.
    Subscriber s(geoclue);
    ASSERT_TRUE(until([&] { return geoclue->running(); }));
    // GeoClue leaving the bus while running fails the subscriber with the location-unknown code
    // and stops the source.
    bus.stopMock();
    ASSERT_TRUE(until([&] { return s.recorder->heard("fail"); }));
    EXPECT_EQ(s.recorder->events.back(), "fail " + std::to_string(kCLErrorLocationUnknown));
    EXPECT_NE(geoclue->lastProblem().find("left the system bus"), std::string::npos) << geoclue->lastProblem();
    EXPECT_FALSE(geoclue->running());
}

} // namespace
