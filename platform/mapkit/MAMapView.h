#pragma once
// The map view: a Web Mercator map at a zoom level around a centre coordinate, with
// the user's position from the environment's position source. Reports each new user
// position and each positioning failure to its delegate on the main thread (error code
// 1 when location use is denied).
//
// Annotations get their views from the delegate; the map places each one on its
// coordinate, hands views that leave the visible area back to a reuse queue, and
// selects a view when it is tapped (a tap on the ground deselects). The user's position
// is not among `annotations()`, so removing every annotation keeps it.
//
// Gestures: a drag pans and, let go while moving, flings the map on until it slows to a
// stop; a double tap zooms in one level around the tapped point; a pinch zooms around
// the fingers. A touchpad's two-finger scroll pans; a mouse wheel's notches zoom around
// the pointer and settle on a whole level when the wheel stops; with Ctrl either zooms.
// The zoom buttons (and keys) step a whole level around the middle. Every gesture, and
// selecting a marker, ends following the user; centring on the user's own position
// again (the locate button) follows again.
//
// Below street level, markers that would overlap at the zoom shown are drawn as one badge
// with their count (the selected one stays itself); a tap on a badge zooms in two levels
// around it. The
// tiles' attribution sits above markers and controls and opens its page on a tap.
// Animated centre and zoom changes glide there on the main loop's clock. While the map
// moves by itself `centerCoordinate()` and `zoomLevel()` answer where it is going, and
// what is drawn (annotation views, conversions) follows what is shown.
#include "platform/mapkit/MAAnnotationView.h"
#include "platform/mapkit/MAUserLocation.h"
#include "platform/mapkit/MapMotion.h"
#include "platform/mapkit/MapProjection.h"
#include "platform/positioning/PositionSource.h"
#include "platform/uikit/UIButton.h"
#include "platform/uikit/UIPinchGestureRecognizer.h"
#include "platform/uikit/UIView.h"
#include "platform/uikit/UIWindow.h"

#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace mapkit {

class MAMapView;
class MapTileLayer;
class MapGroupBadge;
class MapAttributionView;

// What a wheel turn does to the map.
enum class MapWheelAction { Pan, StepZoom, SmoothZoom };

enum MAUserTrackingMode {
    MAUserTrackingModeNone = 0,
    MAUserTrackingModeFollow = 1,
    MAUserTrackingModeFollowWithHeading = 2
};

class MAMapViewDelegate {
public:
    virtual ~MAMapViewDelegate() = default;
    // mapView:didUpdateUserLocation:updatingLocation:
    virtual void mapView(MAMapView& mapView, const std::shared_ptr<MAUserLocation>& userLocation, bool updatingLocation)
    {
    }
    // mapView:didFailToLocateUserWithError:
    virtual void mapView(MAMapView& mapView, const platform::CLError& error) { }
    // mapView:viewForAnnotation: (selectors that share this first part with the same
    // arguments go by their second part). No view: the annotation is not drawn, the
    // user's position gets the map's own dot.
    virtual std::shared_ptr<MAAnnotationView> viewForAnnotation(MAMapView& mapView,
                                                                const std::shared_ptr<MAAnnotation>& annotation)
    {
        return nullptr;
    }
    // mapView:didSelectAnnotationView:, mapView:didDeselectAnnotationView:
    virtual void didSelectAnnotationView(MAMapView& mapView, const std::shared_ptr<MAAnnotationView>& view) { }
    virtual void didDeselectAnnotationView(MAMapView& mapView, const std::shared_ptr<MAAnnotationView>& view) { }
};

class MAMapView : public platform::UIView {
public:
    explicit MAMapView(platform::CGRect frame = {});
    ~MAMapView() override;
    static std::shared_ptr<MAMapView> initWithFrame(platform::CGRect frame)
    {
        return std::make_shared<MAMapView>(frame);
    }

    void setDelegate(std::weak_ptr<MAMapViewDelegate> delegate) { m_delegate = std::move(delegate); }
    std::shared_ptr<MAMapViewDelegate> delegate() const { return m_delegate.lock(); }
    bool showsCompass() const { return m_showsCompass; }
    void setShowsCompass(bool shows)
    {
        m_showsCompass = shows;
        setNeedsDisplay();
    }
    bool showsScale() const { return m_showsScale; }
    void setShowsScale(bool shows)
    {
        m_showsScale = shows;
        setNeedsDisplay();
    }

    double maxZoomLevel() const { return 19; }
    double minZoomLevel() const { return 3; }
    double zoomLevel() const { return m_motion.isActive() ? m_motion.target().zoom : m_zoomLevel; }
    void setZoomLevel(double level, bool animated);

    MAUserTrackingMode userTrackingMode() const { return m_trackingMode; }
    void setUserTrackingMode(MAUserTrackingMode mode, bool animated);

