// The list screen's side menu, header, jailbreak-edition offer and alert buttons,
// headless against a real service.
#include "menu/LDFeedbackViewController.h"
#include "menu/LDOfflineDataViewController.h"
#include "service/OfflineStore.h"
#include "menu/LDQuestionViewController.h"
#include "tests/app/AppHarness.h"

#include "platform/uikit/UITouchDriver.h"

#include <gtest/gtest.h>

using app_testing::Harness;
using testing_support::ServiceFixture;
using namespace platform;

namespace {

// One hotspot named Near, 0.0002 degrees of latitude north of the harness position, so a settled
// list has exactly one row.
ServiceFixture::Options oneHotspot()
{
    ServiceFixture::Options o;
    o.hotspots = {ServiceFixture::hotspot("00:00:00:00:00:01", "Near", "pw", Harness::kLat + 0.0002, Harness::kLng)};
    return o;
}

// Makes the environment report only that one application path as existing, which the screen takes
// as the condition for the offer and the sixth menu entry.
void jailbreak(Harness& h)
{
    h.t.env().fileExists = [](const std::string& path) { return path == "/Applications/Cydia.app"; };
}

// Alerts the application still lists but are no longer visible are left out.
std::vector<std::shared_ptr<UIAlertView>> visibleAlerts()
{
    std::vector<std::shared_ptr<UIAlertView>> out;
    for (const auto& a : UIApplication::sharedApplication().visibleAlerts())
        if (a->isVisible())
            out.push_back(a);
    return out;
}

// Null when the window's root controller is not a navigation controller.
std::shared_ptr<UINavigationController> navigation(Harness& h)
{
    return std::dynamic_pointer_cast<UINavigationController>(h.delegate->window()->rootViewController());
}

// Open means the menu exists and sits at x 0; when closed it rests at minus its width.
bool menuOpen(Harness& h) { return h.screen->sideMenu() && h.screen->sideMenu()->frame().x() == 0; }

} // namespace

