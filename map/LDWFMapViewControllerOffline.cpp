// The map's offline download: the visible area's hotspots fetched page by page into the
// device's store, with the count in the indicator as the pages arrive.
#include "map/LDWFMapViewController.h"

#include "platform/foundation/Dispatch.h"
#include "platform/foundation/MainLoop.h"
#include "platform/mapkit/TilePrefetch.h"
#include "service/OfflineAreaDownload.h"
#include "ui/CustomizedHUD.h"

#include <algorithm>
#include <cmath>

using namespace platform;

namespace {

double wrappedLongitude(double lng)
{
    double wrapped = std::remainder(lng, 360.0);
    return wrapped == -180.0 ? 180.0 : wrapped;
}

std::string progressText(std::size_t saved) { return "正在下载离线WiFi… " + std::to_string(saved); }

} // namespace

LDFreeWiFiNetParse::AreaBox LDWFMapViewController::visibleArea() const
{
    const auto size = _myMapView->bounds().size;
    const auto northWest = _myMapView->convertPoint({0, 0});
    const auto southEast = _myMapView->convertPoint({size.width, size.height});
    LDFreeWiFiNetParse::AreaBox box;
    box.north = std::min(90.0, northWest.latitude);
    box.south = std::max(-90.0, southEast.latitude);
    if (southEast.longitude - northWest.longitude >= 360.0) {
        box.west = -180.0;
        box.east = 180.0;
    } else {
        box.west = wrappedLongitude(northWest.longitude);
        box.east = wrappedLongitude(southEast.longitude);
    }
    return box;
}

void LDWFMapViewController::downloadOfflineWifi()
{
    assertMainThread("LDWFMapViewController::downloadOfflineWifi");
    const auto box = visibleArea();
    if (!OfflineAreaDownload::sharedInstance()->start(box, self()))
        return; // the indicator already shows the running download
    // The map of the area too, where the tile source allows fetching it in bulk.
    if (mapkit::TilePrefetch::allowed())
        detachNewThread([box] { mapkit::TilePrefetch::fetch(box.south, box.west, box.north, box.east); });
    CustomizedHUD::hideHUDForView(view(), false);
    auto hud = CustomizedHUD::showHUDAddedTo(view(), 2, true);
    hud->setLabelText(progressText(0));
}

void LDWFMapViewController::offlineDownloadProgress(std::size_t saved)
{
    for (auto& v : view()->subviews())
        if (auto hud = std::dynamic_pointer_cast<CustomizedHUD>(v))
            hud->setLabelText(progressText(saved));
}

void LDWFMapViewController::offlineDownloadFinished(std::size_t saved)
{
    showHUDMsg("已保存" + std::to_string(saved) + "个WiFi，可离线使用", 0);
}

void LDWFMapViewController::offlineDownloadFailed(std::size_t saved)
{
    if (saved == 0)
        showHUDMsg("请连接网络后重试", 0);
    else
        showHUDMsg("下载未完成，已保存" + std::to_string(saved) + "个WiFi，可离线使用", 0);
}
