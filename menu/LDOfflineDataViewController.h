#pragma once
// The offline-data screen, opened from the side menu: how many hotspots (with their
// passwords) the device keeps for use without a connection and how much room they
// take, and a button that empties the store after a confirmation alert. The figures
// are read off the main thread and shown when they arrive.
#include "platform/uikit/UIAlertView.h"
#include "platform/uikit/UIButton.h"
#include "platform/uikit/UILabel.h"
#include "ui/LDTViewController.h"

#include <cstdint>
#include <memory>

class LDOfflineDataViewController : public LDTViewController, public platform::UIAlertViewDelegate {
public:
    static constexpr const char* kClearTitle = "清除离线数据";
    static std::shared_ptr<LDOfflineDataViewController> init()
    {
        return std::make_shared<LDOfflineDataViewController>();
    }
    LDOfflineDataViewController() = default;
    ~LDOfflineDataViewController() override;

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    // Reads the figures in the background and shows them.
    void refreshStatistics();
    void clearButtonClick();
    void alertView(platform::UIAlertView& alertView, long buttonIndex) override;
    void onApplicationDidEnterBackground();

    std::shared_ptr<platform::UILabel> countLabel() const { return m_countLabel; }
    std::shared_ptr<platform::UILabel> sizeLabel() const { return m_sizeLabel; }
    std::shared_ptr<platform::UIButton> clearButton() const { return m_clearButton; }
    std::shared_ptr<platform::UIAlertView> confirmAlert() const { return m_confirmAlert; }

private:
    std::shared_ptr<LDOfflineDataViewController> self()
    {
        return std::static_pointer_cast<LDOfflineDataViewController>(shared_from_this());
    }
    void showStatistics(std::int64_t hotspots, std::uintmax_t bytes);

    std::shared_ptr<platform::UILabel> m_countLabel;
    std::shared_ptr<platform::UILabel> m_sizeLabel;
    std::shared_ptr<platform::UILabel> m_noteLabel;
    std::shared_ptr<platform::UIButton> m_clearButton;
    std::shared_ptr<platform::UIAlertView> m_confirmAlert;
};
