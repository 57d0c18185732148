#pragma once
// Sharing a network's password from a main screen: the question after a join, the side
// menu's "分享当前WiFi", and sending the share once the user says "分享". Nothing is
// sent without that answer. Both main screens hold one and forward the menu entry and
// the answer of its alert (tag kAlertTag); the screen says how it shows short messages
// and keeps its open alerts, so that the question closes with the screen's other alerts.
#include "platform/uikit/UIAlertView.h"
#include "service/LDFreeWiFiNetParse.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>

class LDWifiNetwork;

class WifiSharePrompt : public std::enable_shared_from_this<WifiSharePrompt> {
public:
    static constexpr long kAlertTag = 120;
    // How long a share waits for a position when none is known yet.
    static constexpr double kPositionTimeout = 10.0;

    struct Screen {
        std::function<void(const std::string&)> message; // a short message
        std::function<void(const std::shared_ptr<platform::UIAlertView>&)> keepAlert; // into the open alerts
        std::weak_ptr<platform::UIAlertViewDelegate> delegate;
    };

    explicit WifiSharePrompt(Screen screen);

    // For a screen that shows messages with showHUDMsg(text, 0) and answers the question's
    // alert itself; `keep` puts an alert among the screen's open ones.
    template <class S>
    static std::shared_ptr<WifiSharePrompt>
    forScreen(const std::shared_ptr<S>& screen,
              std::function<void(S&, const std::shared_ptr<platform::UIAlertView>&)> keep)
    {
        std::weak_ptr<S> weak = screen;
        Screen host;
        host.message = [weak](const std::string& text) {
            if (auto s = weak.lock())
                s->showHUDMsg(text, 0);
        };
        host.keepAlert = [weak, keep = std::move(keep)](const std::shared_ptr<platform::UIAlertView>& alert) {
            if (auto s = weak.lock())
                keep(*s, alert);
        };
        host.delegate = weak;
        return std::make_shared<WifiSharePrompt>(std::move(host));
    }

    // After a join with a password the system had: asks once per network, never over
    // another alert. True when the question was shown.
    bool offerAfterJoin(const LDWifiNetwork& joined);
    // The side menu's entry: the network the device is on, if the service lacks it.
    // `knownShared`: the screen's own scan already says the service has it.
    void shareCurrent(bool knownShared);
    // The question's buttons: 1 ("分享") sends.
    void answer(long buttonIndex);

    std::shared_ptr<platform::UIAlertView> question() const { return m_question; }

private:
    // No alert is on screen and the application is in the foreground.
    static bool mayAsk();
    void ask(const LDFreeWiFiNetParse::Share& hotspot);
    void send(LDFreeWiFiNetParse::Share hotspot);

    Screen m_screen;
    std::optional<LDFreeWiFiNetParse::Share> m_pending;
    std::shared_ptr<platform::UIAlertView> m_question;
};
