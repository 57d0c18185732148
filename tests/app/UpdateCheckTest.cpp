// The update check: the version file read as the list screen reads it (a table), the
// shared request against the service, and the list screen's alerts for each outcome.
#include "menu/UpdateCheck.h"
#include "menu/BECheckVersionRequest.h"
#include "menu/VersionFile.h"
#include "tests/app/AppHarness.h"
#include "ui/CustomizedHUD.h"

#include "platform/uikit/UIPasteboard.h"

#include <future>
#include <gtest/gtest.h>

using app_testing::Harness;
using namespace platform;

namespace {

// Keeps only the alerts still on screen, so alerts already tapped away in earlier steps or cases
// are not counted.
std::vector<std::shared_ptr<UIAlertView>> visibleAlerts()
{
    std::vector<std::shared_ptr<UIAlertView>> out;
    for (const auto& a : UIApplication::sharedApplication().visibleAlerts())
        if (a->isVisible())
            out.push_back(a);
    return out;
}

// The separator the list screen splits the version file by; values split this way carry no
// trailing CR.
const std::string kCRLF = "\r\n";

} // namespace

// Each case feeds a body and an installed version to VersionFile::outcome and checks both the
// outcome and the address it writes back.
TEST(VersionFile, ReadsLinesAsTheListScreenDoes)
{
    using O = VersionFile::Outcome;
    struct Case {
        const char* name;
        // nullopt here stands for a failed fetch, as opposed to an empty body that did arrive.
        std::optional<std::string> body;
        std::string installed;
        O outcome;
        std::optional<std::string> url;
    };
    // Version 1.3.0 with CRLF ends, so it is newer than 1.2.9 and equal to 1.3.0.
    const std::string file130 = "major=1\r\nminor=3\r\nbuild=0\r\nurl=http://h/a\r\n";
    // Versions compare by characters, not numbers: "1.10.0" against "1.9.0" differs first at '1'
    // versus '9', so the file counts as older and the outcome is UpToDate.
    const Case cases[] = {
        {"newer than 1.2.9", file130, "1.2.9", O::NewVersion, "http://h/a"},
        {"same as 1.3.0", file130, "1.3.0", O::UpToDate, "http://h/a"},
        {"1.10.0 orders before 1.9.0", "major=1\r\nminor=10\r\nbuild=0\r\nurl=u", "1.9.0", O::UpToDate, "u"},
        {"file order composes .21.0", "minor=2\r\nmajor=1\r\nbuild=0\r\nurl=u", ".21.0", O::UpToDate, "u"},
        {"file order composes .21.0, newer than .20", "minor=2\r\nmajor=1\r\nbuild=0\r\nurl=u", ".20", O::NewVersion,
         "u"},
        {"LF ends make one line: only major counts", "major=9\nminor=0\nurl=http://x", "8", O::NoInformation,
         std::nullopt},
        {"url= inside the value goes too", "major=3\r\nurl=http://h/?url=x\r\n", "2", O::NewVersion, "http://h/?x"},
        {"one pass: what a removal joins up stays", "major=3\r\nurl=http://h/uurl=rl=x", "2", O::NewVersion,
         "http://h/url=x"},
        {"every key in a line, one pass", "major=3major=major=\r\nminor=1minor=\r\nurl=url=", "3.0", O::NewVersion, ""},
        {"the second url= wins", "major=3\r\nurl=first\r\nurl=second", "2", O::NewVersion, "second"},
        {"newer without an address", "major=3\r\nminor=0", "2.1.0", O::NoInformation, std::nullopt},
        {"key must start the line", " major=3\r\nMajor=4\r\nurl=u", "2.1.0", O::UpToDate, "u"},
        {"nothing trimmed", "major=3 \r\nurl= u ", "2.1.0", O::NewVersion, " u "},
        {"garbage", "<html>not found</html>", "2.1.0", O::UpToDate, std::nullopt},
        {"empty body", "", "2.1.0", O::UpToDate, std::nullopt},
        {"not UTF-8", std::string("major=9\r\nurl=u\xff\r\n"), "2.1.0", O::UpToDate, std::nullopt},
        {"no body (fetch failed)", std::nullopt, "2.1.0", O::NoInformation, std::nullopt},
    };
    for (const auto& c : cases) {
        // Seeded with a value no case expects, so every case proves outcome overwrites the
        // address, down to clearing it to nullopt.
        std::optional<std::string> url = "stale";
        std::optional<Bytes> body;
        if (c.body)
            body = toBytes(*c.body);
        // kCRLF is the list screen's separator, so a body with only LF ends reads as one line and
        // only its leading key is recognised.
        EXPECT_EQ(VersionFile::outcome(body, kCRLF, c.installed, &url), c.outcome) << c.name;
        EXPECT_EQ(url, c.url) << c.name;
    }
    // The other screen's separator leaves a CR at the end of every value.
    auto lf = VersionFile::parse(toBytes("major=1\r\nminor=2\r\nurl=u\r\n"), "\n");
    // Splitting on "\n" alone leaves each value ending in "\r", and the version is the values
    // joined with dots: "1\r" + "." + "2\r".
    EXPECT_EQ(lf.version, "1\r.2\r");
    EXPECT_EQ(lf.url, "u\r");
}

