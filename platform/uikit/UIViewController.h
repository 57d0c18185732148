#pragma once
// A screen: it owns its view, loads it on first use (loadView, then viewDidLoad) and is
// told when it appears and disappears. Containers (navigation stack, tab bar) pass the
// appearance on to the child they show.
#include "platform/uikit/UIView.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace platform {

class UINavigationController;
class UITabBarController;

class UIViewController : public std::enable_shared_from_this<UIViewController> {
public:
    UIViewController() = default;
    virtual ~UIViewController() = default;
    UIViewController(const UIViewController&) = delete;
    UIViewController& operator=(const UIViewController&) = delete;

    std::shared_ptr<UIView> view();
    void setView(std::shared_ptr<UIView> view) { m_view = std::move(view); }
    bool isViewLoaded() const { return m_view != nullptr; }
    // Makes the view: by default a plain view of the screen's size.
    virtual void loadView();
    virtual void viewDidLoad() { }
    virtual void viewWillAppear(bool animated) { }
    virtual void viewDidAppear(bool animated) { }
    virtual void viewWillDisappear(bool animated) { }
    virtual void viewDidDisappear(bool animated) { }

    std::optional<std::string> title() const { return m_title; }
    virtual void setTitle(std::optional<std::string> title) { m_title = std::move(title); }

    std::shared_ptr<UINavigationController> navigationController() const;
    std::shared_ptr<UITabBarController> tabBarController() const;
    std::shared_ptr<UIViewController> parentViewController() const { return m_parent.lock(); }
    void setParentViewController(std::weak_ptr<UIViewController> parent) { m_parent = std::move(parent); }

    bool automaticallyAdjustsScrollViewInsets() const { return m_adjustsInsets; }
    void setAutomaticallyAdjustsScrollViewInsets(bool a) { m_adjustsInsets = a; }

    // Shows `controller` over this one, covering the window.
    void presentViewController(std::shared_ptr<UIViewController> controller, bool animated,
                               std::function<void()> completion = nullptr);
    // Dismisses what this controller presents, or this controller if it is presented.
    void dismissViewControllerAnimated(bool animated, std::function<void()> completion = nullptr);
    std::shared_ptr<UIViewController> presentedViewController() const { return m_presented; }
    std::shared_ptr<UIViewController> presentingViewController() const { return m_presenting.lock(); }

    // Appearance, driven by windows and containers.
    void appear(bool animated);
    void disappear(bool animated);
    void beginAppearance(bool appearing, bool animated);
    void endAppearance(bool appearing, bool animated);
    bool isVisible() const { return m_visible; }

protected:
    // Containers forward appearance to the child on screen.
    virtual std::shared_ptr<UIViewController> childForAppearance() const { return nullptr; }

private:
    std::shared_ptr<UIView> m_view;
    std::optional<std::string> m_title;
    std::weak_ptr<UIViewController> m_parent;
    std::shared_ptr<UIViewController> m_presented;
    std::weak_ptr<UIViewController> m_presenting;
    bool m_adjustsInsets = true;
    bool m_visible = false;
};

} // namespace platform
