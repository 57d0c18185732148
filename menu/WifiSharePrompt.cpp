/*
 * Decides when to ask the user about sharing a hotspot and carries a yes through to
 * WifiShareManager. Both paths, a join and the menu entry, end in ask, which stores the hotspot in
 * m_pending and shows the alert. answer takes the hotspot back, and send fetches a position before
 * sharing. Callbacks hold only a weak pointer, so a prompt released meanwhile drops their results.
 */
#include "menu/WifiSharePrompt.h"

#include "location/CurrentPosition.h"
#include "platform/foundation/MainLoop.h"
#include "platform/uikit/UIApplication.h"
#include "radio/LDScanWifiManager.h"
#include "service/ShareOffer.h"
#include "service/WifiShareManager.h"

using namespace platform;

WifiSharePrompt::WifiSharePrompt(Screen screen)
    : m_screen(std::move(screen))
{
}

bool WifiSharePrompt::offerAfterJoin(const LDWifiNetwork& joined)
{
    auto hotspot = ShareOffer::shareable(joined);
    if (!hotspot || ShareOffer::wasAsked(hotspot->mac) || !mayAsk())
        return false;
    // Remembered only once the question is really shown, so a join blocked by another alert can
    // still ask later.
    ShareOffer::rememberAsked(hotspot->mac);
    ask(*hotspot);
    return true;
}

void WifiSharePrompt::shareCurrent(bool knownShared)
{
    assertMainThread("WifiSharePrompt::shareCurrent");
    auto current = LDScanWifiManager::sharedInstance()->currentNetwork();
    // Marked before the refusal check, so the screen's own scan result counts there.
    if (current && knownShared)
        current->setIsLDWFOpen(true);
    if (auto why = ShareOffer::refusal(current.get())) {
        m_screen.message(*why);
        return;
    }
    // This dereference relies on refusal objecting whenever there is no current network or it
    // cannot be shared.
    auto hotspot = *ShareOffer::shareable(*current);
    std::weak_ptr<WifiSharePrompt> weak = weak_from_this();
    WifiShareManager::sharedInstance()->lookUp(current, [weak, hotspot](WifiShareManager::Lookup found) {
        auto self = weak.lock();
        if (!self)
            return;
        switch (found) {
        case WifiShareManager::Lookup::Shared:
            self->m_screen.message(ShareOffer::kAlreadyShared);
            break;
        case WifiShareManager::Lookup::NoAnswer:
            self->m_screen.message(ShareOffer::kFailed);
            break;
        case WifiShareManager::Lookup::NotShared:
            // Checked again, since another alert or a move to the background may have come during
            // the lookup.
            if (mayAsk())
                self->ask(hotspot);
            break;
        }
    });
}

bool WifiSharePrompt::mayAsk()
{
    auto& app = UIApplication::sharedApplication();
    return app.visibleAlerts().empty() && app.applicationState() != UIApplicationState::Background;
}

void WifiSharePrompt::ask(const LDFreeWiFiNetParse::Share& hotspot)
{
    m_pending = hotspot;
    m_question = UIAlertView::make(std::string(ShareOffer::kTitle), ShareOffer::question(hotspot.ssid),
                                   m_screen.delegate, ShareOffer::kNo, {ShareOffer::kYes});
    m_question->setTag(kAlertTag);
    m_question->show();
    if (m_screen.keepAlert)
        m_screen.keepAlert(m_question);
}

void WifiSharePrompt::answer(long buttonIndex)
{
    // Taking m_pending out means a second answer to the same question sends nothing.
    auto hotspot = std::exchange(m_pending, std::nullopt);
    m_question.reset();
    if (buttonIndex == 1 && hotspot)
        send(std::move(*hotspot));
}

void WifiSharePrompt::send(LDFreeWiFiNetParse::Share hotspot)
{
    std::weak_ptr<WifiSharePrompt> weak = weak_from_this();
    auto told = [weak](bool shared) {
        if (auto self = weak.lock())
            self->m_screen.message(shared ? ShareOffer::kShared : ShareOffer::kFailed);
    };
    // mutable lets the captured copy take the position. When no position arrives within the
    // timeout, failure is reported.
    CurrentPosition::fetch(kPositionTimeout, [hotspot, told](std::optional<CurrentPosition::Position> at) mutable {
        if (!at) {
            told(false);
            return;
        }
        hotspot.lat = at->first;
        hotspot.lng = at->second;
        // A share already under way carries the same answer: this one adds nothing.
        WifiShareManager::sharedInstance()->share(hotspot, told);
    });
}
