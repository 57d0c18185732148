// How far the joined network reaches: the header's connectivity line, the login button
// of a captive portal, and the message of a search a portal answered.
#include "app/AppViewController.h"

#include "platform/foundation/ForeignAnswers.h"
#include "platform/foundation/NSNotificationCenter.h"
#include "platform/uikit/UIApplication.h"
#include "platform/wifi/ConnectivityMonitor.h"
#include "ui/ConnectivityLine.h"

using namespace platform;

void AppViewController::observeConnectivity()
{
    std::weak_ptr<AppViewController> weak = self();
    // Posted on the main thread. Unlike the network's name, this line follows at once.
    NSNotificationCenter::defaultCenter().addObserver(this, ConnectivityMonitor::didChangeNotification,
                                                      [weak](const NSNotification&) {
                                                          if (auto s = weak.lock())
                                                              s->showConnectivity();
                                                      });
    _currentWiFiStatusView->loginButton()->addTarget(self(), &AppViewController::loginPortal,
                                                     UIControlEventTouchUpInside);
}

void AppViewController::showConnectivity()
{
    assertMainThread("AppViewController::showConnectivity");
    if (_currentWiFiStatusView)
        _currentWiFiStatusView->showConnectivity(ConnectivityMonitor::sharedInstance()->state());
}

void AppViewController::loginPortal()
{
    UIApplication::sharedApplication().openURL(ConnectivityMonitor::checkAddress());
}

std::string AppViewController::searchFailureMessage() const
{
    if (ConnectivityMonitor::sharedInstance()->state() == Connectivity::Portal && ForeignAnswers::lastWasForeign())
        return ConnectivityLine::kPortal;
    return "请连接网络后重试";
}