    bool showsUserLocation() const { return m_showsUserLocation; }
    void setShowsUserLocation(bool shows);
    const std::shared_ptr<MAUserLocation>& userLocation() const { return m_userLocation; }

    CLLocationCoordinate2D centerCoordinate() const
    {
        return m_motion.isActive() ? clampedCentre(m_motion.target().centre()) : m_center;
    }
    void setCenterCoordinate(CLLocationCoordinate2D center, bool animated);
    // What the map shows now; differs from the above while it glides or slides.
    CLLocationCoordinate2D shownCenterCoordinate() const { return m_center; }
    double shownZoomLevel() const { return m_zoomLevel; }
    bool isMoving() const { return m_motion.isActive(); }
    // Zooms keeping the ground under `point` (this view's coordinates) where it is.
    void setZoomLevel(double level, platform::CGPoint point, bool animated);
    // The zoom buttons' steps: the next whole level in or out, around the middle, animated.
    void zoomIn();
    void zoomOut();
    // Moves the map so that what is (dx, dy) points from the middle comes to the middle.
    void panBy(double dx, double dy, bool animated);
    static MapWheelAction wheelAction(double dx, double dy, const platform::UIWheelKind& kind);
    static constexpr double kWheelSettleSeconds = 0.25; // quiet after which a wheel zoom settles
    // Markers closer than this (a marker image's size) are grouped into a badge, at zoom
    // levels below kUngroupedZoom: from street level on every marker stands alone.
    static constexpr platform::CGSize kMarkerSize{30, 38};
    static constexpr double kUngroupedZoom = 16;
    // The badges shown now (markers that would overlap, grouped).
    const std::vector<std::shared_ptr<MapGroupBadge>>& groupBadges() const { return m_badges; }
    std::shared_ptr<platform::UIButton> zoomInButton() const { return m_zoomInButton; }
    std::shared_ptr<platform::UIButton> zoomOutButton() const { return m_zoomOutButton; }
    std::shared_ptr<MapAttributionView> attributionView() const { return m_attribution; }
    // Created with the map's first window; the window feeds it two-finger gestures.
    std::shared_ptr<platform::UIPinchGestureRecognizer> pinchGestureRecognizer();

    // Metres per screen point at the current zoom level, at the centre's latitude.
    double metersPerPointForCurrentZoomLevel() const;
    // Between coordinates and this view's points.
    platform::CGPoint convertCoordinate(CLLocationCoordinate2D c) const;
    CLLocationCoordinate2D convertPoint(platform::CGPoint p) const;
    // convertCoordinate:toPointToView: (null: the window).
    platform::CGPoint convertCoordinate(CLLocationCoordinate2D c, const platform::UIView* view) const;

    // Annotations, in the order they were added.
    const std::vector<std::shared_ptr<MAAnnotation>>& annotations() const { return m_annotations; }
    void addAnnotation(const std::shared_ptr<MAAnnotation>& annotation);
    void addAnnotations(const std::vector<std::shared_ptr<MAAnnotation>>& annotations);
    void removeAnnotation(const std::shared_ptr<MAAnnotation>& annotation);
    void removeAnnotations(const std::vector<std::shared_ptr<MAAnnotation>>& annotations);
    // The view shown for an annotation now, if any.
    std::shared_ptr<MAAnnotationView> viewForAnnotation(const std::shared_ptr<MAAnnotation>& annotation) const;
    std::shared_ptr<MAAnnotationView> dequeueReusableAnnotationViewWithIdentifier(const std::string& identifier);
    std::size_t reuseQueueSize() const;

    const std::vector<std::shared_ptr<MAOverlay>>& overlays() const { return m_overlays; }
    void addOverlay(const std::shared_ptr<MAOverlay>& overlay) { m_overlays.push_back(overlay); }
    void removeOverlays(const std::vector<std::shared_ptr<MAOverlay>>& overlays);

    // Puts a marker's view back where the map would insert it, under the controls.
    void restackAnnotationView(const std::shared_ptr<MAAnnotationView>& view);

    std::vector<std::shared_ptr<MAAnnotation>> selectedAnnotations() const;
    void selectAnnotation(const std::shared_ptr<MAAnnotation>& annotation, bool animated);
    void deselectAnnotation(const std::shared_ptr<MAAnnotation>& annotation, bool animated);

