#pragma once
// The device screen of the environment's profile.
#include "platform/uikit/UIKitTypes.h"

namespace platform {

class UIScreen {
public:
    static UIScreen& mainScreen();
    CGRect bounds() const;
    // The area below the 20-point status bar.
    CGRect applicationFrame() const;
    double scale() const;
};

} // namespace platform
