/*
 * Builds and removes the screens' indicator on top of MBProgressHUD. showHUDAddedTo adds a new
 * indicator to the view, shows it, and sets its font and type; types 0 and 1 also get an icon in
 * custom-view mode. hideHUDForView hides the last one found and removes it once hidden.
 * layoutSubviews lifts the message for every type but 2.
 */
#include "ui/CustomizedHUD.h"

#include "platform/uikit/UIImageView.h"
#include "ui/UIImageBundleExtension.h"

using namespace platform;

std::shared_ptr<CustomizedHUD> CustomizedHUD::showHUDAddedTo(const std::shared_ptr<UIView>& view, int type,
                                                             bool animated)
{
    auto hud = std::make_shared<CustomizedHUD>(view);
    // A null view still gets a shown indicator, just not attached to anything.
    if (view)
        view->addSubview(hud);
    hud->show(animated);
    hud->setLabelFont(Font::systemFontOfSize(kFontSize));
    hud->setType(type);
    if (type == 0 || type == 1) {
        auto icon = std::make_shared<UIImageView>(CGRectMake(0, 0, kIconSize, kIconSize));
        icon->setImage(BundleExtension::bundleImageNamed(type == 0 ? "InfoIcon.png" : "warningIcon.png"));
        icon->setBackgroundColor(Color::clearColor());
        icon->setOpaque(false);
        hud->setCustomView(icon);
        hud->setMode(MBProgressHUDModeCustomView);
    }
    return hud;
}

bool CustomizedHUD::hideHUDForView(const std::shared_ptr<UIView>& view, bool animated)
{
    if (!view)
        return false;
    std::shared_ptr<CustomizedHUD> last;
    for (const auto& sub : view->subviews())
        if (auto hud = std::dynamic_pointer_cast<CustomizedHUD>(sub))
            last = hud;
    if (!last)
        return false;
    last->setRemoveFromSuperViewOnHide(true);
    last->hide(animated);
    return true;
}

void CustomizedHUD::layoutSubviews()
{
    MBProgressHUD::layoutSubviews();
    // After the base layout, any type other than 2 with text moves the label up by kMessageLift.
    // For example, a label at y = 100 ends at y = 80.
    if (m_type != 2 && !labelText().empty()) {
        auto f = label()->frame();
        label()->setFrame(f.offsetBy(0, -kMessageLift));
    }
}