    void setFrame(const platform::CGRect& frame) override;
    void layoutSubviews() override;
    void touchesBegan(const platform::UITouch& touch) override;
    void touchesMoved(const platform::UITouch& touch) override;
    void touchesEnded(const platform::UITouch& touch) override;
    void touchesCancelled(const platform::UITouch& touch) override;
    // How the turn came (touchpad or wheel, Ctrl) is the window's current wheel kind.
    bool handleScrollWheel(platform::CGPoint point, double dx, double dy) override;
    bool handleWheel(platform::CGPoint point, double dx, double dy, const platform::UIWheelKind& kind);
    void didMoveToWindow() override;
    void didAddSubview(platform::UIView* subview) override;
    void drawRect(platform::Canvas& canvas, const platform::CGRect& rect) override;
    std::string className() const override { return "MAMapView"; }

private:
    void startLocating();
    void stopLocating();
    void onFix(const platform::CLLocation& fix);
    void onFailure(const platform::CLError& error);
    // Gives every annotation in or near the visible area a placed view and takes the
    // views of the others back to the reuse queue.
    void placeAnnotationViews();
    void placeView(MAAnnotationView& view, const MAAnnotation& annotation) const;
    void recycle(const std::shared_ptr<MAAnnotation>& annotation);
    bool isNearVisibleArea(platform::CGPoint p) const;
    void selectView(const std::shared_ptr<MAAnnotationView>& view);
    void deselectCurrent();
    std::shared_ptr<MAAnnotationView> annotationViewAt(const platform::UITouch& touch) const;
    void drawGround(platform::Canvas& canvas);
    // Badges for the groups of overlapping markers; answers the annotations left single.
    std::vector<std::shared_ptr<MAAnnotation>> placeGroups(const std::vector<std::shared_ptr<MAAnnotation>>& near,
                                                           const std::shared_ptr<MAAnnotation>& selected);
    std::shared_ptr<MapGroupBadge> badgeAt(const platform::UITouch& touch) const;
    // Zoom buttons and attribution (MAMapViewControls.cpp).
    void makeControls();
    void placeControls();
    // Gestures end following the user; the locate button's centring resumes it.
    void endFollowing();
    void settleWheelZoom();

    // Gestures and motion (MAMapViewGestures.cpp).
    static CLLocationCoordinate2D clampedCentre(CLLocationCoordinate2D c);
    MapCamera shownCamera() const { return MapCamera::from(m_center, m_zoomLevel); }
    void showCamera(const MapCamera& camera);
    void startMotionFrames();
    void motionFrame();
    // Stops any motion where it is shown now.
    void settleMotion();
    void flingAtEndOfDrag(const platform::UITouch& touch);
    void onPinch(platform::UIGestureRecognizer& g);

    std::weak_ptr<MAMapViewDelegate> m_delegate;
    bool m_showsCompass = true;
    bool m_showsScale = false;
    double m_zoomLevel = 13;
    MAUserTrackingMode m_trackingMode = MAUserTrackingModeNone;
    bool m_showsUserLocation = false;
    std::shared_ptr<MAUserLocation> m_userLocation = std::make_shared<MAUserLocation>();
    CLLocationCoordinate2D m_center{platform::kDemoLatitude, platform::kDemoLongitude};
    std::shared_ptr<platform::PositionSource> m_source;
    std::optional<platform::PositionSource::Token> m_token;

    std::vector<std::shared_ptr<MAAnnotation>> m_annotations;
    std::map<const MAAnnotation*, std::shared_ptr<MAAnnotationView>> m_views;
    std::map<std::string, std::vector<std::shared_ptr<MAAnnotationView>>> m_reuseQueue;
    std::shared_ptr<MAAnnotationView> m_userView;
    std::vector<std::shared_ptr<MAOverlay>> m_overlays;
    std::weak_ptr<MAAnnotation> m_selected;
    bool m_panning = false;
    bool m_touchDown = false;
    platform::CGPoint m_touchStart;
    std::shared_ptr<MapTileLayer> m_tiles; // made at the first frame
    bool m_followEndedByUser = false;
    std::shared_ptr<platform::UIButton> m_zoomInButton, m_zoomOutButton;
    std::shared_ptr<MapAttributionView> m_attribution;
    std::vector<std::shared_ptr<MapGroupBadge>> m_badges;
    // A wheel zoom under way: when the wheel last turned, around which point, and which
    // way it settles (+1 the next level in, -1 out, 0 the nearest).
    double m_wheelTime = -1;
    platform::CGPoint m_wheelPoint;
    int m_wheelDirection = 0;
    bool m_wheelSettleScheduled = false;

    MapMotion m_motion;
    bool m_motionFrameScheduled = false;
    struct DragSample {
        double time;
        platform::CGPoint point;
    };
    std::deque<DragSample> m_dragSamples; // the drag's last moments, for the fling
    std::shared_ptr<platform::UIPinchGestureRecognizer> m_pinch;
    double m_pinchStartZoom = 0;
    MapCamera m_pinchAnchor; // the ground under the fingers when the pinch began
};

} // namespace mapkit
