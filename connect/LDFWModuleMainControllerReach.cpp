// How far the joined network reaches: the header's connectivity line and the login
// button of a captive portal.
#include "connect/LDFWModuleMainController.h"

#include "platform/foundation/Clock.h"
#include "platform/foundation/Environment.h"
#include "platform/foundation/NSNotificationCenter.h"
#include "platform/uikit/UIApplication.h"
#include "platform/wifi/ConnectivityMonitor.h"

using namespace platform;

void LDFWModuleMainController::observeConnectivity()
{
    std::weak_ptr<LDFWModuleMainController> weak = self();
    // Posted on the main thread.
    NSNotificationCenter::defaultCenter().addObserver(this, ConnectivityMonitor::didChangeNotification,
                                                      [weak](const NSNotification&) {
                                                          if (auto s = weak.lock())
                                                              s->showConnectivity();
                                                      });
    _currentWiFiStatusView->loginButton()->addTarget(self(), &LDFWModuleMainController::loginPortal,
                                                     UIControlEventTouchUpInside);
}

void LDFWModuleMainController::showConnectivity()
{
    assertMainThread("LDFWModuleMainController::showConnectivity");
    // Joining shows its animation, and a join's outcome has its 5 s first.
    if (!_currentWiFiStatusView || _connectting || env().clock->now() < m_outcomeUntil ||
        !_currentWiFiStatusView->onSecondPage())
        return;
    _currentWiFiStatusView->showConnectivity(ConnectivityMonitor::sharedInstance()->state());
}

void LDFWModuleMainController::loginPortal()
{
    UIApplication::sharedApplication().openURL(ConnectivityMonitor::checkAddress());
}