TEST(BECheckVersionRequest, OneInstanceFetchingTheFileFromTheWebHost)
{
    // Both calls must return the same object; the phases below all reuse that one request.
    EXPECT_EQ(BECheckVersionRequest::instance(), BECheckVersionRequest::instance());
    testing_support::ServiceFixture::Options options;
    options.versionText = "major=9\r\nminor=0\r\nbuild=1\r\nurl=http://example.org/get\r\n";
    Harness h(std::move(options));
    auto request = BECheckVersionRequest::instance();
    std::vector<std::string> calls;
    std::optional<Bytes> body;
    // The calls are checked straight after checkUpdate returns, so in this harness every callback
    // has run by then.
    request->configWithStartBlock([&] { calls.push_back("start"); },
                                  [&](const Bytes& b) {
                                      calls.push_back("finish");
                                      body = b;
                                  },
                                  [&](const std::optional<std::string>&) { calls.push_back("error"); });
    request->checkUpdate();
    EXPECT_EQ(calls, (std::vector<std::string>{"start", "finish"}));
    ASSERT_TRUE(body);
    EXPECT_EQ(toString(*body), "major=9\r\nminor=0\r\nbuild=1\r\nurl=http://example.org/get\r\n");
    // The fixture's HTTP counter shows that the first check reached the service.
    const auto sent = h.http->total();
    EXPECT_GE(sent, 1);

    // Nothing listening: the error callback alone; a missing callback is skipped.
    calls.clear();
    // Nothing listens on port 1, so the fetch fails and only start and error are recorded.
    h.t.env().config.webHost = "127.0.0.1:1";
    request->checkUpdate();
    EXPECT_EQ(calls, (std::vector<std::string>{"start", "error"}));
    // With all three callbacks null, the check must still complete and switch the network activity
    // indicator back off.
    request->configWithStartBlock(nullptr, nullptr, nullptr);
    request->checkUpdate();
    h.t.loop().runUntilIdle();
    EXPECT_FALSE(UIApplication::sharedApplication().isNetworkActivityIndicatorVisible());

    // The body is bounded: a version file names a version and an address.
    auto fake = std::make_shared<testing_support::FakeHttp>();
    h.t.env().http = fake;
    // The body is "major=9\r\n" (9 bytes) plus size - 9 filler bytes, so its length is exactly
    // size: the limit itself must finish, one byte over must error.
    for (std::size_t size : {VersionFile::kMaxBodyBytes, VersionFile::kMaxBodyBytes + 1}) {
        fake->setHandler([size](const HttpRequest& r) {
            // Every request must carry the limit so the transport can refuse larger bodies.
            EXPECT_EQ(r.maxResponseBytes, VersionFile::kMaxBodyBytes);
            return testing_support::FakeHttp::answer(200, "major=9\r\n" + std::string(size - 9, 'x'));
        });
        calls.clear();
        request->configWithStartBlock(
            nullptr, [&](const Bytes&) { calls.push_back("finish"); },
            [&](const std::optional<std::string>&) { calls.push_back("error"); });
        request->checkUpdate();
        EXPECT_EQ(calls, std::vector<std::string>{size > VersionFile::kMaxBodyBytes ? "error" : "finish"}) << size;
    }
}

