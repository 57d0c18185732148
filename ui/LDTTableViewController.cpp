/*
 * Creates the table on first request, with the controller as both its delegate and data source.
 * viewDidLoad then frames it between the custom navigation bar and, from system 7.0 inside a tab
 * bar controller, a 49-point tab bar.
 */
#include "ui/LDTTableViewController.h"

#include "platform/foundation/Environment.h"
#include "platform/foundation/SystemVersion.h"
#include "platform/uikit/UITabBarController.h"

using namespace platform;

std::shared_ptr<UITableView> LDTTableViewController::tableView()
{
    createTableViewIfNeed();
    return m_tableView;
}

void LDTTableViewController::createTableViewIfNeed()
{
    if (m_tableView)
        return;
    // The int32 style is cast straight to UITableViewStyle.
    m_tableView = std::make_shared<UITableView>(CGRectZero, static_cast<UITableViewStyle>(m_style));
    m_tableView->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
    // shared_from_this needs the controller to be owned by a shared_ptr; otherwise it throws
    // std::bad_weak_ptr.
    auto self = shared_from_this();
    m_tableView->setDelegate(std::dynamic_pointer_cast<UITableViewDelegate>(self));
    m_tableView->setDataSource(std::dynamic_pointer_cast<UITableViewDataSource>(self));
    m_tableView->setBackgroundColor(screenColor());
    auto background = std::make_shared<UIView>();
    background->setBackgroundColor(screenColor());
    m_tableView->setBackgroundView(background);
    m_tableView->setRowHeight(kRowHeight);
    m_tableView->setShowsVerticalScrollIndicator(false);
}

void LDTTableViewController::viewDidLoad()
{
    LDTViewController::viewDidLoad();
    createTableViewIfNeed();
    const bool from7 = versionAtLeast(env().profile.systemVersion, "7.0");
    if (from7)
        setAutomaticallyAdjustsScrollViewInsets(false);
    const double top = navigationBarMaxY();
    const double tabBar = from7 && tabBarController() ? kTabBarHeight : 0;
    const CGRect bounds = view()->bounds();
    // Example: a 320 x 568 view with top 64 and a tab bar gives a table 568 - 64 - 49 = 455 high.
    m_tableView->setFrame(CGRectMake(0, top, bounds.width(), bounds.height() - top - tabBar));
    view()->addSubview(m_tableView);
}
