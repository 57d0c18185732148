#pragma once
// The desktop's clipboard as the general pasteboard, so a copied password can be pasted
// into the system's network settings. Needs SDL's video subsystem.
#include "platform/foundation/Services.h"

namespace shell {

class SdlPasteboard final : public platform::Pasteboard {
public:
    void setString(const std::string& text) override;
    std::optional<std::string> string() const override;
};

} // namespace shell
