// The side menu of the list screen and what its entries open, and the update check.
#include "app/AppViewController.h"

#include "app/BECheckVersionRequest.h"
#include "app/LDFeedbackViewController.h"
#include "app/LDQuestionViewController.h"
#include "app/VersionFile.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/MainLoop.h"
#include "platform/foundation/NSBundle.h"
#include "platform/uikit/UINavigationController.h"
#include "platform/uikit/UIScreen.h"
#include "ui/CustomizedHUD.h"

using namespace platform;

void AppViewController::showMenuView()
{
    assertMainThread("AppViewController::showMenuView");
    auto root = view();
    const CGRect bounds = root->bounds();
    if (!menuView_) {
        const double width = bounds.width() - kMenuStrip;
        menuView_ = MyMenuView::initWithFrame(CGRectMake(-width, 0, width, bounds.height()));
        root->addSubview(menuView_);
        menuView_->setDelegate(self());

        const CGRect catcher = CGRectMake(0, 0, UIScreen::mainScreen().bounds().width(), bounds.height());
        _responseToTap = std::make_shared<UIView>(catcher);
        _responseToTap->setBackgroundColor(Color::clearColor());
        _responseToTap->setUserInteractionEnabled(true);
        auto button = UIButton::buttonWithType(UIButtonType::Custom);
        button->setFrame(CGRectMake(0, 0, catcher.width(), catcher.height()));
        button->addTarget(self(), &AppViewController::singleTap, UIControlEventTouchUpInside);
        _responseToTap->addSubview(button);
        root->addSubview(_responseToTap);
        root->bringSubviewToFront(_responseToTap);
    }
    const bool opening = menuView_->frame().x() < 0;
    const double dx = opening ? menuView_->frame().width() : -menuView_->frame().width();
    UIView::animateWithDuration(kMenuSlideSeconds, [&] {
        _tableview->setUserInteractionEnabled(!opening);
        _responseToTap->setHidden(!opening);
        for (const auto& subview : root->subviews()) {
            CGRect frame = subview->frame();
            frame.origin.x += dx;
            subview->setFrame(frame);
        }
    });
}

void AppViewController::singleTap()
{
    if (!_tableview->isUserInteractionEnabled())
        showMenuView();
}

void AppViewController::leftGesture()
{
    if (!_tableview->isUserInteractionEnabled())
        showMenuView();
}

void AppViewController::rightGesture()
{
    if (_tableview->isUserInteractionEnabled())
        showMenuView();
}

void AppViewController::menuView(MyMenuView&, long clickRowIndex)
{
    auto nav = navigationController();
    switch (clickRowIndex) {
    case 0:
        if (nav)
            nav->pushViewController(LDFeedbackViewController::init(), true);
        break;
    case 1:
        if (nav)
            nav->pushViewController(LDQuestionViewController::initWithStyle(1), true);
        break;
    case 2:
        updateGo();
        break;
    case MyMenuView::kUpdateTag:
        checkAppNewVersion();
        break;
    default:
        break;
    }
}

void AppViewController::showAlertWithTitle(const std::optional<std::string>& title, const std::string& message,
                                           std::weak_ptr<UIAlertViewDelegate> delegate, long tag,
                                           const std::string& cancelButtonTitle,
                                           const std::optional<std::string>& otherButtonTitle)
{
    std::vector<std::string> others;
    if (otherButtonTitle)
        others.push_back(*otherButtonTitle);
    auto alert = UIAlertView::make(title, message, std::move(delegate), cancelButtonTitle, std::move(others));
    alert->setTag(tag);
    alert->show();
}

void AppViewController::checkAppNewVersion()
{
    assertMainThread("AppViewController::checkAppNewVersion");
    // Claimed here, not only when the thread starts, so two quick taps start one check.
    if (isRequesting.exchange(true))
        return;
    std::weak_ptr<AppViewController> weak = self();
    BECheckVersionRequest::instance()->configWithStartBlock(
        [weak] {
            if (auto s = weak.lock())
                s->isRequesting = true;
        },
        [weak](const Bytes& body) {
            if (auto s = weak.lock()) {
                s->isRequesting = false;
                s->parseNewVersionData(body);
            }
        },
        [weak](const std::optional<std::string>&) {
            if (auto s = weak.lock()) {
                s->isRequesting = false;
                s->parseNewVersionData(std::nullopt);
            }
        });
    auto hud = CustomizedHUD::showHUDAddedTo(view(), 2, true);
    hud->setLabelText("检测更新中...");
    detachNewThread([] { BECheckVersionRequest::instance()->checkUpdate(); });
}

void AppViewController::parseNewVersionData(const std::optional<Bytes>& data)
{
    if (!MainLoop::isMainThread()) {
        std::weak_ptr<AppViewController> weak = self();
        MainLoop::main().post([weak, data] {
            if (auto s = weak.lock())
                s->parseNewVersionData(data);
        });
        return;
    }
    CustomizedHUD::hideHUDForView(view(), false);
    newVersionUrl.reset();
    const std::string installed =
        NSBundle::mainBundle().objectForInfoDictionaryKey("CFBundleShortVersionString").value_or("");
    switch (VersionFile::outcome(data, "\r\n", installed, &newVersionUrl)) {
    case VersionFile::Outcome::NewVersion:
        showAlertWithTitle(std::nullopt, "检测到新版本，是否立即更新?", self(), kNewVersionAlertTag, "立即更新",
                           std::string("暂不更新"));
        break;
    case VersionFile::Outcome::UpToDate:
        showAlertWithTitle(std::nullopt, "当前已经是最新版本", {}, 0, "确定", std::nullopt);
        break;
    case VersionFile::Outcome::NoInformation:
        showAlertWithTitle(std::nullopt, "未获取到版本信息，请稍后再试", {}, 0, "确定", std::nullopt);
        break;
    }
}
