/*
 * Builds a transparent view that starts hidden and stretches with its parent. It holds one label
 * with a two-line hint, vertically centred in the given frame and 10 points in from the screen
 * sides. The system major version chooses which settings path the hint names.
 */
#include "app/NearbyEmptyView.h"

#include "platform/uikit/UIScreen.h"
#include "ui/LDColor.h"

using namespace platform;

NearbyEmptyView::NearbyEmptyView(CGRect frame, int systemMajorVersion)
    : UIView(frame)
{
    setBackgroundColor(Color::clearColor());
    setHidden(true);
    setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);

    // Version 5 names the privacy path to location services; any other version names the direct
    // path.
    const std::string hint = systemMajorVersion == 5 ? "请到系统设置->隐私->定位服务中开启凌渡WiFi开关，"
                                                     : "请到系统设置->定位服务中开启凌渡WiFi开关，";
    const double width = UIScreen::mainScreen().bounds().size.width;
    m_label = std::make_shared<UILabel>(CGRect{{10, (frame.size.height - 40) / 2}, {width - 20, 40}});
    m_label->setText(hint + "并检查网络是否可用。");
    m_label->setTextAlignment(NSTextAlignment::Center);
    m_label->setNumberOfLines(2);
    m_label->setFont(Font::systemFontOfSize(15));
    m_label->setTextColor(LDColor::LDColorWithRed(136, 136, 136, 1));
    m_label->setBackgroundColor(Color::clearColor());
    m_label->setAutoresizingMask(UIViewAutoresizingFlexibleTopMargin | UIViewAutoresizingFlexibleBottomMargin);
    addSubview(m_label);
}
