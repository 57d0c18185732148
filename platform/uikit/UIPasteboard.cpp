/*
 * One shared pasteboard object that forwards to the environment's pasteboard service; with no
 * service, writes are dropped and reads give nothing.
 */
#include "platform/uikit/UIPasteboard.h"

#include "platform/foundation/Environment.h"
#include "platform/foundation/Services.h"

namespace platform {

UIPasteboard& UIPasteboard::generalPasteboard()
{
    static UIPasteboard board;
    return board;
}

void UIPasteboard::setString(const std::string& text)
{
    if (env().pasteboard)
        env().pasteboard->setString(text);
}

std::optional<std::string> UIPasteboard::string() const
{
    return env().pasteboard ? env().pasteboard->string() : std::nullopt;
}

} // namespace platform
