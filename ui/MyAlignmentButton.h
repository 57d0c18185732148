#pragma once
// A button whose title rectangle is always its own bounds inset by the title edge
// insets, so the title can be aligned freely inside it.
#include "platform/uikit/UIButton.h"

class MyAlignmentButton : public platform::UIButton {
public:
    explicit MyAlignmentButton(platform::UIButtonType type = platform::UIButtonType::Custom,
                               platform::CGRect frame = {})
        : UIButton(type, frame)
    {
    }
    platform::CGRect titleRectForContentRect(const platform::CGRect& contentRect) const override;
    std::string className() const override { return "MyAlignmentButton"; }
};
