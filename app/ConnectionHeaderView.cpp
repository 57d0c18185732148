/*
 * Builds the connection header as a fixed, non-scrolling strip: an icon, a name line, a wrapping
 * second line, a hidden login button and a bottom hairline. showNetwork records whether a network
 * is joined and sets the texts and icon. showConnectivity then adjusts only the second line and
 * the button, and only for a joined network. Call showNetwork first, because showConnectivity
 * relies on m_joined, which only showNetwork sets.
 */
#include "app/ConnectionHeaderView.h"

#include "connect/ConnectStatusHeaderView.h"
#include "platform/foundation/Environment.h"
#include "ui/ConnectivityLine.h"
#include "ui/LDColor.h"

using namespace platform;

ConnectionHeaderView::ConnectionHeaderView(double width)
    : UIScrollView(CGRect{{0, 0}, {width, kHeight}})
{
    setContentSize({width * 2, kHeight});
    setScrollEnabled(false);
    setBackgroundColor(LDColor::LDColorWithRed(46, 50, 62, 1));

    auto image = UIImage::imageNamed("wifi_auto_no");
    CGSize iconSize = image ? image->size() : CGSize{60, 60};
    _topImageView = std::make_shared<UIImageView>(image);
    _topImageView->setFrame({{15, (kHeight - iconSize.height) / 2}, iconSize});
    addSubview(_topImageView);

    // Width 375 with a 60-wide icon gives x = 105 and lineWidth = 260.
    const double x = iconSize.width + 45;
    const double lineWidth = width - iconSize.width - 55;
    _currentWiFi = std::make_shared<UILabel>(CGRect{{x, 30}, {lineWidth, 20}});
    _currentWiFi->setFont(Font::systemFontOfSize(17));
    _currentWiFi->setTextColor(Color::whiteColor());
    _currentWiFi->setTextAlignment(NSTextAlignment::Left);
    _currentWiFi->setBackgroundColor(Color::clearColor());
    _currentWiFi->setText("当前WiFi");
    addSubview(_currentWiFi);

    _currentInfo = std::make_shared<UILabel>(CGRect{{x, 50}, {lineWidth, 50}});
    _currentInfo->setTextColor(Color::whiteColor());
    _currentInfo->setFont(Font::systemFontOfSize(width > 320 ? 17 : 13));
    _currentInfo->setLineBreakMode(NSLineBreakMode::WordWrapping);
    _currentInfo->setNumberOfLines(0);
    _currentInfo->setBackgroundColor(Color::clearColor());
    _currentInfo->setText("连接成功！");
    addSubview(_currentInfo);

    // Under a shortened second line, with the scan screen's button look.
    const std::string& version = env().profile.systemVersion;
    // The button is placed at ConnectStatusHeaderView's kLoginTop and stays hidden until
    // showConnectivity offers a login.
    _loginButton = std::make_shared<MyAlignmentButton>(
        ConnectStatusHeaderView::buttonType(version),
        CGRect{{x, ConnectStatusHeaderView::kLoginTop}, ConnectStatusHeaderView::kLoginSize});
    _loginButton->setTitle(ConnectivityLine::kLogin, UIControlStateNormal);
    ConnectStatusHeaderView::configButton(*_loginButton, version);
    _loginButton->setHidden(true);
    addSubview(_loginButton);

    // Placed at kHeight − 0.5, so the hairline fills the last half point of the header.
    auto line = std::make_shared<UIView>(CGRect{{0, kHeight - 0.5}, {width, 0.5}});
    line->setBackgroundColor(Color::colorWithWhite(1, 0.08));
    addSubview(line);
}

void ConnectionHeaderView::showNetwork(const std::optional<std::string>& name)
{
    // An empty name counts as no network, exactly like an absent name.
    m_joined = name && !name->empty();
    // The connectivity is reset to Unknown before the texts are written, so the second line ends
    // up as set just below.
    showConnectivity(Connectivity::Unknown);
    if (m_joined) {
        _currentWiFi->setText(*name);
        _currentInfo->setText("连接成功！");
        _topImageView->setImage(UIImage::imageNamed("wifi_auto_ok"));
    } else {
        _currentWiFi->setText("无WiFi连接");
        _currentInfo->setText("可在下方列表中自行选择连接");
        _topImageView->setImage(UIImage::imageNamed("wifi_auto_no"));
    }
}

// When no network is joined, the line is always absent: the button is hidden, the label height
// goes back to 50 and its text is left alone. When joined, a text from ConnectivityLine replaces
// the second line, or it falls back to "连接成功！".
void ConnectionHeaderView::showConnectivity(Connectivity connectivity)
{
    auto line = m_joined ? ConnectivityLine::text(connectivity) : std::nullopt;
    if (m_joined)
        _currentInfo->setText(line.value_or("连接成功！"));
    const bool login = line && ConnectivityLine::offersLogin(connectivity);
    _loginButton->setHidden(!login);
    CGRect frame = _currentInfo->frame();
    // With the button showing, the label is cut off at the button's top (kLoginTop − 50 high,
    // since the label starts at 50); otherwise it gets back its full 50.
    frame.size.height = login ? ConnectStatusHeaderView::kLoginTop - frame.origin.y : 50;
    _currentInfo->setFrame(frame);
}
