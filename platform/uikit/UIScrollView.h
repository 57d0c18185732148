#pragma once
// A view whose bounds origin is the content offset. It follows drags 1:1, lets the
// content be pulled past its edges (pull-to-refresh relies on that) and springs back
// to the nearest allowed offset after the finger lifts, honouring the insets.
#include "platform/uikit/UIView.h"

#include <memory>

namespace platform {

class UIScrollView;

class UIScrollViewDelegate {
public:
    virtual ~UIScrollViewDelegate() = default;
    virtual void scrollViewDidScroll(UIScrollView& scrollView) { }
    virtual void scrollViewWillBeginDragging(UIScrollView& scrollView) { }
    // scrollViewDidEndDragging:willDecelerate:
    virtual void scrollViewDidEndDragging(UIScrollView& scrollView, bool decelerate) { }
    virtual void scrollViewDidEndDecelerating(UIScrollView& scrollView) { }
    virtual void scrollViewDidEndScrollingAnimation(UIScrollView& scrollView) { }
};

class UIScrollView : public UIView {
public:
    explicit UIScrollView(CGRect frame = {});

    CGPoint contentOffset() const { return bounds().origin; }
    void setContentOffset(CGPoint offset);
    // Animated: the offset is final at once, the screen slides there in 0.3 s and the
    // delegate hears of the end of the animation after it.
    void setContentOffset(CGPoint offset, bool animated);
    CGSize contentSize() const { return m_contentSize; }
    void setContentSize(CGSize s);
    UIEdgeInsets contentInset() const { return m_contentInset; }
    void setContentInset(UIEdgeInsets i);
    UIEdgeInsets scrollIndicatorInsets() const { return m_indicatorInsets; }
    void setScrollIndicatorInsets(UIEdgeInsets i) { m_indicatorInsets = i; }
    bool isScrollEnabled() const { return m_scrollEnabled; }
    void setScrollEnabled(bool e) { m_scrollEnabled = e; }
    bool isPagingEnabled() const { return m_pagingEnabled; }
    void setPagingEnabled(bool p) { m_pagingEnabled = p; }
    bool bounces() const { return m_bounces; }
    void setBounces(bool b) { m_bounces = b; }
    bool alwaysBounceVertical() const { return m_alwaysBounceVertical; }
    void setAlwaysBounceVertical(bool b) { m_alwaysBounceVertical = b; }
    bool alwaysBounceHorizontal() const { return m_alwaysBounceHorizontal; }
    void setAlwaysBounceHorizontal(bool b) { m_alwaysBounceHorizontal = b; }
    bool showsVerticalScrollIndicator() const { return m_showsVertical; }
    void setShowsVerticalScrollIndicator(bool s) { m_showsVertical = s; }
    bool showsHorizontalScrollIndicator() const { return m_showsHorizontal; }
    void setShowsHorizontalScrollIndicator(bool s) { m_showsHorizontal = s; }
    bool isDragging() const { return m_dragging; }
    bool dragging() const { return m_dragging; }
    bool isDecelerating() const { return m_decelerating; }
    bool scrollsToTop() const { return true; }

    std::shared_ptr<UIScrollViewDelegate> delegate() const { return m_delegate.lock(); }
    void setDelegate(std::weak_ptr<UIScrollViewDelegate> d) { m_delegate = std::move(d); }

    // The offsets the content may rest at (after the insets).
    CGPoint minimumContentOffset() const;
    CGPoint maximumContentOffset() const;
    bool canScrollVertically() const;
    bool canScrollHorizontally() const;

    // Driven by the touch dispatch (and tests): a drag that started at `windowPoint`,
    // moved by `translation` in total, then released.
    void beginDraggingAt(CGPoint windowPoint);
    void dragToTranslation(CGPoint translation);
    void endDragging();
    void scrollByWheel(double dx, double dy);
    bool handleScrollWheel(CGPoint, double dx, double dy) override
    {
        if (!isScrollEnabled())
            return false;
        scrollByWheel(dx, dy);
        return true;
    }

    void drawRect(Canvas& canvas, const CGRect& rect) override;
    std::string className() const override { return "UIScrollView"; }

protected:
    virtual void didScroll() { }

private:
    CGPoint clampedOffset(CGPoint p) const;
    void finishScrollAnimation(bool decelerated);
    CGSize m_contentSize;
    UIEdgeInsets m_contentInset;
    UIEdgeInsets m_indicatorInsets;
    bool m_scrollEnabled = true;
    bool m_pagingEnabled = false;
    bool m_bounces = true;
    bool m_alwaysBounceVertical = false;
    bool m_alwaysBounceHorizontal = false;
    bool m_showsVertical = true;
    bool m_showsHorizontal = true;
    bool m_dragging = false;
    bool m_decelerating = false;
    CGPoint m_dragStartOffset;
    std::weak_ptr<UIScrollViewDelegate> m_delegate;
    std::uint64_t m_animationGeneration = 0;
};

} // namespace platform
