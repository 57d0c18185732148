/*
 * Tests the toolkit's animation and controller lifecycle against the test environment's loop and
 * clock. An animation sets model values at once, while presentation values move between the old
 * and new values until the loop passes the duration; the completion then runs with true. Also
 * covers a repeating layer rotation, cycling image frames, and the order of appear and disappear
 * calls during push, pop and tab-bar containment.
 */
#include "platform/uikit/UIImageView.h"
#include "platform/uikit/UINavigationController.h"
#include "platform/uikit/UITabBarController.h"
#include "platform/uikit/UIWindow.h"
#include "platform/uikit/UIWindowRenderer.h"
#include "tests/support/TestEnvironment.h"

#include <gtest/gtest.h>

using namespace platform;

TEST(Animation, FinalValuesAtOnceInterpolationOnScreenCompletionAfterTheDuration)
{
    testing_support::TestEnvironment t;
    auto view = std::make_shared<UIView>(CGRectMake(0, 0, 100, 100));
    std::vector<bool> done;
    UIView::animateWithDuration(
        0.3,
        [&] {
            view->setAlpha(0);
            view->setFrame(CGRectMake(100, 0, 100, 100));
        },
        [&](bool finished) { done.push_back(finished); });
    // The model already holds the final values right after the call, before any time passes.
    EXPECT_EQ(view->alpha(), 0);
    EXPECT_EQ(view->frame().x(), 100);
    t.loop().advance(0.15);
    EXPECT_TRUE(done.empty());
    EXPECT_GT(view->presentationAlpha(t.clock().now()), 0.3);
    EXPECT_LT(view->presentationAlpha(t.clock().now()), 0.7);
    // The centre moves from 50 to 150, so halfway it must lie strictly between those two values.
    EXPECT_GT(view->presentationCenter(t.clock().now()).x, 50);
    EXPECT_LT(view->presentationCenter(t.clock().now()).x, 150);
    EXPECT_TRUE(view->hasRunningAnimations(t.clock().now()));
    t.loop().advance(0.15);
    // The completion runs exactly once, with finished set to true, when the full 0.3 s has passed.
    EXPECT_EQ(done, std::vector<bool>{true});
    EXPECT_FALSE(view->hasRunningAnimations(t.clock().now()));
    EXPECT_EQ(view->presentationAlpha(t.clock().now()), 0);

    // Without a duration the completion still comes later, on the main loop.
    UIView::animateWithDuration(
        0, [&] { view->setAlpha(1); }, [&](bool f) { done.push_back(f); });
    // Even with zero duration the completion is deferred, so it has not run until the loop does.
    EXPECT_EQ(done.size(), 1u);
    t.loop().runUntilIdle();
    EXPECT_EQ(done.size(), 2u);
}

TEST(Animation, LayerRotationAndImageFramesFollowTheClock)
{
    testing_support::TestEnvironment t;
    auto view = std::make_shared<UIImageView>(CGRectMake(0, 0, 18, 18));
    // The rotation turns 2π every second and keeps adding across repeats. At 1.25 s it has turned
    // 2π + π/2, which reads back as π/2.
    auto spin = CABasicAnimation::animationWithKeyPath("transform.rotation.z");
    spin.toValue = 2 * M_PI;
    spin.duration = 1;
    spin.repeatCount = 100000;
    spin.cumulative = true;
    view->layer().addAnimation(spin, "rotationAnimation");
    t.loop().advance(1.25);
    EXPECT_NEAR(view->presentationTransform(t.clock().now()).rotationAngle(), M_PI / 2, 1e-6);
    view->layer().removeAllAnimations();
    // Removing the animation restores identity, because it never changed the model transform.
    EXPECT_TRUE(view->presentationTransform(t.clock().now()).isIdentity());

    std::vector<std::shared_ptr<UIImage>> frames;
    for (auto n : {"wifi_auto_1", "wifi_auto_2", "wifi_auto_3"})
        frames.push_back(UIImage::imageNamed(n));
    // Only the last frame is checked for loading; the indexing below depends on all three
    // existing.
    ASSERT_TRUE(frames[2]);
    view->setAnimationImages(frames);
    view->setAnimationDuration(1.5);
    view->startAnimating();
    // Three frames over 1.5 s gives 0.5 s each, so 0.6 s falls in the second frame. Another 1.5 s
    // brings the total to 2.1 s, which is 0.6 s into the next cycle and again the second frame.
    t.loop().advance(0.6);
    EXPECT_EQ(view->currentImage(), frames[1]);
    t.loop().advance(1.5);
    EXPECT_EQ(view->currentImage(), frames[1]);
    view->stopAnimating();
    view->setImage(UIImage::imageNamed("wifi_auto_ok"));
    // After stopping, currentImage reports the image that was set directly.
    EXPECT_EQ(view->currentImage()->name(), "wifi_auto_ok");
}

