/*
 * Carries out keyboard commands on the screen the user currently sees. visibleScreen follows
 * presented controllers and navigation tops down from the window's root. perform then passes the
 * command to back, refresh or scroll. Refresh and scrolling are refused while a main screen's side
 * menu is open. Back first cancels the topmost alert, then closes the menu, then presses the
 * navigation back button. Every path returns false when it did nothing, and Quit always returns
 * false here.
 */
#include "shell/ScreenKeys.h"

#include "app/AppViewController.h"
#include "connect/LDFWModuleMainController.h"
#include "map/LDWFMapViewController.h"
#include "platform/mapkit/MAMapView.h"
#include "platform/uikit/UIAlertView.h"
#include "platform/uikit/UIApplication.h"
#include "platform/uikit/UINavigationController.h"
#include "platform/uikit/UIScrollView.h"
#include "ui/LDTViewController.h"

#include <algorithm>

namespace shell {

using namespace platform;

namespace {

bool shown(const UIView& view)
{
    // A view counts as shown only if it and every ancestor are visible and at least 1% opaque.
    for (const UIView* v = &view; v; v = v->superviewPointer())
        if (v->isHidden() || v->alpha() < 0.01)
            return false;
    return true;
}

// The first shown view of type T under `view`, depth first.
template <class T> std::shared_ptr<T> findShown(const std::shared_ptr<UIView>& view)
{
    // Hidden or transparent views are pruned with their whole subtree. Ancestors above `view` are
    // not checked.
    if (!view || view->isHidden() || view->alpha() < 0.01)
        return nullptr;
    if (auto found = std::dynamic_pointer_cast<T>(view))
        return found;
    for (const auto& sub : view->subviews())
        if (auto found = findShown<T>(sub))
            return found;
    return nullptr;
}

// The side menu of a main screen, when it is open.
template <class Screen> bool closeMenu(UIViewController& controller)
{
    auto screen = dynamic_cast<Screen*>(&controller);
    // A menu counts as open when its frame starts at x ≥ 0, so a negative x means it is off
    // screen. The same test is used in menuOpen.
    if (!screen || !screen->sideMenu() || screen->sideMenu()->frame().x() < 0)
        return false;
    screen->singleTap();
    return true;
}

// The list of the two main screens (each also has a header above it).
std::shared_ptr<UIScrollView> mainList(UIViewController& screen)
{
    if (auto nearby = dynamic_cast<AppViewController*>(&screen))
        return nearby->tableView();
    if (auto scan = dynamic_cast<LDFWModuleMainController*>(&screen))
        return scan->tableView();
    return nullptr;
}

bool menuOpen(UIViewController& controller)
{
    if (auto list = dynamic_cast<AppViewController*>(&controller))
        return list->sideMenu() && list->sideMenu()->frame().x() >= 0;
    if (auto scan = dynamic_cast<LDFWModuleMainController*>(&controller))
        return scan->sideMenu() && scan->sideMenu()->frame().x() >= 0;
    return false;
}

} // namespace

std::shared_ptr<UIViewController> ScreenKeys::visibleScreen() const
{
    // The window is held weakly. Once it is gone, no screen is visible and perform does nothing.
    auto window = m_window.lock();
    auto screen = window ? window->rootViewController() : nullptr;
    while (screen) {
        if (auto presented = screen->presentedViewController())
            screen = presented;
        else if (auto nav = std::dynamic_pointer_cast<UINavigationController>(screen); nav && nav->topViewController())
            screen = nav->topViewController();
        else
            break;
    }
    return screen;
}

bool ScreenKeys::perform(KeyCommand command)
{
    auto screen = visibleScreen();
    // A screen whose view is not loaded gets no commands.
    if (!screen || !screen->isViewLoaded())
        return false;
    switch (command) {
    case KeyCommand::Back:
        return back(*screen);
    case KeyCommand::Refresh:
        // Back is not refused while the menu is open, since back itself closes the menu.
        return !menuOpen(*screen) && refresh(*screen);
    case KeyCommand::Quit:
        return false;
    default:
        return !menuOpen(*screen) && scroll(*screen, command);
    }
}

bool ScreenKeys::back(UIViewController& screen)
{
    // An alert over the screen is cancelled first, as Esc cancels a desktop dialog.
    const auto alerts = UIApplication::sharedApplication().visibleAlerts();
    if (!alerts.empty()) {
        auto alert = alerts.back();
        // If the last visible alert has no cancel button, Esc does nothing rather than closing the
        // screen underneath.
        if (alert->cancelButtonIndex() < 0)
            return false;
        alert->tapButtonAtIndex(alert->cancelButtonIndex());
        return true;
    }
    if (closeMenu<AppViewController>(screen) || closeMenu<LDFWModuleMainController>(screen))
        return true;
    auto base = dynamic_cast<LDTViewController*>(&screen);
    auto bar = base ? base->tNavigationBar() : nullptr;
    auto button = bar ? bar->backButton() : nullptr;
    // The button must be attached, shown up its whole ancestor chain, and enabled. Otherwise Esc
    // does nothing.
    if (!button || !button->superview() || !shown(*button) || !button->isEnabled())
        return false;
    bar->backButtonClicked(*button);
    return true;
}

bool ScreenKeys::refresh(UIViewController& screen)
{
    auto list = mainList(screen);
    if (list && shown(*list)) {
        pull(*list);
        return true;
    }
    if (auto map = dynamic_cast<LDWFMapViewController*>(&screen)) {
        auto bar = map->tNavigationBar();
        auto button = bar ? bar->rightButton() : nullptr;
        if (!button || !button->isEnabled())
            return false;
        // On the map screen, refresh presses the navigation bar's right button as a tap would.
        button->sendActionsForControlEvents(UIControlEventTouchUpInside);
        return true;
    }
    return false;
}

void ScreenKeys::pull(UIScrollView& list)
{
    // From wherever the list rests, down past the threshold, and let go.
    const CGPoint at = list.convertPointToView({list.bounds().midX(), list.bounds().midY()}, nullptr);
    list.beginDraggingAt(at);
    // The drag adds the current offset, so a scrolled list first returns to its top and then
    // passes it by kPullDistance. At offset 300, the drag is 300 + kPullDistance.
    list.dragToTranslation({0, list.contentOffset().y + kPullDistance});
    list.endDragging();
}

bool ScreenKeys::scroll(UIViewController& screen, KeyCommand command)
{
    auto root = screen.view();
    // A shown map takes every key before any list. Paging moves it by half its height, so a
    // 400-point map moves 200.
    if (auto map = findShown<mapkit::MAMapView>(root)) {
        switch (command) {
        case KeyCommand::ZoomIn:
            map->zoomIn();
            return true;
        case KeyCommand::ZoomOut:
            map->zoomOut();
            return true;
        case KeyCommand::Up:
            map->panBy(0, -kLineStep, true);
            return true;
        case KeyCommand::Down:
            map->panBy(0, kLineStep, true);
            return true;
        case KeyCommand::Left:
            map->panBy(-kLineStep, 0, true);
            return true;
        case KeyCommand::Right:
            map->panBy(kLineStep, 0, true);
            return true;
        case KeyCommand::PageUp:
            map->panBy(0, -map->bounds().height() / 2, true);
            return true;
        case KeyCommand::PageDown:
            map->panBy(0, map->bounds().height() / 2, true);
            return true;
        default:
            return false;
        }
    }
    auto list = mainList(screen);
    if (!list || !shown(*list))
        list = findShown<UIScrollView>(root);
    if (!list || !list->isScrollEnabled() || !list->canScrollVertically())
        return false;
    // Paging keeps one line of overlap. With a 480-point list and a step of 40, a page is 440, and
    // it is never smaller than one step.
    const double page = std::max(kLineStep, list->bounds().height() - kLineStep);
    double step = 0;
    switch (command) {
    case KeyCommand::Up:
        step = -kLineStep;
        break;
    case KeyCommand::Down:
        step = kLineStep;
        break;
    case KeyCommand::PageUp:
        step = -page;
        break;
    case KeyCommand::PageDown:
        step = page;
        break;
    default:
        return false;
    }
    CGPoint offset = list->contentOffset();
    // Clamping stops the offset at the ends of the content. A key pressed at an end changes
    // nothing and returns false.
    offset.y = std::clamp(offset.y + step, list->minimumContentOffset().y, list->maximumContentOffset().y);
    if (offset == list->contentOffset())
        return false;
    list->setContentOffset(offset, true);
    return true;
}

} // namespace shell
