#pragma once
// A base screen with a full-size table below its navigation bar. Subclasses override
// the table answers (by default: no rows, no cells, rows 50 points high).
#include "platform/uikit/UITableView.h"
#include "ui/LDTViewController.h"

#include <cstdint>
#include <memory>

class LDTTableViewController : public LDTViewController,
                               public platform::UITableViewDataSource,
                               public platform::UITableViewDelegate {
public:
    static constexpr double kRowHeight = 50;
    static constexpr double kTabBarHeight = 49;

    explicit LDTTableViewController(std::int32_t style = 0)
        : m_style(style)
    {
    }

    std::int32_t style() const { return m_style; }
    // Created on first use (createTableViewIfNeed).
    std::shared_ptr<platform::UITableView> tableView();
    void createTableViewIfNeed();

    void viewDidLoad() override;

    long numberOfRowsInSection(platform::UITableView&, long) override { return 0; }
    std::shared_ptr<platform::UITableViewCell> cellForRowAtIndexPath(platform::UITableView&,
                                                                     const platform::NSIndexPath&) override
    {
        return nullptr;
    }
    double heightForRowAtIndexPath(platform::UITableView&, const platform::NSIndexPath&) override { return kRowHeight; }

private:
    std::shared_ptr<platform::UITableView> m_tableView;
    std::int32_t m_style;
};