TEST(UpdateCheck, TwoScreensStartingInTurnEachEndTheirOwnCheck)
{
    Harness h;
    h.launch();
    h.settle();
    auto fake = std::make_shared<testing_support::FakeHttp>();
    h.t.env().http = fake;
    // The gate holds each request inside the handler until released; the shared_future copy lets
    // every handler call wait on it.
    std::promise<void> gate;
    std::shared_future<void> released = gate.get_future().share();
    std::atomic<int> asked{0};
    fake->setHandler([&asked, released](const HttpRequest&) {
        ++asked;
        released.wait();
        return testing_support::FakeHttp::answer(200, "major=0\r\n");
    });
    // The list screen's check is under way when a second screen starts its own, which
    // replaces the shared request's stored callbacks.
    h.screen->checkAppNewVersion();
    // Proves the list screen's request is blocked in the handler before the second screen replaces
    // the shared callbacks.
    ASSERT_TRUE(h.t.loop().runUntil([&] { return asked == 1; }));
    auto otherView = std::make_shared<UIView>(h.screen->view()->bounds());
    UpdateCheck other;
    std::atomic<int> otherHeard{0};
    // start must succeed even though the list screen's check is still running on the same shared
    // request.
    ASSERT_TRUE(other.start(otherView, [&otherHeard, otherView](const std::optional<Bytes>&) {
        ++otherHeard;
        // The other screen hides its own spinner on the main loop; the test checks both spinners
        // are gone.
        MainLoop::main().post([otherView] { CustomizedHUD::hideHUDForView(otherView, false); });
    }));
    // One release frees both blocked requests, which is why two were asked.
    gate.set_value();
    EXPECT_TRUE(h.t.loop().runUntil(
        [&] { return !h.screen->isCheckingVersion() && !other.isRequesting() && !visibleAlerts().empty(); }));
    h.t.loop().runUntilIdle();
    EXPECT_EQ(asked, 2);
    EXPECT_EQ(otherHeard, 1);
    EXPECT_FALSE(h.hudText()) << "the list screen's spinner stayed";
    for (const auto& v : otherView->subviews())
        EXPECT_FALSE(std::dynamic_pointer_cast<CustomizedHUD>(v)) << "the other screen's spinner stayed";
    ASSERT_EQ(visibleAlerts().size(), 1u);
    // "major=0" is older than the installed version, so the list screen shows the up-to-date
    // alert, and only one alert appears because the other screen's callback shows none.
    EXPECT_EQ(visibleAlerts()[0]->message(), "当前已经是最新版本");
}