TEST(ListScreenMenu, SlidesEverySubviewAndSwipesFollowTheMenuState)
{
    Harness h;
    h.launch();
    h.settle();
    auto view = h.screen->view();
    auto table = h.screen->tableView();
    auto bar = h.screen->tNavigationBar();

    UITouchDriver::dragFromCenter(*view, -120, 0); // left swipe, menu closed: nothing
    h.t.loop().advance(0.3);
    EXPECT_FALSE(h.screen->sideMenu());
    EXPECT_EQ(table->frame().x(), 0);

    // Each subview's x before opening, keyed by pointer, so only views present then are compared;
    // the menu and the tap catcher added by opening are not in the map.
    std::map<const UIView*, double> xBefore;
    for (const auto& v : view->subviews())
        xBefore[v.get()] = v->frame().x();
    UITouchDriver::dragFromCenter(*view, 120, 0); // right swipe opens
    auto menu = h.screen->sideMenu();
    ASSERT_TRUE(menu);
    // The menu leaves a 44-point strip of the list visible, so a 320-point view gives a 276-point
    // menu, and every earlier subview moves right by that width.
    const double width = view->bounds().width() - 44;
    EXPECT_EQ(menu->frame(), CGRectMake(0, 0, width, view->bounds().height()));
    // Opening animates, and 0.3 on the test clock is enough for the animation to finish.
    EXPECT_TRUE(menu->hasRunningAnimations(h.t.clock().now()));
    h.t.loop().advance(0.3);
    EXPECT_FALSE(menu->hasRunningAnimations(h.t.clock().now()));
    for (const auto& v : view->subviews())
        if (xBefore.count(v.get())) {
            EXPECT_EQ(v->frame().x(), xBefore[v.get()] + width) << v->className();
        }
    EXPECT_EQ(bar->frame().x(), width);
    EXPECT_FALSE(table->isUserInteractionEnabled());
    // The tap catcher is the frontmost subview over the strip, so a tap there reaches it and not
    // the disabled table.
    auto catcher = h.screen->responseToTap();
    ASSERT_TRUE(catcher);
    EXPECT_FALSE(catcher->isHidden());
    EXPECT_EQ(catcher->frame().x(), width); // covers the 44-point strip
    EXPECT_EQ(view->subviews().back(), catcher);

    // While open: no automatic refresh, a right swipe does nothing, a tap on the strip closes.
    const int searches = h.http->count("Wifi.getNearbyList");
    h.screen->onApplicationDidBecomeActive();
    h.t.loop().runUntilIdle();
    EXPECT_EQ(h.http->count("Wifi.getNearbyList"), searches);
    UITouchDriver::dragFromCenter(*menu, 120, 0);
    h.t.loop().advance(0.3);
    EXPECT_TRUE(menuOpen(h));
    // 20 points from the right edge falls inside the 44-point strip the catcher covers.
    UITouchDriver::tapAt(*view, {view->bounds().width() - 20, 300});
    h.t.loop().advance(0.3);
    EXPECT_FALSE(menuOpen(h));
    EXPECT_EQ(menu->frame().x(), -width);
    EXPECT_EQ(table->frame().x(), 0);
    EXPECT_TRUE(table->isUserInteractionEnabled());
    EXPECT_TRUE(catcher->isHidden());

    // The bar button toggles either way; a left swipe closes the open menu.
    UITouchDriver::tap(*bar->leftButton());
    h.t.loop().advance(0.3);
    EXPECT_TRUE(menuOpen(h));
    UITouchDriver::dragFromCenter(*view, -120, 0);
    h.t.loop().advance(0.3);
    EXPECT_FALSE(menuOpen(h));
    // The button opens the menu again and a second call of its action closes it, so showMenuView
    // toggles.
    UITouchDriver::tap(*bar->leftButton());
    h.t.loop().advance(0.3);
    h.screen->showMenuView(); // the button's action (the button itself is off screen now)
    h.t.loop().advance(0.3);
    EXPECT_FALSE(menuOpen(h));
    EXPECT_EQ(h.screen->sideMenu(), menu); // made once and kept
}

