/*
 * A pull-to-refresh header above a scroll view's content, driven by the view's owner, which
 * forwards scroll, end-of-drag and finished-loading calls. Dragging past kThreshold flips the
 * arrow to Pulling. Letting go there tells the delegate, sets isLoading and holds the top inset at
 * kBandHeight while the round icon spins. Finished loading clears isLoading, scrolls back and
 * returns to Normal. isLoading keeps a second trigger from firing while one is under way.
 */
#include "ui/EGORefreshTableHeaderView.h"

#include "platform/uikit/UIImage.h"
#include "platform/uikit/UIScreen.h"
#include "ui/UIImageBundleExtension.h"

#include <algorithm>
#include <numbers>

using namespace platform;

namespace {
const char* const kSpinKey = "rotationAnimation";

// Returns nullptr when the bundle has no image of that name.
std::shared_ptr<Image> imageNamed(const char* name)
{
    auto image = BundleExtension::bundleImageNamed(name);
    return image ? image->graphicsImage() : nullptr;
}

std::shared_ptr<UIView> makeIcon(const CGRect& frame)
{
    auto icon = std::make_shared<UIView>(frame);
    icon->setBackgroundColor(Color::clearColor());
    icon->setOpaque(false);
    icon->setUserInteractionEnabled(false);
    icon->layer().setContentsGravity(UIViewContentMode::ScaleAspectFit);
    icon->layer().setContentsScale(UIScreen::mainScreen().scale());
    icon->layer().setContents(imageNamed("wifi_refresh_down"));
    return icon;
}

// Changes only the top inset and keeps the other edges.
void setTopInset(UIScrollView& scrollView, double top)
{
    UIEdgeInsets inset = scrollView.contentInset();
    inset.top = top;
    scrollView.setContentInset(inset);
}
} // namespace

EGORefreshTableHeaderView::EGORefreshTableHeaderView(CGRect frame)
    : UIView(frame)
{
    const double W = frame.width(), H = frame.height();
    // The icon's x is half of what is left after kIconSize, 60 and a 10-point gap. The label
    // starts 10 points right of the icon, and both sit in the bottom kBandHeight of the frame.
    const double iconX = (W - kIconSize - 60 - 10) / 2;
    const CGRect iconFrame = CGRectMake(iconX, H - kBandHeight + 18.5, kIconSize, kIconSize);
    _refreshLayer = makeIcon(iconFrame);
    // Two icons share one frame. The arrow shows while idle or pulling and the round one while
    // loading; startSpinner and stopSpinner swap them.
    _refreshLayerRound = makeIcon(iconFrame);
    _refreshLayerRound->setHidden(true);

    _statusLabel = std::make_shared<UILabel>(CGRectMake(iconX + kIconSize + 10, H - kBandHeight, 160, kBandHeight));
    _statusLabel->setFont(Font::systemFontOfSize(13));
    _statusLabel->setTextColor(Color::colorWithRed(0.5333, 0.5333, 0.5333, 0.5333));
    _statusLabel->setTextAlignment(NSTextAlignment::Left);
    _statusLabel->setBackgroundColor(Color::clearColor());
    _statusLabel->setOpaque(false);

    addSubview(_refreshLayer);
    addSubview(_refreshLayerRound);
    addSubview(_statusLabel);
    // Starting in Normal sets the text and stops any spinner, so the arrow shows.
    setState(EGOOPullRefreshNormal);
}

void EGORefreshTableHeaderView::setState(EGOPullRefreshState state)
{
    switch (state) {
    // Pulling turns the arrow by π so that it points the other way.
    case EGOOPullRefreshPulling:
        _statusLabel->setText("松手刷新");
        UIView::animateWithDuration(
            kFlipDuration, [this] { _refreshLayer->setTransform(CGAffineTransformMakeRotation(std::numbers::pi)); });
        break;
    case EGOOPullRefreshNormal:
        if (_state == EGOOPullRefreshPulling)
            UIView::animateWithDuration(kFlipDuration,
                                        [this] { _refreshLayer->setTransform(CGAffineTransformIdentity); });
        _statusLabel->setText("下拉刷新");
        UIView::performWithoutAnimation([this] { _refreshLayer->setTransform(CGAffineTransformIdentity); });
        stopSpinner();
        break;
    case EGOOPullRefreshLoading:
        _statusLabel->setText("加载中...");
        startSpinner();
        break;
    }
    _state = state;
}

