/*
 * Builds a two-page status header as a scroll view twice the given width, with user scrolling
 * turned off. Page 1 (x 0 to width) holds the icon, the one-tap and map buttons in one shared
 * frame, and a hint label. Page 2 (x width to twice width) holds the stacked animation views, the
 * network name, the outcome line and the login button. All subviews are made once in the
 * constructor. The state methods then only move the content offset through showPage and change
 * texts, images and visibility. showConnectivity and showListResult also resize a label to fit
 * what is shown beside it.
 */
#include "connect/ConnectStatusHeaderView.h"

#include "platform/foundation/SystemVersion.h"
#include "ui/ConnectivityLine.h"
#include "ui/LDColor.h"

using namespace platform;

namespace {

// A missing image gives a zero size so the layout maths still runs. For example, a missing
// "wifi_auto_no" makes B equal 45.
CGSize sizeOf(const std::shared_ptr<UIImage>& image) { return image ? image->size() : CGSize{0, 0}; }

// One accent colour serves every button that configButton styles, for both its border and its
// title.
Color accent() { return LDColor::LDColorWithRed(0, 170, 255, 1); }

} // namespace

ConnectStatusHeaderView::ConnectStatusHeaderView(double width, std::string systemVersion)
    : UIScrollView(CGRect{{0, 0}, {width, kHeight}})
    , m_width(width)
    , m_systemVersion(std::move(systemVersion))
{
    // The content is two pages wide so that page 2 sits at an offset of width. With scrolling off,
    // only showPage can change the page.
    setContentSize({width * 2, kHeight});
    setScrollEnabled(false);
    setBackgroundColor(LDColor::LDColorWithRed(46, 50, 62, 1));
    // This relies on m_width and m_systemVersion, which the initialiser list has already set.
    configHeadViews();
}

UIButtonType ConnectStatusHeaderView::buttonType(const std::string& systemVersion)
{
    return versionAtLeast(systemVersion, "7.0") ? UIButtonType::System : UIButtonType::Custom;
}

void ConnectStatusHeaderView::configButton(UIButton& button, const std::string& systemVersion)
{
    // Before 7.0 the button itself carries the border; from 7.0 its title label does.
    CALayer& layer =
        versionAtLeast(systemVersion, "7.0") && button.titleLabel() ? button.titleLabel()->layer() : button.layer();
    // The radius of 20 is half the 40-point height of every button made in this file, so both ends
    // are fully rounded.
    layer.setCornerRadius(20);
    layer.setMasksToBounds(true);
    layer.setBorderColor(accent());
    layer.setBorderWidth(2);
    if (auto title = button.titleLabel()) {
        title->setTextAlignment(NSTextAlignment::Center);
        title->setFont(Font::systemFontOfSize(17));
    }
    button.setTitleColor(accent(), UIControlStateNormal);
}

void ConnectStatusHeaderView::configHeadViews()
{
    const double W = m_width;
    auto noImage = UIImage::imageNamed("wifi_auto_no");
    // B is where the page-1 buttons and hint start. The icon sits at x 15, then its width, then a
    // 30-point gap. A 60-wide icon gives B = 105.
    const double B = sizeOf(noImage).width + 45;
    // K is the width of the buttons and the hint: 220 on screens wider than 320, otherwise 190.
    const double K = W > 320 ? 220 : 190;
    auto bgImage = UIImage::imageNamed("wifi_auto_bg");
    const CGSize bgSize = sizeOf(bgImage);
    // G is the width of the animation background. The page-2 text column starts to its right.
    const double G = bgSize.width;

    auto icon = std::make_shared<UIImageView>(noImage);
    // The icon is centred vertically in the 120-high header.
    icon->setFrame({{15, (kHeight - sizeOf(noImage).height) / 2}, sizeOf(noImage)});
    addSubview(icon);

    // Both page-1 buttons get the same frame, so showListResult must keep exactly one of them
    // visible.
    auto makeButton = [&](const std::string& title) {
        auto button = std::make_shared<MyAlignmentButton>(buttonType(m_systemVersion), CGRect{{B, 30}, {K, 40}});
        button->setTitle(title, UIControlStateNormal);
        configButton(*button, m_systemVersion);
        addSubview(button);
        return button;
    };
    _autoBtnConnect = makeButton("一键连接");
    _autoBtnToMap = makeButton("附近的WiFi");
    _autoBtnToMap->setHidden(true);

    _connectWiFiStatus = std::make_shared<UILabel>(CGRect{{B, 75}, {K, 20}});
    _connectWiFiStatus->setText("您也可在下方列表中自行选择连接");
    _connectWiFiStatus->setTextAlignment(NSTextAlignment::Left);
    _connectWiFiStatus->setTextColor(Color::whiteColor());
    _connectWiFiStatus->setFont(Font::systemFontOfSize(12));
    _connectWiFiStatus->setAlpha(0.4);
    _connectWiFiStatus->setBackgroundColor(Color::clearColor());
    addSubview(_connectWiFiStatus);

    // The frame starts 15 points into page 2 and is centred vertically. The background and the
    // animation share it, so they overlap exactly.
    const CGRect animationFrame{{W + 15, (kHeight - bgSize.height) / 2}, bgSize};
    _animationBg = std::make_shared<UIImageView>(bgImage);
    _animationBg->setFrame(animationFrame);
    _animationBg->setHidden(true);
    addSubview(_animationBg);

    _connectAnimation = std::make_shared<UIImageView>(UIImage::imageNamed("wifi_auto_ok"));
    _connectAnimation->setFrame(animationFrame);
    std::vector<std::shared_ptr<UIImage>> frames;
    // Frame images that fail to load are skipped, so the animation may have fewer than three
    // frames.
    for (const char* name : {"wifi_auto_1", "wifi_auto_2", "wifi_auto_3"})
        if (auto frame = UIImage::imageNamed(name))
            frames.push_back(frame);
    _connectAnimation->setAnimationImages(std::move(frames));
    _connectAnimation->setAnimationDuration(kAnimationCycle);
    // connectionOK and connectionError are the calls here that stop this animation.
    _connectAnimation->setAnimationRepeatCount(0);
    addSubview(_connectAnimation);

    // The text column runs from W+40+G to 15 points short of page 2's right edge (2W-15). For
    // example, W=375 and G=80 give x=495, width 240, right edge 735.
    const double lineWidth = W - 55 - G;
    _currentWiFi = std::make_shared<UILabel>(CGRect{{W + 40 + G, 30}, {lineWidth, 20}});
    _currentWiFi->setText("当前WiFi");
    _currentWiFi->setTextAlignment(NSTextAlignment::Left);
    _currentWiFi->setTextColor(Color::whiteColor());
    _currentWiFi->setFont(Font::systemFontOfSize(17));
    _currentWiFi->setBackgroundColor(Color::clearColor());
    addSubview(_currentWiFi);

    _successInfo = std::make_shared<UILabel>(CGRect{{W + 40 + G, 50}, {lineWidth, 50}});
    _successInfo->setText("拼命连接中...");
    _successInfo->setTextAlignment(NSTextAlignment::Left);
    _successInfo->setTextColor(LDColor::LDColorWithRed(136, 136, 136, 1));
    // The outcome text is 17 points on screens wider than 320 and 13 on narrower ones, to fit two
    // lines in the column.
    _successInfo->setFont(Font::systemFontOfSize(W > 320 ? 17 : 13));
    _successInfo->setLineBreakMode(NSLineBreakMode::WordWrapping);
    _successInfo->setNumberOfLines(2);
    _successInfo->setBackgroundColor(Color::clearColor());
    addSubview(_successInfo);

    // The button sits at y 74. That is where the outcome line ends once showConnectivity shortens
    // it.
    _loginButton =
        std::make_shared<MyAlignmentButton>(buttonType(m_systemVersion), CGRect{{W + 40 + G, kLoginTop}, kLoginSize});
    _loginButton->setTitle(ConnectivityLine::kLogin, UIControlStateNormal);
    configButton(*_loginButton, m_systemVersion);
    // The button stays hidden until showConnectivity finds a connectivity state that offers login.
    _loginButton->setHidden(true);
    addSubview(_loginButton);
}

