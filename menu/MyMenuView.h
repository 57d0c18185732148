#pragma once
// The side menu: the application's icon, name and version above a short list of
// entries. It is the data source and delegate of its own list and reports the chosen
// entry's tag to its delegate; it never closes itself. The entries are fixed when the
// menu is made: the jailbreak-edition entry only when that flag was stored before.
#include "menu/MenuViewDelegate.h"
#include "platform/uikit/UIImageView.h"
#include "platform/uikit/UILabel.h"
#include "platform/uikit/UITableView.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

class MyMenuView : public platform::UIView,
                   public platform::UITableViewDataSource,
                   public platform::UITableViewDelegate {
public:
    using Entry = std::map<std::string, std::string>; // "title", "iconName", "tag"
    static constexpr double kRowHeight = 60;
    static constexpr long kUpdateTag = 3;
    static constexpr long kOfflineDataTag = 4;
    static constexpr long kShareTag = 5;

    // initWithFrame: the frame's size is the menu's. The update-check entry (tag 3)
    // follows unless `offersUpdateCheck` is false, then sharing the current network
    // (tag 5); the offline-data entry (tag 4) is last.
    static std::shared_ptr<MyMenuView> initWithFrame(platform::CGRect frame, bool offersUpdateCheck = true);
    explicit MyMenuView(platform::CGRect frame);

    // 60/71 on screens at most 480 points high, else 1.
    static double scaleFactor(double screenHeight);

    std::shared_ptr<MenuViewDelegate> delegate() const { return m_delegate.lock(); }
    void setDelegate(std::weak_ptr<MenuViewDelegate> d) { m_delegate = std::move(d); }
    const std::vector<Entry>& dataArray() const { return m_dataArray; }
    void setDataArray(std::vector<Entry> entries);

    long numberOfRowsInSection(platform::UITableView&, long) override { return long(m_dataArray.size()); }
    double heightForRowAtIndexPath(platform::UITableView&, const platform::NSIndexPath&) override { return kRowHeight; }
    std::shared_ptr<platform::UITableViewCell> cellForRowAtIndexPath(platform::UITableView& tableView,
                                                                     const platform::NSIndexPath& indexPath) override;
    void didSelectRowAtIndexPath(platform::UITableView& tableView, const platform::NSIndexPath& indexPath) override;

    std::shared_ptr<platform::UIImageView> logoImageView() const { return m_logoImageView; }
    std::shared_ptr<platform::UILabel> productNameLabel() const { return m_productNameLabel; }
    std::shared_ptr<platform::UILabel> versionLabel() const { return m_versionLabel; }
    std::shared_ptr<platform::UITableView> menuTableView() const { return m_menuTableView; }
    std::string className() const override { return "MyMenuView"; }

private:
    void build(bool offersUpdateCheck);

    std::shared_ptr<platform::UIImageView> m_logoImageView;
    std::shared_ptr<platform::UILabel> m_productNameLabel;
    std::shared_ptr<platform::UILabel> m_versionLabel;
    std::vector<Entry> m_dataArray;
    std::shared_ptr<platform::UITableView> m_menuTableView;
    std::weak_ptr<MenuViewDelegate> m_delegate;
};
