#pragma once
// The map view: a Web Mercator map at a zoom level around a centre coordinate, with
// the user's position from the environment's position source. Reports each new user
// position and each positioning failure to its delegate on the main thread (error code
// 1 when location use is denied).
#include "platform/mapkit/MAUserLocation.h"
#include "platform/mapkit/MapProjection.h"
#include "platform/positioning/PositionSource.h"
#include "platform/uikit/UIView.h"

#include <memory>
#include <optional>

namespace mapkit {

class MAMapView;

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
    double zoomLevel() const { return m_zoomLevel; }
    void setZoomLevel(double level, bool animated);

    MAUserTrackingMode userTrackingMode() const { return m_trackingMode; }
    void setUserTrackingMode(MAUserTrackingMode mode, bool animated);

    bool showsUserLocation() const { return m_showsUserLocation; }
    void setShowsUserLocation(bool shows);
    const std::shared_ptr<MAUserLocation>& userLocation() const { return m_userLocation; }

    CLLocationCoordinate2D centerCoordinate() const { return m_center; }
    void setCenterCoordinate(CLLocationCoordinate2D center, bool animated);

    // Metres per screen point at the current zoom level, at the centre's latitude.
    double metersPerPointForCurrentZoomLevel() const;
    // Between coordinates and this view's points.
    platform::CGPoint convertCoordinate(CLLocationCoordinate2D c) const;
    CLLocationCoordinate2D convertPoint(platform::CGPoint p) const;

    void drawRect(platform::Canvas& canvas, const platform::CGRect& rect) override;
    std::string className() const override { return "MAMapView"; }

private:
    void startLocating();
    void stopLocating();
    void onFix(const platform::CLLocation& fix);
    void onFailure(const platform::CLError& error);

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
};

} // namespace mapkit
