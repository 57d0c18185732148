// The map's annotations: their views, placement, reuse and selection.
#include "platform/mapkit/MAMapView.h"
#include "platform/mapkit/MapGroupBadge.h"
#include "platform/mapkit/MapGrouping.h"

#include <algorithm>
#include <cmath>

namespace mapkit {

using platform::CGPoint;

namespace {

// Southern markers overlap northern ones, and every marker stays under the controls the
// map's owner put on it.
std::size_t insertionIndex(const std::vector<std::shared_ptr<platform::UIView>>& subviews,
                           const MAAnnotationView* userView, double latitude)
{
    // Index 0 is the back. The walk stops at the first subview that is not an annotation view, so
    // a marker never goes above anything else added to the map.
    for (std::size_t i = 0; i < subviews.size(); ++i) {
        auto view = std::dynamic_pointer_cast<MAAnnotationView>(subviews[i]);
        if (!view)
            return i;
        // It also stops at the first marker further south, skipping the user's view. For example,
        // with markers at latitudes 52 and 50, inserting 51 returns the index of the one at 50.
        if (view.get() != userView && view->annotation() && view->annotation()->coordinate().latitude < latitude)
            return i;
    }
    // Only annotation views were found, so the marker goes in front of all of them.
    return subviews.size();
}

} // namespace

void MAMapView::addAnnotation(const std::shared_ptr<MAAnnotation>& annotation)
{
    // Null and already present annotations, compared by pointer, are ignored, so each appears
    // once.
    if (!annotation || std::ranges::find(m_annotations, annotation) != m_annotations.end())
        return;
    m_annotations.push_back(annotation);
    placeAnnotationViews();
}

void MAMapView::addAnnotations(const std::vector<std::shared_ptr<MAAnnotation>>& annotations)
{
    for (const auto& a : annotations)
        if (a && std::ranges::find(m_annotations, a) == m_annotations.end())
            m_annotations.push_back(a);
    // A single placement pass covers the whole batch.
    placeAnnotationViews();
}

void MAMapView::removeAnnotation(const std::shared_ptr<MAAnnotation>& annotation) { removeAnnotations({annotation}); }

void MAMapView::removeAnnotations(const std::vector<std::shared_ptr<MAAnnotation>>& annotations)
{
    // A copy: the caller often passes annotations() itself.
    const auto gone = annotations;
    for (const auto& a : gone) {
        auto it = std::ranges::find(m_annotations, a);
        if (it == m_annotations.end())
            continue;
        // Removing the selected annotation clears the selection without calling the delegate's
        // deselect.
        if (m_selected.lock() == a)
            m_selected.reset();
        // The annotation's view goes back to the reuse queue before the annotation leaves the
        // list.
        recycle(a);
        m_annotations.erase(it);
    }
}

void MAMapView::removeOverlays(const std::vector<std::shared_ptr<MAOverlay>>& overlays)
{
    const auto gone = overlays;
    // Overlays are matched by pointer; those not on the map are ignored.
    std::erase_if(m_overlays, [&](const auto& o) { return std::ranges::find(gone, o) != gone.end(); });
}

std::shared_ptr<MAAnnotationView> MAMapView::viewForAnnotation(const std::shared_ptr<MAAnnotation>& annotation) const
{
    // The user's position is kept apart from m_views, in m_userView.
    if (annotation && annotation == m_userLocation)
        return m_userView;
    auto it = m_views.find(annotation.get());
    return it == m_views.end() ? nullptr : it->second;
}

std::shared_ptr<MAAnnotationView> MAMapView::dequeueReusableAnnotationViewWithIdentifier(const std::string& identifier)
{
    auto it = m_reuseQueue.find(identifier);
    // Answers null when nothing with this identifier is queued, so the caller must make a new
    // view.
    if (it == m_reuseQueue.end() || it->second.empty())
        return nullptr;
    // Views are taken last in, first out, and prepareForReuse runs on each before it is handed
    // out.
    auto view = std::move(it->second.back());
    it->second.pop_back();
    view->prepareForReuse();
    return view;
}

std::size_t MAMapView::reuseQueueSize() const
{
    std::size_t n = 0;
    for (const auto& [id, views] : m_reuseQueue)
        n += views.size();
    return n;
}

void MAMapView::restackAnnotationView(const std::shared_ptr<MAAnnotationView>& view)
{
    // Only markers that are in this view, have an annotation and are not the user's view are
    // moved.
    if (!view || view->superview().get() != this || view == m_userView || !view->annotation())
        return;
    auto others = subviews();
    std::erase(others, view);
    // The index is found among the other subviews, as if this view were absent.
    std::size_t index = insertionIndex(others, m_userView.get(), view->annotation()->coordinate().latitude);
    // insertSubview counts positions with the view still among them.
    const auto at = std::size_t(std::ranges::find(subviews(), view) - subviews().begin());
    // For example, with the view at 2 and index 4 among the others, it is inserted at 5; an index
    // of 1 stays 1.
    insertSubview(view, index <= at ? index : index + 1);
}

std::vector<std::shared_ptr<MAAnnotation>> MAMapView::selectedAnnotations() const
{
    // At most one annotation is selected, and only weakly held, so a freed annotation reads as no
    // selection.
    if (auto a = m_selected.lock())
        return {a};
    return {};
}

void MAMapView::selectAnnotation(const std::shared_ptr<MAAnnotation>& annotation, bool)
{
    // Only an annotation with a view on the map now can be selected; off-screen or grouped ones
    // are silently skipped.
    if (auto view = viewForAnnotation(annotation))
        selectView(view);
}

void MAMapView::deselectAnnotation(const std::shared_ptr<MAAnnotation>& annotation, bool)
{
    // Any annotation other than the current selection is ignored.
    if (annotation && m_selected.lock() == annotation)
        deselectCurrent();
}

void MAMapView::selectView(const std::shared_ptr<MAAnnotationView>& view)
{
    auto annotation = view->annotation();
    if (!annotation)
        return;
    // A view its owner deselected by hand counts as a fresh selection.
    if (m_selected.lock() == annotation && view->isSelected())
        return;
    // Following ends first, and the old selection is deselected before the new one is set, so the
    // delegate hears deselect before select.
    endFollowing();
    deselectCurrent();
    m_selected = annotation;
    view->setSelected(true, false);
    if (auto delegate = m_delegate.lock())
        delegate->didSelectAnnotationView(*this, view);
}

void MAMapView::deselectCurrent()
{
    // The selection is cleared even when the annotation or its view is gone.
    auto annotation = m_selected.lock();
    m_selected.reset();
    if (!annotation)
        return;
    auto view = viewForAnnotation(annotation);
    if (!view)
        return;
    view->setSelected(false, false);
    if (auto delegate = m_delegate.lock())
        delegate->didDeselectAnnotationView(*this, view);
}

std::shared_ptr<MAAnnotationView> MAMapView::annotationViewAt(const platform::UITouch& touch) const
{
    // The walk goes from the touched view up through its superviews until this map, so a touch on
    // a marker's subview still finds the marker.
    for (auto v = touch.view.lock(); v && v.get() != this; v = v->superview())
        if (auto view = std::dynamic_pointer_cast<MAAnnotationView>(v))
            return view;
    return nullptr;
}

bool MAMapView::isNearVisibleArea(CGPoint p) const
{
    // A margin keeps markers whose image reaches into the view, and spares churn at the edge.
    constexpr double kMargin = 64;
    auto b = bounds();
    // For example, in a 320×480 view at origin 0, a point at x = -50 counts as near, while one at
    // x = -70 does not.
    return p.x >= b.origin.x - kMargin && p.x <= b.origin.x + b.size.width + kMargin && p.y >= b.origin.y - kMargin &&
        p.y <= b.origin.y + b.size.height + kMargin;
}

void MAMapView::placeView(MAAnnotationView& view, const MAAnnotation& annotation) const
{
    auto p = convertCoordinate(annotation.coordinate());
    // The centre offset shifts the view's centre away from the coordinate's point.
    auto offset = view.centerOffset();
    view.setCenter({p.x + offset.x, p.y + offset.y});
}

void MAMapView::recycle(const std::shared_ptr<MAAnnotation>& annotation)
{
    auto it = m_views.find(annotation.get());
    if (it == m_views.end())
        return;
    auto view = it->second;
    // The view leaves the map and loses its selection and annotation; only a view with a reuse
    // identifier is queued, and others are let go.
    m_views.erase(it);
    view->removeFromSuperview();
    view->setSelected(false, false);
    view->setAnnotation(nullptr);
    if (!view->reuseIdentifier().empty())
        m_reuseQueue[view->reuseIdentifier()].push_back(view);
}

void MAMapView::placeAnnotationViews()
{
    auto delegate = m_delegate.lock();
    auto selected = m_selected.lock();
    // Copies: the delegate may add or remove annotations while handing out views.
    const auto annotations = m_annotations;
    std::vector<std::shared_ptr<MAAnnotation>> near;
    for (const auto& a : annotations) {
        auto c = a->coordinate();
        // Non-finite coordinates are never placed; like off-screen ones, their views go back to
        // the queue.
        if (std::isfinite(c.latitude) && std::isfinite(c.longitude) && isNearVisibleArea(convertCoordinate(c)))
            near.push_back(a);
        // The selected view stays: its owner may have put a callout on it.
        else if (m_views.count(a.get()) && a != selected)
            recycle(a);
    }
    // Markers that join a badge are recycled inside placeGroups, so only single markers get views
    // here.
    for (const auto& a : placeGroups(near, selected)) {
        auto existing = m_views.find(a.get());
        std::shared_ptr<MAAnnotationView> view = existing != m_views.end() ? existing->second : nullptr;
        // A missing view is asked of the delegate. With no delegate or a null answer, the
        // annotation stays undrawn and is asked for again on the next pass.
        if (!view && delegate) {
            view = delegate->viewForAnnotation(*this, a);
            if (!view)
                continue;
            view->setAnnotation(a);
            m_views[a.get()] = view;
            // New views are stacked by latitude beneath the controls.
            insertSubview(view, insertionIndex(subviews(), m_userView.get(), a->coordinate().latitude));
        }
        if (view)
            placeView(*view, *a);
    }
    // The user's view is made only once a fix exists, at index 0 beneath every marker, and is
    // never recycled.
    if (m_showsUserLocation && m_userLocation->location()) {
        if (!m_userView && delegate) {
            m_userView = delegate->viewForAnnotation(*this, m_userLocation);
            if (m_userView) {
                m_userView->setAnnotation(m_userLocation);
                insertSubview(m_userView, 0);
            }
        }
        if (m_userView)
            placeView(*m_userView, *m_userLocation);
    }
    setNeedsDisplay();
}

std::vector<std::shared_ptr<MAAnnotation>>
MAMapView::placeGroups(const std::vector<std::shared_ptr<MAAnnotation>>& near,
                       const std::shared_ptr<MAAnnotation>& selected)
{
    // The selected annotation keeps its marker (and callout); the others may group.
    std::vector<std::shared_ptr<MAAnnotation>> single, candidates;
    std::vector<CGPoint> points;
    for (const auto& a : near) {
        if (a == selected) {
            single.push_back(a);
            continue;
        }
        candidates.push_back(a);
        points.push_back(convertCoordinate(a->coordinate()));
    }
    std::size_t used = 0;
    // Levels within 1e-9 below 16 count as street level, so rounding error does not bring badges
    // back there.
    const bool grouping = m_zoomLevel < kUngroupedZoom - 1e-9;
    // At and above street level the size is zero, so every marker stands alone.
    for (const auto& group : groupOverlapping(points, grouping ? kMarkerSize : platform::CGSize{})) {
        // Group entries are indices into both candidates and points.
        if (group.size() == 1) {
            single.push_back(candidates[group.front()]);
            continue;
        }
        std::vector<std::shared_ptr<MAAnnotation>> members;
        for (std::size_t i : group) {
            members.push_back(candidates[i]);
            // Grouped markers give their views back to the reuse queue, and the badge stands in
            // for them.
            recycle(candidates[i]);
        }
        // Badges from earlier passes are reused by position; a new one is made only when this pass
        // needs more.
        if (used == m_badges.size())
            m_badges.push_back(std::make_shared<MapGroupBadge>());
        auto& badge = m_badges[used++];
        badge->setMembers(members);
        // The badge sits at its first member's point.
        badge->setCenter(points[group.front()]);
        // Only a badge not yet in this view is inserted, stacked by its first member's latitude.
        if (badge->superviewPointer() != this)
            insertSubview(badge, insertionIndex(subviews(), m_userView.get(), members.front()->coordinate().latitude));
    }
    // Badges left over from a pass that had more groups are removed.
    while (m_badges.size() > used) {
        m_badges.back()->removeFromSuperview();
        m_badges.pop_back();
    }
    return single;
}

std::shared_ptr<MapGroupBadge> MAMapView::badgeAt(const platform::UITouch& touch) const
{
    // This is the same upward walk as annotationViewAt, so a touch on a badge's subview still
    // finds the badge.
    for (auto v = touch.view.lock(); v && v.get() != this; v = v->superview())
        if (auto badge = std::dynamic_pointer_cast<MapGroupBadge>(v))
            return badge;
    return nullptr;
}

} // namespace mapkit
