#include "menu/UpdateCheck.h"

#include "menu/BECheckVersionRequest.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/MainLoop.h"
#include "platform/foundation/NSBundle.h"
#include "ui/CustomizedHUD.h"

using namespace platform;

bool UpdateCheck::start(const std::shared_ptr<UIView>& view, Deliver deliver)
{
    assertMainThread("UpdateCheck::start");
    // Claimed here, not only when the thread starts, so two quick taps start one check.
    if (m_requesting->exchange(true))
        return false;
    auto requesting = m_requesting;
    BECheckVersionRequest::instance()->configWithStartBlock([requesting] { *requesting = true; },
                                                            [requesting, deliver](const Bytes& body) {
                                                                *requesting = false;
                                                                deliver(body);
                                                            },
                                                            [requesting, deliver](const std::optional<std::string>&) {
                                                                *requesting = false;
                                                                deliver(std::nullopt);
                                                            });
    auto hud = CustomizedHUD::showHUDAddedTo(view, 2, true);
    hud->setLabelText("检测更新中...");
    detachNewThread([] { BECheckVersionRequest::instance()->checkUpdate(); });
    return true;
}

std::string UpdateCheck::installedVersion()
{
    return NSBundle::mainBundle().objectForInfoDictionaryKey("CFBundleShortVersionString").value_or("");
}