void EGORefreshTableHeaderView::startSpinner()
{
    _refreshLayerRound->setHidden(false);
    _refreshLayer->setHidden(true);
    _refreshLayerRound->layer().setContents(imageNamed("wifi_refresh"));
    // One full turn per second, repeated 100000 times, so it keeps spinning until stopSpinner
    // removes every animation.
    auto spin = CABasicAnimation::animationWithKeyPath("transform.rotation.z");
    spin.fromValue = 0;
    spin.toValue = 2 * std::numbers::pi;
    spin.duration = 1;
    spin.cumulative = true;
    spin.repeatCount = 100000;
    _refreshLayerRound->layer().addAnimation(spin, kSpinKey);
}

void EGORefreshTableHeaderView::stopSpinner()
{
    _refreshLayerRound->layer().removeAllAnimations();
    _refreshLayerRound->setHidden(true);
    _refreshLayer->setHidden(false);
    _refreshLayer->layer().setContents(imageNamed("wifi_refresh_down"));
}

void EGORefreshTableHeaderView::egoRefreshScrollViewDidScroll(UIScrollView& scrollView)
{
    const double y = scrollView.contentOffset().y;
    // While loading, the top inset follows how far the content is pulled down, kept between 0 and
    // kBandHeight. For example, an offset of −30 gives an inset of 30 when the band is at least
    // that tall, and any upward scroll gives 0.
    if (_state == EGOOPullRefreshLoading) {
        setTopInset(scrollView, std::min(std::max(-y, 0.0), kBandHeight));
        return;
    }
    // Nothing changes without a drag in progress. During a drag the state swaps between Normal and
    // Pulling at kThreshold, and any leftover inset is cleared.
    if (!scrollView.isDragging())
        return;
    if (_state == EGOOPullRefreshPulling && y > -kThreshold && y < 0 && !isLoading)
        setState(EGOOPullRefreshNormal);
    else if (_state == EGOOPullRefreshNormal && y < -kThreshold && !isLoading)
        setState(EGOOPullRefreshPulling);
    if (scrollView.contentInset().top != 0)
        setTopInset(scrollView, 0);
}

void EGORefreshTableHeaderView::egoRefreshScrollViewDidEndDragging(UIScrollView& scrollView)
{
    // Only a release pulled beyond kThreshold, with no load under way, triggers. The delegate is
    // told before the state moves to Loading.
    if (scrollView.contentOffset().y > -kThreshold || isLoading)
        return;
    if (auto d = delegate())
        d->egoRefreshTableHeaderDidTriggerRefresh(*this);
    isLoading = true;
    setState(EGOOPullRefreshLoading);
    // The inset keeps the band visible for as long as loading lasts.
    UIView::animateWithDuration(kFlipDuration, [&scrollView] { setTopInset(scrollView, kBandHeight); });
    // An offset of exactly 0 is scrolled to −kThreshold, animated, so the band comes into view.
    if (scrollView.contentOffset().y == 0)
        scrollView.setContentOffset(CGPointMake(0, -kThreshold), true);
}

void EGORefreshTableHeaderView::egoRefreshScrollViewDataSourceDidFinishedLoading(UIScrollView& scrollView)
{
    isLoading = false;
    // Scrolls the content back to the top over kReturnDuration. Normal then stops the spinner and
    // shows the arrow again.
    UIView::animateWithDuration(kReturnDuration, [&scrollView] { scrollView.setContentOffset(CGPointMake(0, 0)); });
    setState(EGOOPullRefreshNormal);
}
