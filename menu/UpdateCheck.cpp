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
    BECheckVersionRequest::Blocks blocks{[requesting] { *requesting = true; },
                                         [requesting, deliver](const Bytes& body) {
                                             *requesting = false;
                                             deliver(body);
                                         },
                                         [requesting, deliver](const std::optional<std::string>&) {
                                             *requesting = false;
                                             deliver(std::nullopt);
                                         }};
    auto request = BECheckVersionRequest::instance();
    request->configWithStartBlock(blocks.start, blocks.finish, blocks.error);
    auto hud = CustomizedHUD::showHUDAddedTo(view, 2, true);
    hud->setLabelText("检测更新中...");
    // This check's own callbacks: another screen starting meanwhile replaces the stored
    // ones, and this screen must still hear its outcome.
    detachNewThread([request, blocks = std::move(blocks)] { request->checkUpdate(blocks); });
    return true;
}

std::string UpdateCheck::installedVersion()
{
    return NSBundle::mainBundle().objectForInfoDictionaryKey("CFBundleShortVersionString").value_or("");
}
