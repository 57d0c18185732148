#pragma once
// A stack of screens; the top one fills the container's view. Pushing and popping tell
// the screens they appear and disappear; animated moves slide for 0.35 s and report
// "did appear" when the slide has ended.
#include "platform/uikit/UIGestureRecognizer.h"
#include "platform/uikit/UIViewController.h"

#include <memory>
#include <vector>

namespace platform {

// The platform's own bar (screens of this application hide it and draw their own).
class UINavigationBar : public UIView {
public:
    using UIView::UIView;
    std::string className() const override { return "UINavigationBar"; }
};

class UINavigationController : public UIViewController {
public:
    UINavigationController() = default;
    static std::shared_ptr<UINavigationController> initWithRootViewController(std::shared_ptr<UIViewController> root);

    void loadView() override;
    void pushViewController(std::shared_ptr<UIViewController> controller, bool animated);
    std::shared_ptr<UIViewController> popViewControllerAnimated(bool animated);
    void popToRootViewControllerAnimated(bool animated);
    const std::vector<std::shared_ptr<UIViewController>>& viewControllers() const { return m_stack; }
    std::shared_ptr<UIViewController> topViewController() const { return m_stack.empty() ? nullptr : m_stack.back(); }

    std::shared_ptr<UINavigationBar> navigationBar();
    bool isNavigationBarHidden() const { return m_barHidden; }
    void setNavigationBarHidden(bool hidden, bool animated = false);
    // The swipe-back gesture; screens may switch it off.
    std::shared_ptr<UIGestureRecognizer> interactivePopGestureRecognizer() const { return m_popGesture; }

protected:
    std::shared_ptr<UIViewController> childForAppearance() const override { return topViewController(); }

private:
    void transition(std::shared_ptr<UIViewController> from, std::shared_ptr<UIViewController> to, bool animated,
                    bool forward);
    void layoutBar();
    std::vector<std::shared_ptr<UIViewController>> m_stack;
    std::shared_ptr<UINavigationBar> m_bar;
    bool m_barHidden = false;
    std::shared_ptr<UIGestureRecognizer> m_popGesture = std::make_shared<UIGestureRecognizer>();
};

} // namespace platform
