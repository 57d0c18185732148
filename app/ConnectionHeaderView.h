#pragma once
// The current-connection header above the nearby list: an icon and two lines telling
// whether the device is on a WiFi network now. It is the list's table header view.
#include "platform/foundation/Connectivity.h"
#include "platform/uikit/UIImageView.h"
#include "platform/uikit/UILabel.h"
#include "platform/uikit/UIScrollView.h"
#include "ui/MyAlignmentButton.h"

#include <memory>
#include <optional>
#include <string>

class ConnectionHeaderView : public platform::UIScrollView {
public:
    static constexpr double kHeight = 120;

    // Full `width`, 120 high; shows "当前WiFi" and "连接成功！" until told otherwise.
    explicit ConnectionHeaderView(double width);

    // The network the device is on, or none (an empty name counts as none).
    void showNetwork(const std::optional<std::string>& name);
    // For a joined network: a portal or a network without internet gets its own second
    // line (a portal also "去登录"); full and unknown keep "连接成功！".
    void showConnectivity(platform::Connectivity connectivity);

    std::shared_ptr<platform::UILabel> nameLabel() const { return _currentWiFi; }
    std::shared_ptr<platform::UILabel> infoLabel() const { return _currentInfo; }
    std::shared_ptr<platform::UIImageView> iconView() const { return _topImageView; }
    std::shared_ptr<MyAlignmentButton> loginButton() const { return _loginButton; }

    std::string className() const override { return "ConnectionHeaderView"; }

private:
    std::shared_ptr<platform::UILabel> _currentWiFi;
    std::shared_ptr<platform::UILabel> _currentInfo;
    std::shared_ptr<platform::UIImageView> _topImageView;
    std::shared_ptr<MyAlignmentButton> _loginButton;
    bool m_joined = false;
};
