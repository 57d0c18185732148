#pragma once
// Told by the pull-to-refresh header when a pull past the threshold is let go.
class EGORefreshTableHeaderView;

class EGORefreshTableHeaderDelegate {
public:
    virtual ~EGORefreshTableHeaderDelegate() = default;
    virtual void egoRefreshTableHeaderDidTriggerRefresh(EGORefreshTableHeaderView& view) = 0;
};
