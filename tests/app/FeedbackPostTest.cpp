// The feedback component against a real lingdu-service: one answer per post, on the
// main thread, an error for no answer or a refused message, and the message stored.
#include "platform/reports/UMFeedback.h"
#include "server/CommandLine.h"
#include "server/LingduService.h"
#include "tests/support/ServiceFixture.h"
#include "tests/support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <thread>

namespace {

struct RecordingDelegate final : reports::UMFeedbackDataDelegate {
    std::vector<std::optional<std::string>> answers;
    std::vector<bool> onMain;
    void postFinishedWithError(const std::optional<std::string>& error) override
    {
        answers.push_back(error);
        onMain.push_back(platform::MainLoop::isMainThread());
    }
};

} // namespace

TEST(FeedbackPost, EachPostAnswersOnceOnTheMainThread)
{
    testing_support::TestEnvironment t;
    testing_support::ServiceFixture service;
    service.pointEnvironment(t.env());
    auto delegate = std::make_shared<RecordingDelegate>();
    auto& feedback = reports::UMFeedback::sharedInstance();
    feedback.setDelegate(delegate);

    const std::string longText = "意见 ✓ " + std::string(100000, 'a');
    feedback.post({{"content", longText}, {"gender", "1"}, {"age_group", "3"}, {"type", "user_reply"}});
    feedback.post({{"content", "only one entry"}}); // refused by the service
    ASSERT_TRUE(t.loop().runUntil([&] { return delegate->answers.size() == 2; }, 30));

    t.env().config.webHost = "127.0.0.1:1"; // nothing listens there
    feedback.post({{"content", "x"}, {"gender", "1"}, {"age_group", "3"}, {"type", "user_reply"}});
    ASSERT_TRUE(t.loop().runUntil([&] { return delegate->answers.size() == 3; }, 30));
    t.loop().runUntilIdle();

    ASSERT_EQ(delegate->answers.size(), 3u);
    EXPECT_EQ(delegate->onMain, (std::vector<bool>{true, true, true}));
    // The two first posts may answer in either order: one success, one refusal.
    EXPECT_EQ(std::count(delegate->answers.begin(), delegate->answers.begin() + 2, std::nullopt), 1);
    EXPECT_TRUE(delegate->answers[2]);
    auto stored = service.service().feedback().all();
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(stored[0].content, longText);
    feedback.setDelegate({});

    // What `lingdu-service --list-feedback` prints.
    auto line = nlohmann::json::parse(service.service().feedback().listing());
    EXPECT_EQ(line["content"], longText);
    EXPECT_EQ(line["type"], "user_reply");
    std::string error;
    auto command = server::CommandLine::parse({"--list-feedback"}, error);
    ASSERT_TRUE(command);
    EXPECT_TRUE(command->listFeedback);
    EXPECT_FALSE(command->serve);
}
