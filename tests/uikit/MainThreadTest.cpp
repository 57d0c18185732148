// Views, the update cycle and screens belong to the main thread; debug and sanitizer
// builds stop at the first touch from anywhere else, naming the operation.
#include "platform/uikit/UILabel.h"
#include "platform/uikit/UIView.h"
#include "platform/uikit/UIViewController.h"
#include "tests/support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <functional>
#include <thread>

using namespace platform;

namespace {

#ifndef NDEBUG
// Each case builds its objects inside the lambda, so the whole operation runs on the spawned
// thread while the TestEnvironment lives on the test thread.
TEST(MainThreadDeathTest, TouchingAViewOrAScreenFromAnotherThreadAborts)
{
    // Threadsafe death tests run each expected crash in a freshly started process, which matters
    // once the test spawns threads.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    struct Case {
        const char* where;
        std::function<void()> touch;
    };
    auto fromAnotherThread = [](const std::function<void()>& touch) {
        testing_support::TestEnvironment t;
        std::thread(touch).join();
    };
    // The expected name is where the check fires, not always the method called: addSubview reports
    // insertSubview, and setText reports setNeedsDisplayInRect.
    const Case cases[] = {
        {"UIView::setFrame", [] { std::make_shared<UIView>()->setFrame(CGRectMake(0, 0, 20, 20)); }},
        {"UIView::insertSubview", [] { std::make_shared<UIView>()->addSubview(std::make_shared<UIView>()); }},
        {"UIView::setNeedsLayout", [] { std::make_shared<UIView>()->setNeedsLayout(); }},
        {"UIView::setNeedsDisplayInRect", [] { std::make_shared<UILabel>()->setText("凌渡"); }},
        {"UIViewController::view", [] { std::make_shared<UIViewController>()->view(); }},
    };
    // Streaming c.where names the failing case in the test output.
    for (const auto& c : cases)
        EXPECT_DEATH(fromAnotherThread(c.touch), std::string(c.where) + ": called off the main thread") << c.where;
}
#endif

TEST(MainThread, TheSameTouchesOnTheMainThreadAreFine)
{
    testing_support::TestEnvironment t;
    auto view = std::make_shared<UIView>();
    view->setFrame(CGRectMake(0, 0, 20, 20));
    view->addSubview(std::make_shared<UILabel>());
    view->setNeedsLayout();
    // Running the loop flushes the pending layout, so the update cycle is also exercised on the
    // main thread.
    t.loop().runUntilIdle();
    EXPECT_EQ(view->frame(), CGRectMake(0, 0, 20, 20));
}

} // namespace
