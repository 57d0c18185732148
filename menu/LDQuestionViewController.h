/*
 * Keeps the open section in curSection_, which starts at 0. A section has one row exactly while it
 * is the open one. Headers have a fixed 56-point height and there are no footers.
 */
#pragma once
// Questions and answers: seven questions as section headers, the answer of one of them
// (the first at the start) as the only row. Tapping another question opens it instead.
#include "ui/LDTTableViewController.h"

#include <map>
#include <string>
#include <vector>

class LDQuestionViewController : public LDTTableViewController {
public:
    static constexpr double kHeaderHeight = 56;
    // Must equal the number of question pairs; sections beyond them show empty titles and answers.
    static constexpr long kSections = 7;

    static std::shared_ptr<LDQuestionViewController> initWithStyle(std::int32_t style);
    explicit LDQuestionViewController(std::int32_t style)
        : LDTTableViewController(style)
    {
    }

    void viewDidLoad() override;
    long numberOfSectionsInTableView(platform::UITableView&) override { return kSections; }
    // Only the open section has a row, so at most one answer is visible.
    long numberOfRowsInSection(platform::UITableView&, long section) override { return section == curSection_ ? 1 : 0; }
    double heightForHeaderInSection(platform::UITableView&, long) override { return kHeaderHeight; }
    double heightForFooterInSection(platform::UITableView&, long) override { return 0; }
    double heightForRowAtIndexPath(platform::UITableView& tableView, const platform::NSIndexPath& indexPath) override;
    std::shared_ptr<platform::UIView> viewForHeaderInSection(platform::UITableView& tableView, long section) override;
    std::shared_ptr<platform::UITableViewCell> cellForRowAtIndexPath(platform::UITableView& tableView,
                                                                     const platform::NSIndexPath& indexPath) override;
    void headButtonClick(platform::UIButton& sender);

    long curSection() const { return curSection_; }
    const std::vector<std::string>& questions() const { return indexKeyArray_; }
    std::string answerForSection(long section) const;

private:
    // Maps each question's text to its answer; lookups go through indexKeyArray_.
    std::map<std::string, std::string> dataDict_;
    // Questions in section order; a section number indexes this list.
    std::vector<std::string> indexKeyArray_;
    long curSection_ = 0;
};
