#include "radio/LDFWModuleUtility.h"

#include "platform/foundation/AtomicFile.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/Environment.h"
#include "platform/foundation/MainLoop.h"
#include "platform/foundation/PerEnvironment.h"

#include <cmath>
#include <cstdio>
#include <ctime>
#include <mutex>

namespace {

// One per environment, and like it never destroyed: a radio thread may still show an
// alert while exit runs.
struct HookSlot {
    std::mutex mutex;
    LDFWModuleUtility::AlertHook hook;
};
HookSlot& hookSlot() { return *platform::PerEnvironment<HookSlot>::get(); }

// The platform's default text form of a date: "2014-05-06 12:34:56 +0000".
std::string defaultDateText(double secondsSince1970)
{
    std::time_t t = static_cast<std::time_t>(std::floor(secondsSince1970));
    std::tm utc{};
    ::gmtime_r(&t, &utc);
    char text[64];
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S +0000", &utc);
    return text;
}

bool safeName(const std::string& s) { return !s.empty() && s.find('/') == std::string::npos && s != "." && s != ".."; }

} // namespace

void LDFWModuleUtility::setAlertHook(AlertHook hook)
{
    auto& slot = hookSlot();
    std::lock_guard lock(slot.mutex);
    slot.hook = std::move(hook);
}

void LDFWModuleUtility::showAlert(const std::string& text)
{
    AlertHook hook;
    {
        auto& slot = hookSlot();
        std::lock_guard lock(slot.mutex);
        hook = slot.hook;
    }
    if (!hook)
        return;
    auto show = [hook, text] { hook(text, std::nullopt, {"好"}); };
    if (platform::MainLoop::isMainThread())
        show();
    else
        platform::MainLoop::main().post(show);
}

std::optional<Bytes> LDFWModuleUtility::loadImageWithBundleClass(const std::string&, const std::string& pathForResource,
                                                                 const std::string& ofType)
{
    std::string file = ofType.empty() ? pathForResource : pathForResource + "." + ofType;
    if (!safeName(file))
        return std::nullopt;
    auto& dir = platform::env().resourceDir;
    for (const auto& candidate : {dir / file, dir / "images" / file}) {
        if (auto text = platform::readWholeFile(candidate))
            return Bytes(text->begin(), text->end());
    }
    return std::nullopt;
}

std::filesystem::path LDFWModuleUtility::logFileForNow()
{
    return platform::env().dataDir / "LDWifi" / (defaultDateText(platform::env().clock->wallNow()) + ".log");
}

bool LDFWModuleUtility::redirectNSLogToDocumentFolder()
{
    auto path = logFileForNow();
    if (!platform::ensurePrivateDirectory(path.parent_path()))
        return false;
    return std::freopen(path.c_str(), "a+", stderr) != nullptr;
}
