/*
 * Builds a screen-sized root view with a 49-point bar along its bottom, keeps the child list and
 * the selected index, and places the selected child's view at full size beneath the bar. Changing
 * the children or the selection touches views only once the root view is loaded; loadView shows
 * the current selection itself.
 */
#include "platform/uikit/UITabBarController.h"

#include "platform/uikit/UIScreen.h"

namespace platform {

void UITabBarController::loadView()
{
    auto v = std::make_shared<UIView>(UIScreen::mainScreen().bounds());
    v->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
    // The bar sits on the bottom 49 points; the flexible top margin keeps it pinned to the bottom
    // when the view resizes.
    auto bar = std::make_shared<UIView>(CGRectMake(0, v->bounds().height() - 49, v->bounds().width(), 49));
    bar->setBackgroundColor(Color::colorWithWhite(0.97));
    bar->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleTopMargin);
    v->addSubview(bar);
    setView(v);
    // Shows the selected child now, because selection changes made before loading only updated the
    // index.
    showSelected();
}

void UITabBarController::setViewControllers(std::vector<std::shared_ptr<UIViewController>> controllers)
{
    // Old children are detached before the list is replaced.
    for (auto& c : m_children)
        c->setParentViewController({});
    m_children = std::move(controllers);
    for (auto& c : m_children)
        c->setParentViewController(weak_from_this());
    // Selection returns to the first child, even if the list is empty.
    m_selected = 0;
    if (isViewLoaded())
        showSelected();
}

void UITabBarController::setSelectedIndex(std::size_t index)
{
    // An out-of-range index is ignored and leaves the selection as it was.
    if (index >= m_children.size())
        return;
    // The old view is removed before the index changes, so only one child's view sits in the root
    // view.
    if (auto old = selectedViewController(); old && old->isViewLoaded())
        old->view()->removeFromSuperview();
    m_selected = index;
    if (isViewLoaded())
        showSelected();
}

std::shared_ptr<UIViewController> UITabBarController::selectedViewController() const
{
    return m_selected < m_children.size() ? m_children[m_selected] : nullptr;
}

void UITabBarController::showSelected()
{
    auto c = selectedViewController();
    if (!c)
        return;
    auto cv = c->view();
    CGRect b = view()->bounds();
    // Full height: the bar lies over the bottom 49 points, as from system 7 on.
    cv->setFrame(b);
    cv->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
    // Index 0 puts the child view below the bar, which was added earlier.
    view()->insertSubview(cv, 0);
}

} // namespace platform
