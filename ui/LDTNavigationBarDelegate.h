#pragma once
// Told when the navigation bar's back button is pressed.
#include "platform/uikit/UIButton.h"

class LDTNavigationBar;

class LDTNavigationBarDelegate {
public:
    virtual ~LDTNavigationBarDelegate() = default;
    // LDTNavigationBar:backButtonClicked: (inside a class deriving from this one the bar's
    // class is spelled ::LDTNavigationBar).
    virtual void LDTNavigationBar(::LDTNavigationBar& bar, platform::UIButton& backButtonClicked) = 0;
};
