#pragma once
// The base screen: installs the screen's own navigation bar when it sits in a navigation
// stack, hides the stack's bar, colours the screen and goes back on the back button.
#include "platform/uikit/UIViewController.h"
#include "ui/LDTNavigationBar.h"
#include "ui/LDTNavigationBarDelegate.h"

#include <memory>

class LDTViewController : public platform::UIViewController, public LDTNavigationBarDelegate {
public:
    LDTViewController() = default;

    static platform::Color screenColor();

    std::shared_ptr<::LDTNavigationBar> tNavigationBar() const { return m_tNavigationBar; }
    void createNavigationBarIfNeed();
    void hiddenNavigationBar();
    // The bar's bottom edge (44 or 64); 0 without a bar.
    float navigationBarMaxY() const;
    void popViewControllerWithAnimated(bool animated);
    void hiddenNavigationBarWithAnimated(bool animated);
    void showNavigationBarWithAnimated(bool animated);

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void setTitle(std::optional<std::string> title) override;
    void LDTNavigationBar(::LDTNavigationBar& bar, platform::UIButton& backButtonClicked) override;

private:
    std::shared_ptr<::LDTNavigationBar> m_tNavigationBar;
};
