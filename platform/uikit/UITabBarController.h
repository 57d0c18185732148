/*
 * Declares a controller that owns child controllers, shows one selected child under a tab bar and
 * returns that child for appearance handling; the selected index starts at 0, resets to 0 on new
 * children, and selectedViewController returns null when the list is empty.
 */
#pragma once
// Screens side by side behind a 49-point tab bar; the selected one is shown.
#include "platform/uikit/UIViewController.h"

#include <vector>

namespace platform {

class UITabBarController : public UIViewController {
public:
    void loadView() override;
    const std::vector<std::shared_ptr<UIViewController>>& viewControllers() const { return m_children; }
    void setViewControllers(std::vector<std::shared_ptr<UIViewController>> controllers);
    std::size_t selectedIndex() const { return m_selected; }
    void setSelectedIndex(std::size_t index);
    std::shared_ptr<UIViewController> selectedViewController() const;

protected:
    std::shared_ptr<UIViewController> childForAppearance() const override { return selectedViewController(); }

private:
    void showSelected();
    std::vector<std::shared_ptr<UIViewController>> m_children;
    std::size_t m_selected = 0;
};

} // namespace platform
