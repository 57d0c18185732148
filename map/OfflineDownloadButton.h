#pragma once
// The map's "下载离线WiFi" button: an image button like the locate button, named by its
// text in the screen's description so that scripts and tests find it.
#include "platform/uikit/UIButton.h"

class OfflineDownloadButton : public platform::UIButton {
public:
    static constexpr const char* kName = "下载离线WiFi";
    using platform::UIButton::UIButton;
    std::optional<std::string> descriptionText() const override { return std::string(kName); }
};
