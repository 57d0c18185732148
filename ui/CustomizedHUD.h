#pragma once
// The screens' transient indicator: type 0 shows the information icon, type 1 the
// warning icon (every message of the screens), type 2 and any other value the spinner.
#include "ui/MBProgressHUD.h"

class CustomizedHUD : public MBProgressHUD {
public:
    static constexpr double kIconSize = 40;
    static constexpr double kMessageLift = 20;
    static constexpr double kFontSize = 13;

    explicit CustomizedHUD(const std::shared_ptr<platform::UIView>& view)
        : MBProgressHUD(view)
    {
    }

    static std::shared_ptr<CustomizedHUD> showHUDAddedTo(const std::shared_ptr<platform::UIView>& view, int type,
                                                         bool animated);
    // Hides and removes the last indicator among the view's direct subviews; false when there is none.
    static bool hideHUDForView(const std::shared_ptr<platform::UIView>& view, bool animated);

    int type() const { return m_type; }
    void setType(int type)
    {
        m_type = type;
        setNeedsLayout();
    }

    void layoutSubviews() override;
    std::string className() const override { return "CustomizedHUD"; }

private:
    int m_type = 2;
};
