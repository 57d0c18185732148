#pragma once
// The WiFi map: a map around the user with a marker per shared hotspot nearby. The
// first fix centres the map and searches once; the refresh button searches around
// the map's centre; a tap on a marker opens its callout (name, distance, place), and a
// tap on the callout hands the route to the desktop's browser.
//
// The controller wires the parts: HotspotMap holds the fix, the hotspots, the markers'
// positions and images and every text; WifiAnnotationCalloutView draws the callout;
// the map view places the markers. The operations below are short forwards to them.
#include "map/HotspotMap.h"
#include "map/MyCustomAnnotation.h"
#include "map/WifiAnnotationCalloutView.h"
#include "platform/mapkit/MAMapView.h"
#include "platform/uikit/UIAlertView.h"
#include "platform/uikit/UIButton.h"
#include "service/LDFreeWiFiNetParse.h"
#include "service/LDFreeWifiManagerMapProtocol.h"
#include "service/OfflineAreaDownloadProtocol.h"
#include "ui/LDTViewController.h"

#include <memory>
#include <vector>

class LDWFMapViewController : public LDTViewController,
                              public mapkit::MAMapViewDelegate,
                              public WifiAnnotationCalloutViewDelegate,
                              public LDFreeWifiManagerMapProtocol,
                              public OfflineAreaDownloadProtocol,
                              public platform::UIAlertViewDelegate {
public:
    static constexpr double kCalloutWidth = 267, kCalloutHeight = 142, kCalloutLift = 22;

    LDWFMapViewController() = default;
    ~LDWFMapViewController() override;

    // The key is set whenever the view loads; this only keeps the presenters' call.
    void setMapApiKeyWithInFrontApp(bool inFrontApp) { }
    const std::vector<std::shared_ptr<LDWiFiRecord>>& nearwifiList() const { return _model.records(); }
    void setNearwifiList(std::vector<std::shared_ptr<LDWiFiRecord>> list) { _model.setRecords(std::move(list)); }

    // Life cycle
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    void onApplicationDidBecomeActive();
    void onApplicationWillResignActive();
    void onApplicationDidEnterBackground();
    // Leaving: the screen below searches around the user again.
    void popViewControllerWithAnimated(bool animated);
    void LDTNavigationBar(::LDTNavigationBar& bar, platform::UIButton& backButtonClicked) override;

    // Search
    void refreshNearWifi();
    void reloadWifiMapInCurrentRegion();
    void locateSelfAction();
    bool checkGpsSettings();
    void showNoLocationInfo();
    void requestServerMapDataSucceed(const std::vector<std::shared_ptr<LDWiFiRecord>>& records) override;
    void requestServerMapDataEmpty() override;
    void requestServerMapDataFailed() override;
    void requestServerMapDataFailedForNoNetwork() override;
    // No connection: the hotspots kept on the device, shown as an answer with a note.
    void requestServerMapDataOffline(const std::vector<std::shared_ptr<LDWiFiRecord>>& records) override;
    static constexpr const char* kOfflineMessage = "网络不可用，已显示离线保存的WiFi";

    // Offline use: the visible area's hotspots downloaded into the device's store.
    void downloadOfflineWifi();
    void offlineDownloadProgress(std::size_t saved) override;
    void offlineDownloadFinished(std::size_t saved) override;
    void offlineDownloadFailed(std::size_t saved) override;
    // The box the map shows now; longitudes wrapped, west > east across the 180th meridian.
    LDFreeWiFiNetParse::AreaBox visibleArea() const;

    // Markers and callout
    void showNearByWifi();
    static std::shared_ptr<platform::UIImage> getMapWifiHotspotImageBy(const std::shared_ptr<LDWiFiRecord>& record);
    void showPopInfoView(const std::shared_ptr<mapkit::MAAnnotationView>& view);
    void closeCallout(bool resetImage);
    void goMapNavWithTarget();
    void calloutViewDidTap(WifiAnnotationCalloutView& calloutView) override;
    void calloutViewDidAccessoryViewTap(WifiAnnotationCalloutView& calloutView) override { }

    // Map delegate
    void mapView(mapkit::MAMapView& mapView, const std::shared_ptr<mapkit::MAUserLocation>& userLocation,
                 bool updatingLocation) override;
    void mapView(mapkit::MAMapView& mapView, const platform::CLError& error) override { }
    std::shared_ptr<mapkit::MAAnnotationView>
    viewForAnnotation(mapkit::MAMapView& mapView, const std::shared_ptr<mapkit::MAAnnotation>& annotation) override;
    void didSelectAnnotationView(mapkit::MAMapView& mapView,
                                 const std::shared_ptr<mapkit::MAAnnotationView>& view) override;
    void didDeselectAnnotationView(mapkit::MAMapView& mapView,
                                   const std::shared_ptr<mapkit::MAAnnotationView>& view) override;

    // Transient message
    void showHUDMsg(const std::string& message, int type);
    void hiddenHUD();

    // For tests and the headless dump.
    std::shared_ptr<mapkit::MAMapView> mapViewForTests() const { return _myMapView; }
    std::shared_ptr<WifiAnnotationCalloutView> selectCalloutView() const { return _selectCalloutView; }
    std::shared_ptr<platform::UIButton> locateButton() const { return _locateButton; }
    std::shared_ptr<platform::UIButton> downloadButton() const { return _downloadButton; }
    const std::vector<std::shared_ptr<platform::UIAlertView>>& alerts() const { return _alertArr; }
    const HotspotMap& model() const { return _model; }

private:
    std::shared_ptr<LDWFMapViewController> self()
    {
        return std::static_pointer_cast<LDWFMapViewController>(shared_from_this());
    }
    void observeApplicationNotifications();
    void showLocationAlert();
    void placeCallout();
    void onMapMoved();

    std::shared_ptr<mapkit::MAMapView> _myMapView;
    std::shared_ptr<mapkit::MAUserLocation> _lastUserLocation;
    HotspotMap _model; // the fix, the hotspot list, markers and texts
    std::shared_ptr<WifiAnnotationCalloutView> _selectCalloutView;
    std::shared_ptr<LDWiFiRecord> _selectWiFiRecord;
    std::vector<std::shared_ptr<platform::UIAlertView>> _alertArr;
    std::shared_ptr<platform::UIButton> _locateButton;
    std::shared_ptr<platform::UIButton> _downloadButton;
};