TEST(ListScreenMenu, RowsOpenTheirScreensThenTheUpdateCheckAndOfflineData)
{
    Harness h;
    // Jailbroken, so the menu has six rows and the one-time offer appears after the first list;
    // the offer is dismissed before the menu is opened.
    jailbreak(h);
    h.launch();
    h.settle();
    for (auto& alert : visibleAlerts()) // the one-time offer
        alert->tapButtonAtIndex(0);
    h.screen->showMenuView();
    h.t.loop().advance(0.3);
    auto menu = h.screen->sideMenu();
    ASSERT_EQ(menu->dataArray().size(), 6u);
    EXPECT_EQ(menu->dataArray()[3].at("title"), "检查更新");
    EXPECT_EQ(menu->dataArray()[4].at("title"), "分享当前WiFi");
    EXPECT_EQ(menu->dataArray()[4].at("tag"), "5");
    EXPECT_EQ(menu->dataArray()[5].at("title"), "离线数据");
    EXPECT_EQ(menu->dataArray()[5].at("tag"), "4");
    EXPECT_EQ(menu->dataArray()[3].at("iconName"), "set_icon_update.png");
    EXPECT_EQ(menu->dataArray()[3].at("tag"), "3");
    auto rows = menu->menuTableView();
    rows->layoutIfNeeded();
    // Taps a row's cell, then gives the navigation 0.5 on the test clock to settle.
    auto tapRow = [&](long row) {
        auto cell = rows->cellForRowAtIndexPath({0, row});
        ASSERT_TRUE(cell);
        UITouchDriver::tap(*cell);
        h.t.loop().advance(0.5);
    };

    tapRow(0);
    EXPECT_TRUE(std::dynamic_pointer_cast<LDFeedbackViewController>(navigation(h)->topViewController()));
    // Popping without animation and running until idle returns to the list screen with the menu as
    // it was.
    navigation(h)->popViewControllerAnimated(false);
    h.t.loop().runUntilIdle();
    EXPECT_TRUE(menuOpen(h)); // the menu stayed open underneath
    tapRow(1);
    auto questions = std::dynamic_pointer_cast<LDQuestionViewController>(navigation(h)->topViewController());
    ASSERT_TRUE(questions);
    EXPECT_EQ(questions->style(), 1);
    navigation(h)->popViewControllerAnimated(false);
    h.t.loop().runUntilIdle();
    tapRow(2);
    // Row 2 opens the service's web page outside the app instead of pushing a screen.
    EXPECT_EQ(h.t.urlOpener().opened(), std::vector<std::string>{"https://" + h.service.webHost() + "/app/index.html"});
    h.http->hold(); // the version file cannot arrive before the spinner is looked at
    tapRow(3);
    EXPECT_EQ(h.hudText(), "检测更新中...");
    h.http->release();
    ASSERT_TRUE(h.t.loop().runUntil([] { return !visibleAlerts().empty(); }, 20));
    EXPECT_EQ(visibleAlerts()[0]->message(), "当前已经是最新版本"); // the service's file names 2.1.0
    EXPECT_FALSE(h.screen->isCheckingVersion());
    visibleAlerts()[0]->tapButtonAtIndex(0);
    // A saved offline hotspot makes the count 1 before the offline data screen is opened by its
    // tag directly.
    OfflineHotspot kept;
    kept.mac = "00:00:00:00:00:0a";
    kept.pwd = "pw";
    OfflineStore::sharedInstance()->keep({kept});
    h.screen->menuView(*menu, MyMenuView::kOfflineDataTag);
    h.t.loop().advance(0.5);
    auto offline = std::dynamic_pointer_cast<LDOfflineDataViewController>(navigation(h)->topViewController());
    ASSERT_TRUE(offline);
    // The count label starts empty, so the test waits until it gets any text.
    ASSERT_TRUE(h.t.loop().runUntil([&] { return !offline->countLabel()->text().empty(); }, 20));
    EXPECT_EQ(offline->countLabel()->text(), "已保存1个WiFi");
    offline->clearButton()->sendActionsForControlEvents(UIControlEventTouchUpInside);
    ASSERT_TRUE(offline->confirmAlert());
    offline->confirmAlert()->tapButtonAtIndex(1); // 清除
    ASSERT_TRUE(h.t.loop().runUntil([&] { return offline->countLabel()->text() == "已保存0个WiFi"; }, 20));
    // With nothing saved, the clear button is disabled.
    EXPECT_FALSE(offline->clearButton()->isEnabled());
}

TEST(ListScreenOffer, ShownOncePerInstallationAfterASuccessfulList)
{
    Harness h(oneHotspot());
    jailbreak(h);
    h.launch();
    ASSERT_TRUE(h.settle());
    ASSERT_EQ(h.rowNames(), std::vector<std::string>{"Near"});
    // Once the list has settled with its row, the offer is the screen's only alert and carries the
    // offer tag.
    auto alerts = h.screen->alerts();
    ASSERT_EQ(alerts.size(), 1u);
    auto offer = alerts[0];
    EXPECT_EQ(offer->tag(), AppViewController::kProOfferAlertTag);
    EXPECT_EQ(offer->title(), "凌渡提示");
    EXPECT_EQ(offer->message(), "凌渡为您准备了越狱专享功能，联网更方便，快来安装体验一下吧！");
    EXPECT_EQ(offer->buttonTitleAtIndex(0), "稍后");
    EXPECT_EQ(offer->buttonTitleAtIndex(1), "安装");
    // Button 0 dismisses without opening anything; button 1 opens the web page, as checked at the
    // end.
    offer->tapButtonAtIndex(0);
    EXPECT_TRUE(h.t.urlOpener().opened().empty());

    // A second successful list in the same run brings no second offer.
    h.screen->refreshNearWifi();
    ASSERT_TRUE(h.settle());
    EXPECT_TRUE(visibleAlerts().empty());
    // After defaults are reloaded the offer is still not shown, so the shown state survives a
    // restart.
    h.t.restartDefaults(); // as after a restart of the application
    h.screen->proUpdateAlert();
    EXPECT_TRUE(visibleAlerts().empty());

    // The menu keeps its third entry even when the directory has gone.
    h.t.env().fileExists = [](const std::string&) { return false; };
    EXPECT_EQ(MyMenuView::initWithFrame(CGRectMake(0, 0, 276, 548))->dataArray().size(), 6u);

    // updateAlertShow shows the install prompt on demand, apart from the once-only offer.
    h.screen->updateAlertShow();
    visibleAlerts().at(0)->tapButtonAtIndex(1);
    EXPECT_EQ(h.t.urlOpener().opened(), std::vector<std::string>{"https://" + h.service.webHost() + "/app/index.html"});
}

