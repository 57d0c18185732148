#pragma once
// The pull-to-refresh header above a list's content. The owner places it directly above
// the content (y = - list height), forwards every scroll and end of dragging, and reports
// when its refresh has finished. Pulling more than 60 points arms it; letting go at 60
// or more starts loading, which keeps a 55-point band visible until the owner reports
// the end.
#include "platform/uikit/UILabel.h"
#include "platform/uikit/UIScrollView.h"
#include "platform/uikit/UIView.h"
#include "ui/EGORefreshTableHeaderDelegate.h"

#include <memory>

enum EGOPullRefreshState { EGOOPullRefreshPulling = 0, EGOOPullRefreshNormal = 1, EGOOPullRefreshLoading = 2 };

class EGORefreshTableHeaderView : public platform::UIView {
public:
    static constexpr double kBandHeight = 55;
    static constexpr double kThreshold = 60;
    static constexpr double kIconSize = 18;
    static constexpr double kFlipDuration = 0.2;
    static constexpr double kReturnDuration = 0.3;

    explicit EGORefreshTableHeaderView(platform::CGRect frame);

    std::shared_ptr<EGORefreshTableHeaderDelegate> delegate() const { return _delegate.lock(); }
    void setDelegate(std::weak_ptr<EGORefreshTableHeaderDelegate> d) { _delegate = std::move(d); }
    std::shared_ptr<platform::UILabel> statusLabel() const { return _statusLabel; }
    void setStatusLabel(std::shared_ptr<platform::UILabel> label) { _statusLabel = std::move(label); }
    bool loading() const { return isLoading; }
    EGOPullRefreshState state() const { return _state; }
    // The arrow and the spinning icon.
    std::shared_ptr<platform::UIView> refreshLayer() const { return _refreshLayer; }
    std::shared_ptr<platform::UIView> refreshLayerRound() const { return _refreshLayerRound; }

    void egoRefreshScrollViewDidScroll(platform::UIScrollView& scrollView);
    void egoRefreshScrollViewDidEndDragging(platform::UIScrollView& scrollView);
    void egoRefreshScrollViewDataSourceDidFinishedLoading(platform::UIScrollView& scrollView);
    void setState(EGOPullRefreshState state);

    std::string className() const override { return "EGORefreshTableHeaderView"; }

private:
    void startSpinner();
    void stopSpinner();

    std::weak_ptr<EGORefreshTableHeaderDelegate> _delegate;
    std::shared_ptr<platform::UIView> _refreshLayer;
    std::shared_ptr<platform::UIView> _refreshLayerRound;
    std::shared_ptr<platform::UILabel> _statusLabel;
    bool isLoading = false;
    EGOPullRefreshState _state = EGOOPullRefreshNormal;
};