TEST(ListScreenUpdateCheck, EachOutcomeShowsItsAlertAndReleasesTheCheck)
{
    Harness h;
    h.launch();
    h.settle();
    // Installed 1.2.9: the "newer" file is 1.3.0 and the "same" file is exactly 1.2.9.
    h.t.env().bundleInfo["CFBundleShortVersionString"] = "1.2.9";
    auto fake = std::make_shared<testing_support::FakeHttp>();
    h.t.env().http = fake;

    struct Case {
        const char* name;
        HttpResponse answer;
        std::string message;
        std::optional<std::string> url;
    };
    // A failure flagged as timed out, which must read as no information just as the 404 does.
    HttpResponse timedOut = testing_support::FakeHttp::failure("Timeout was reached");
    timedOut.timedOut = true;
    const Case cases[] = {
        {"newer", testing_support::FakeHttp::answer(200, "major=1\r\nminor=3\r\nbuild=0\r\nurl=http://h/new\r\n"),
         "检测到新版本，是否立即更新?", "http://h/new"},
        {"same", testing_support::FakeHttp::answer(200, "major=1\r\nminor=2\r\nbuild=9\r\nurl=http://h/new\r\n"),
         "当前已经是最新版本", "http://h/new"},
        {"LF line ends", testing_support::FakeHttp::answer(200, "major=2\nminor=0\nbuild=0\nurl=http://h/new\n"),
         "未获取到版本信息，请稍后再试", std::nullopt},
        {"absent (404)", testing_support::FakeHttp::answer(404, "major=9"), "未获取到版本信息，请稍后再试",
         std::nullopt},
        {"time-out", timedOut, "未获取到版本信息，请稍后再试", std::nullopt},
        {"garbage", testing_support::FakeHttp::answer(200, "\xfe\xff garbage"), "当前已经是最新版本", std::nullopt},
    };
    for (const auto& c : cases) {
        // Captures the case by reference, which holds because each check ends within its loop
        // iteration.
        fake->setHandler([&](const HttpRequest& request) {
            EXPECT_EQ(request.url, "http://" + h.service.webHost() + "/app/ldwifi_version.ini");
            // The list screen's check gives up after 3 seconds.
            EXPECT_EQ(request.timeoutSeconds, 3);
            return c.answer;
        });
        h.screen->checkAppNewVersion();
        // The spinner appears as soon as the check starts, before any answer.
        EXPECT_EQ(h.hudText(), "检测更新中...") << c.name;
        ASSERT_TRUE(h.t.loop().runUntil([&] { return !visibleAlerts().empty(); }, 20)) << c.name;
        // The screen's checking flag and spinner must both be released before the next case starts
        // its check.
        EXPECT_FALSE(h.screen->isCheckingVersion()) << c.name;
        EXPECT_FALSE(h.hudText()) << c.name;
        auto alerts = visibleAlerts();
        ASSERT_EQ(alerts.size(), 1u) << c.name;
        EXPECT_EQ(alerts[0]->message(), c.message) << c.name;
        EXPECT_EQ(h.screen->newVersionAddress(), c.url) << c.name;
        // Not among the alerts dismissed on leaving the foreground.
        EXPECT_TRUE(h.screen->alerts().empty()) << c.name;
        // The last button dismisses without opening anything, so no address is opened across the
        // cases.
        alerts[0]->tapButtonAtIndex(alerts[0]->numberOfButtons() - 1); // 暂不更新 / 确定
        h.t.loop().runUntilIdle();
    }
    EXPECT_TRUE(h.t.urlOpener().opened().empty());

    // "立即更新" is the cancel button and opens the address.
    std::promise<void> gate;
    std::shared_future<void> opened = gate.get_future().share();
    fake->setHandler([opened](const HttpRequest&) {
        // Blocking here keeps the first check running while the second call is made.
        opened.wait(); // the first check is surely still running when the second start comes
        return testing_support::FakeHttp::answer(200, "major=2\r\nurl=http://h/x");
    });
    h.screen->checkAppNewVersion();
    // Ignored while a check runs, so the total is one request per case plus exactly one.
    h.screen->checkAppNewVersion(); // a second start while one runs does nothing
    gate.set_value();
    ASSERT_TRUE(h.t.loop().runUntil([&] { return !visibleAlerts().empty(); }, 20));
    h.t.loop().runUntilIdle();
    EXPECT_EQ(fake->requests().size(), std::size(cases) + 1);
    auto alert = visibleAlerts().at(0);
    // The new-version alert is told apart from the others by this tag.
    EXPECT_EQ(alert->tag(), AppViewController::kNewVersionAlertTag);
    EXPECT_EQ(alert->buttonTitleAtIndex(alert->cancelButtonIndex()), "立即更新");
    // Tapping the cancel button opens the stored address and nothing else.
    alert->tapButtonAtIndex(alert->cancelButtonIndex());
    EXPECT_EQ(h.t.urlOpener().opened(), std::vector<std::string>{"http://h/x"});
}
