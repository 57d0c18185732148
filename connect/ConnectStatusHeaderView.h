#pragma once
// The two-page status header of the scan-and-connect screen. Page 1: an icon, the
// one-tap button or, when nothing shared is in range, the map button, and a status
// text. Page 2: the joining animation or the outcome image, the joined network's name
// and the joining or outcome text. Pages change by code only.
#include "platform/foundation/Connectivity.h"
#include "platform/uikit/UIImageView.h"
#include "platform/uikit/UILabel.h"
#include "platform/uikit/UIScrollView.h"
#include "ui/MyAlignmentButton.h"

#include <memory>
#include <string>

class ConnectStatusHeaderView : public platform::UIScrollView {
public:
    static constexpr double kHeight = 120;
    static constexpr double kAnimationCycle = 1.5;
    // "去登录" under a shortened second line, on both current-connection headers.
    static constexpr double kLoginTop = 74;
    static constexpr platform::CGSize kLoginSize{110, 40};

    // Full `width`, 120 high, page 1 showing; `systemVersion` picks the buttons' look.
    ConnectStatusHeaderView(double width, std::string systemVersion);

    // Button type 1 from system "7.0" on (compared as numbers), else 0.
    static platform::UIButtonType buttonType(const std::string& systemVersion);
    static void configButton(platform::UIButton& button, const std::string& systemVersion);

    // The four header states.
    void connectNot();
    void connectioning();
    void connectionOK();
    void connectionError();
    bool onSecondPage() const { return contentOffset().x > 0; }

    void setCurrentNetworkName(const std::string& name) { _currentWiFi->setText(name); }
    // Page 2 of a joined network: a portal or a network without internet gets its own
    // line in place of "连接成功！" (a portal also "去登录"); full and unknown restore it.
    void showConnectivity(platform::Connectivity connectivity);
    // After a list rebuild: the one-tap button and a one-line hint when shared networks
    // are listed, otherwise the map button and a two-line hint.
    void showListResult(bool hasShared, const std::string& statusText, double statusHeight);

    std::shared_ptr<MyAlignmentButton> autoBtnConnect() const { return _autoBtnConnect; }
    std::shared_ptr<MyAlignmentButton> autoBtnToMap() const { return _autoBtnToMap; }
    std::shared_ptr<platform::UILabel> connectWiFiStatus() const { return _connectWiFiStatus; }
    std::shared_ptr<platform::UILabel> currentWiFi() const { return _currentWiFi; }
    std::shared_ptr<platform::UILabel> successInfo() const { return _successInfo; }
    std::shared_ptr<platform::UIImageView> connectAnimation() const { return _connectAnimation; }
    std::shared_ptr<platform::UIImageView> animationBg() const { return _animationBg; }
    std::shared_ptr<MyAlignmentButton> loginButton() const { return _loginButton; }

    std::string className() const override { return "ConnectStatusHeaderView"; }

private:
    void configHeadViews();
    void showPage(int page);

    double m_width;
    std::string m_systemVersion;
    std::shared_ptr<MyAlignmentButton> _autoBtnConnect;
    std::shared_ptr<MyAlignmentButton> _autoBtnToMap;
    std::shared_ptr<platform::UILabel> _connectWiFiStatus;
    std::shared_ptr<platform::UIImageView> _animationBg;
    std::shared_ptr<platform::UIImageView> _connectAnimation;
    std::shared_ptr<platform::UILabel> _currentWiFi;
    std::shared_ptr<platform::UILabel> _successInfo;
    std::shared_ptr<MyAlignmentButton> _loginButton;
};
