#pragma once
// What lingdu-wifi shows until the application's own screens take over: a list screen
// built from the toolkit and the base screen, with sample hotspots, pull-to-refresh,
// the indicator and the password alert, so the window and headless hosts have
// something real to show.
#include "platform/uikit/UIAlertView.h"
#include "platform/uikit/UIApplication.h"
#include "platform/uikit/UITableView.h"
#include "platform/uikit/UIWindow.h"
#include "ui/EGORefreshTableHeaderDelegate.h"
#include "ui/EGORefreshTableHeaderView.h"
#include "ui/LDTViewController.h"

#include <memory>
#include <string>
#include <vector>

namespace shell {

class DemoScreen : public LDTViewController,
                   public platform::UITableViewDataSource,
                   public platform::UITableViewDelegate,
                   public platform::UIAlertViewDelegate,
                   public EGORefreshTableHeaderDelegate {
public:
    struct Row {
        std::string name;
        long metres;
    };

    void viewDidLoad() override;
    long numberOfRowsInSection(platform::UITableView&, long) override { return long(m_rows.size()); }
    std::shared_ptr<platform::UITableViewCell> cellForRowAtIndexPath(platform::UITableView& tv,
                                                                     const platform::NSIndexPath& ip) override;
    double heightForRowAtIndexPath(platform::UITableView&, const platform::NSIndexPath&) override { return 64; }
    void didSelectRowAtIndexPath(platform::UITableView& tv, const platform::NSIndexPath& ip) override;
    void scrollViewDidScroll(platform::UIScrollView& sv) override;
    void scrollViewDidEndDragging(platform::UIScrollView& sv, bool decelerate) override;
    void egoRefreshTableHeaderDidTriggerRefresh(EGORefreshTableHeaderView& view) override;

    std::shared_ptr<platform::UITableView> tableView() const { return m_table; }

private:
    void finishRefresh();
    std::vector<Row> m_rows;
    std::shared_ptr<platform::UITableView> m_table;
    std::shared_ptr<EGORefreshTableHeaderView> m_refresh;
};

class DemoAppDelegate : public platform::UIApplicationDelegate {
public:
    bool applicationDidFinishLaunchingWithOptions(platform::UIApplication& app) override;
    std::shared_ptr<platform::UIWindow> window() const override { return m_window; }

private:
    std::shared_ptr<platform::UIWindow> m_window;
};

} // namespace shell