TEST(ListScreenOffer, NoOfferNorEntryWithoutTheDirectory)
{
    Harness h(oneHotspot());
    h.launch();
    ASSERT_TRUE(h.settle());
    EXPECT_TRUE(h.screen->alerts().empty());
    // Without the path, the shown flag is not written either.
    EXPECT_FALSE(NSUserDefaults::standardUserDefaults().flagIsSet("alertShowKey"));
    h.screen->showMenuView();
    EXPECT_EQ(h.screen->sideMenu()->dataArray().size(), 5u);
}

TEST(ListScreenAlerts, ButtonsByTag)
{
    Harness h;
    h.launch();
    h.settle();
    const std::string page = "https://" + h.service.webHost() + "/app/index.html";
    struct Case {
        long tag;
        long button;
        bool opensPage;
    };
    // Only tag 200 with button 1 opens the page; tag 111, tag 0 and button 0 of any tag open
    // nothing.
    for (auto c : {Case{200, 1, true}, Case{200, 0, false}, Case{111, 0, false}, Case{111, 1, false}, Case{0, 1, false},
                   Case{1111, 0, false} /* no address known */}) {
        // A throwaway alert with the screen as its delegate; only its tag varies, and alertView is
        // called directly, as a button tap would call it.
        auto alert = UIAlertView::make(std::nullopt, std::string("m"), h.screen, std::string("a"), {"b"});
        alert->setTag(c.tag);
        // Comparing counts before and after each call keeps this case apart from earlier openings.
        const auto before = h.t.urlOpener().opened().size();
        h.screen->alertView(*alert, c.button);
        EXPECT_EQ(h.t.urlOpener().opened().size(), before + (c.opensPage ? 1 : 0)) << c.tag << " " << c.button;
        if (c.opensPage) {
            EXPECT_EQ(h.t.urlOpener().opened().back(), page);
        }
    }
}

TEST(ListScreenHeader, TheJoinedNetworkOrNoneWithTheirIcons)
{
    testing_support::TestEnvironment t;
    ConnectionHeaderView header(320);
    header.showNetwork(std::string("Cafe"));
    EXPECT_EQ(header.nameLabel()->text(), "Cafe");
    EXPECT_EQ(header.infoLabel()->text(), "连接成功！");
    // The icon follows the state: one image with a network, another with none.
    EXPECT_EQ(header.iconView()->image()->name(), "wifi_auto_ok");
    header.showNetwork(std::nullopt);
    EXPECT_EQ(header.nameLabel()->text(), "无WiFi连接");
    EXPECT_EQ(header.infoLabel()->text(), "可在下方列表中自行选择连接");
    EXPECT_EQ(header.iconView()->image()->name(), "wifi_auto_no");
    // Line 2's size follows the screen's width.
    EXPECT_EQ(header.infoLabel()->font().pointSize(), 13);
    EXPECT_EQ(ConnectionHeaderView(375).infoLabel()->font().pointSize(), 17);
}