namespace {
// Records each lifecycle call in the shared log, which must outlive the screen.
struct Screen : UIViewController {
    std::string name;
    std::vector<std::string>* log;
    Screen(std::string n, std::vector<std::string>* l)
        : name(std::move(n))
        , log(l)
    {
    }
    void viewDidLoad() override { log->push_back(name + " load"); }
    void viewWillAppear(bool) override { log->push_back(name + " will appear"); }
    void viewDidAppear(bool) override { log->push_back(name + " did appear"); }
    void viewWillDisappear(bool) override { log->push_back(name + " will disappear"); }
    void viewDidDisappear(bool) override { log->push_back(name + " did disappear"); }
};
} // namespace

TEST(Navigation, PushAndPopTellScreensWhenTheyAppearAndDisappear)
{
    testing_support::TestEnvironment t;
    std::vector<std::string> log;
    auto root = std::make_shared<Screen>("root", &log);
    auto nav = UINavigationController::initWithRootViewController(root);
    auto window = std::make_shared<UIWindow>();
    window->setRootViewController(nav);
    window->makeKeyAndVisible();
    // Making the window visible loads and shows the root right away, in this order.
    EXPECT_EQ(log, (std::vector<std::string>{"root load", "root will appear", "root did appear"}));
    EXPECT_EQ(root->navigationController(), nav);

    log.clear();
    auto map = std::make_shared<Screen>("map", &log);
    nav->pushViewController(map, true);
    EXPECT_EQ(nav->topViewController(), map);
    // An animated push sends all its before-transition calls at once. "did appear" comes only
    // after 0.35 s, by which time the root's view has left the hierarchy.
    EXPECT_EQ(log, (std::vector<std::string>{"root will disappear", "map load", "map will appear"}));
    t.loop().advance(0.35);
    EXPECT_EQ(log.back(), "map did appear");
    EXPECT_FALSE(root->view()->superview());
    EXPECT_EQ(map->view()->frame(), window->bounds());

    log.clear();
    EXPECT_EQ(nav->popViewControllerAnimated(false), map);
    // A non-animated pop sends the full sequence at once and clears the popped screen's navigation
    // controller.
    EXPECT_EQ(
        log,
        (std::vector<std::string>{"map will disappear", "root will appear", "map did disappear", "root did appear"}));
    EXPECT_EQ(map->navigationController(), nullptr);
    // Popping the root yields nullptr and leaves the stack as it was.
    EXPECT_EQ(nav->popViewControllerAnimated(false), nullptr); // the root stays

    // A screen inside a tab-bar controller finds it; its view runs under the bar.
    auto tabs = std::make_shared<UITabBarController>();
    auto inner = std::make_shared<Screen>("inner", &log);
    tabs->setViewControllers({inner});
    // Loading the tab bar's view sets up its children, so the inner screen can find its tab-bar
    // controller, while root, outside any tab bar, finds none.
    tabs->view();
    EXPECT_EQ(inner->tabBarController(), tabs);
    EXPECT_EQ(root->tabBarController(), nullptr);
}
