#pragma once
// What the nearby list's place shows when there is no list to show: a two-line hint to
// allow location use and check the network, centred in the space below the bar.
#include "platform/uikit/UILabel.h"
#include "platform/uikit/UIView.h"

#include <memory>

class NearbyEmptyView : public platform::UIView {
public:
    // `systemMajorVersion` chooses where the hint sends the user for the location switch.
    NearbyEmptyView(platform::CGRect frame, int systemMajorVersion);

    std::shared_ptr<platform::UILabel> label() const { return m_label; }
    std::string className() const override { return "NearbyEmptyView"; }

private:
    std::shared_ptr<platform::UILabel> m_label;
};