void ConnectStatusHeaderView::showConnectivity(Connectivity connectivity)
{
    auto line = ConnectivityLine::text(connectivity);
    // With no connectivity line, for example for full or unknown connectivity, the plain success
    // text returns.
    _successInfo->setText(line.value_or("连接成功！"));
    // The login button needs both a line and a state that offers login.
    const bool login = line && ConnectivityLine::offersLogin(connectivity);
    _loginButton->setHidden(!login);
    CGRect frame = _successInfo->frame();
    // With the button shown, the height is 74 - 50 = 24, so the text ends where the button begins.
    // Otherwise it goes back to 50.
    frame.size.height = login ? kLoginTop - frame.origin.y : 50;
    _successInfo->setFrame(frame);
}

void ConnectStatusHeaderView::showPage(int page)
{
    // Page 1 means offset 0, and any other number means page 2. The move is never animated.
    setContentOffset({page == 1 ? 0 : m_width, 0}, false);
    // Every state starts from page 2's own texts; a connectivity line comes after it.
    if (!_loginButton->isHidden() || _successInfo->text() == ConnectivityLine::kLimited)
        showConnectivity(Connectivity::Unknown);
}

// Only the page changes here. Page 1's texts are left as they were.
void ConnectStatusHeaderView::connectNot() { showPage(1); }

void ConnectStatusHeaderView::connectioning()
{
    // showPage runs first so that any leftover connectivity line or login button is cleared before
    // the joining text is set.
    showPage(2);
    _connectAnimation->startAnimating();
    // The background shows only while the animation runs. Both outcome methods hide it again.
    _animationBg->setHidden(false);
    _successInfo->setText("拼命连接中...");
}

void ConnectStatusHeaderView::connectionOK()
{
    showPage(2);
    _connectAnimation->stopAnimating();
    // A still outcome image replaces the animation frames for as long as page 2 shows.
    _connectAnimation->setImage(UIImage::imageNamed("wifi_auto_ok"));
    _animationBg->setHidden(true);
    _successInfo->setText("连接成功！");
}

void ConnectStatusHeaderView::connectionError()
{
    // The error goes back to page 1 with a retry hint. Page 2's image is still set to the "no"
    // image for the next time it shows.
    showPage(1);
    _connectAnimation->stopAnimating();
    _connectAnimation->setImage(UIImage::imageNamed("wifi_auto_no"));
    _animationBg->setHidden(true);
    _connectWiFiStatus->setText("未能连接成功，可尝试再次连接");
}

void ConnectStatusHeaderView::showListResult(bool hasShared, const std::string& statusText, double statusHeight)
{
    _autoBtnConnect->setHidden(!hasShared);
    _autoBtnToMap->setHidden(hasShared);
    _connectWiFiStatus->setText(statusText);
    // Only the no-shared hint is switched to two wrapping lines. The shared case leaves the line
    // settings as they are.
    if (!hasShared) {
        _connectWiFiStatus->setNumberOfLines(2);
        _connectWiFiStatus->setLineBreakMode(NSLineBreakMode::WordWrapping);
    }
    CGRect frame = _connectWiFiStatus->frame();
    frame.size.height = statusHeight;
    // The caller supplies the height, so it must match the number of lines the text needs.
    _connectWiFiStatus->setFrame(frame);
}
