// The map screen's markers, callout and route hand-off.
#include "map/LDWFMapViewController.h"

#include "platform/foundation/Environment.h"
#include "platform/foundation/MainLoop.h"
#include "platform/uikit/UIApplication.h"

#include <cstdlib>

using namespace platform;

namespace {

// Separate reuse identifiers for hotspot marker views and the user-position view; the map recycles
// views per identifier.
const std::string kPointReuseIdentifier = "pointReuseIndetifier";
const std::string kUserReuseIdentifier = "userReuseIndetifier";

} // namespace

// HotspotMap::markerImageName picks the image, and a null record gets the user-position image.
std::shared_ptr<UIImage> LDWFMapViewController::getMapWifiHotspotImageBy(const std::shared_ptr<LDWiFiRecord>& record)
{
    return UIImage::imageNamed(HotspotMap::markerImageName(record));
}

void LDWFMapViewController::showNearByWifi()
{
    // The callout is dropped directly rather than through closeCallout, because every annotation
    // and overlay is removed on the next lines.
    if (_selectCalloutView) {
        _selectCalloutView->removeFromSuperview();
        _selectCalloutView.reset();
    }
    _myMapView->removeAnnotations(_myMapView->annotations());
    _myMapView->removeOverlays(_myMapView->overlays());
    std::vector<std::shared_ptr<mapkit::MAAnnotation>> markers;
    // markers() skips records without a valid position, so the map can show fewer markers than
    // there are records.
    for (const auto& m : _model.markers()) {
        auto annotation = MyCustomAnnotation::initWithLocation(m.coordinate);
        annotation->setRecord(m.record);
        markers.push_back(annotation);
    }
    _myMapView->addAnnotations(markers);
}

std::shared_ptr<mapkit::MAAnnotationView>
LDWFMapViewController::viewForAnnotation(mapkit::MAMapView& mapView,
                                         const std::shared_ptr<mapkit::MAAnnotation>& annotation)
{
    // A reused view keeps the settings it was created with, and only its image is replaced,
    // because a recycled view may have shown another hotspot.
    if (auto marker = std::dynamic_pointer_cast<MyCustomAnnotation>(annotation)) {
        auto view = mapView.dequeueReusableAnnotationViewWithIdentifier(kPointReuseIdentifier);
        if (!view) {
            view = mapkit::MAAnnotationView::initWithAnnotation(annotation, kPointReuseIdentifier);
            view->setCanShowCallout(false);
            view->setHighlighted(false);
            view->setSelected(false);
        }
        view->setImage(getMapWifiHotspotImageBy(marker->record()));
        return view;
    }
    // The user's own position gets a fixed image, set once when its view is made.
    if (std::dynamic_pointer_cast<mapkit::MAUserLocation>(annotation)) {
        auto view = mapView.dequeueReusableAnnotationViewWithIdentifier(kUserReuseIdentifier);
        if (!view) {
            view = mapkit::MAAnnotationView::initWithAnnotation(annotation, kUserReuseIdentifier);
            view->setCanShowCallout(false);
            view->setImage(UIImage::imageNamed("icon_mylocat"));
        }
        return view;
    }
    // Any other kind of annotation gets no view from here.
    return nullptr;
}

void LDWFMapViewController::didSelectAnnotationView(mapkit::MAMapView& mapView,
                                                    const std::shared_ptr<mapkit::MAAnnotationView>& view)
{
    assertMainThread("LDWFMapViewController::didSelectAnnotationView");
    auto annotation = view->annotation();
    if (!annotation)
        return;
    // Every selected marker, the user's own included, is centred, but only hotspot markers open a
    // callout.
    mapView.setCenterCoordinate(annotation->coordinate(), true);
    if (!std::dynamic_pointer_cast<mapkit::MAUserLocation>(annotation))
        showPopInfoView(view);
}

void LDWFMapViewController::didDeselectAnnotationView(mapkit::MAMapView&,
                                                      const std::shared_ptr<mapkit::MAAnnotationView>& view)
{
    // Only deselecting the marker that holds the open callout closes it.
    if (_selectCalloutView && _selectCalloutView->annotationView() == view)
        closeCallout(true);
}

void LDWFMapViewController::showPopInfoView(const std::shared_ptr<mapkit::MAAnnotationView>& view)
{
    // Only hotspot markers that carry a record get a callout.
    auto marker = view ? std::dynamic_pointer_cast<MyCustomAnnotation>(view->annotation()) : nullptr;
    if (!marker || !marker->record())
        return;
    // The previous callout is closed first, which also restores its marker's image.
    closeCallout(true);
    auto callout = WifiAnnotationCalloutView::initWithFrame({{0, 0}, {kCalloutWidth, kCalloutHeight}});
    callout->setDelegate(self());
    callout->setAnnotationView(view);
    _selectWiFiRecord = marker->record();
    _selectCalloutView = callout;
    callout->titleLabel()->setText(_selectWiFiRecord->m_ssid().value_or(""));
    callout->locationText()->setText(HotspotMap::placeText(*_selectWiFiRecord));
    callout->updateDistanceWithText(_model.distanceText(*_selectWiFiRecord));
    // Inside the marker's view the callout moves with it when the map pans, so it stays
    // above its marker without watching the marker's centre.
    view->addSubview(callout);
    // The marker's point is taken in the view's own coordinates. Lifting the centre by half the
    // height plus 22 (71 + 22 = 93) puts the callout's bottom 22 points above the marker point.
    auto p = _myMapView->convertCoordinate(marker->coordinate(), view.get());
    callout->setCenter({p.x, p.y - (kCalloutHeight / 2 + kCalloutLift)});
    // Keeps the view holding the callout above neighbouring markers.
    _myMapView->bringSubviewToFront(view);
}

void LDWFMapViewController::closeCallout(bool resetImage)
{
    // Taking the pointer out first leaves _selectCalloutView empty before any view call below, so
    // a second call finds nothing and returns.
    auto callout = std::move(_selectCalloutView);
    _selectCalloutView.reset();
    if (!callout)
        return;
    // With the delegate detached, a tap still in flight no longer reaches this controller.
    callout->setDelegate({});
    if (auto view = callout->annotationView()) {
        view->setSelected(false);
        // resetImage redraws the marker's image from its record.
        if (resetImage)
            if (auto marker = std::dynamic_pointer_cast<MyCustomAnnotation>(view->annotation()))
                view->setImage(getMapWifiHotspotImageBy(marker->record()));
    }
    callout->removeFromSuperview();
}

void LDWFMapViewController::calloutViewDidTap(WifiAnnotationCalloutView&)
{
    // The route opens first, then the callout closes without redrawing its marker's image.
    goMapNavWithTarget();
    closeCallout(false);
}

void LDWFMapViewController::goMapNavWithTarget()
{
    // Nothing opens when no record is selected or when routeURL returns none.
    if (!_selectWiFiRecord)
        return;
    // The major version is read the same way as systemMajorVersion: the leading integer, or 0.
    const int major = std::atoi(env().profile.systemVersion.c_str());
    if (auto url = _model.routeURL(*_selectWiFiRecord, major, env().config.routeHost))
        UIApplication::sharedApplication().openURL(*url);
}
