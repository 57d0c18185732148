/*
 * Receiver of a hotspot callout's taps: one call for a tap on the card, one for its accessory
 * view.
 */
#pragma once
class WifiAnnotationCalloutView;

class WifiAnnotationCalloutViewDelegate {
public:
    virtual ~WifiAnnotationCalloutViewDelegate() = default;
    virtual void calloutViewDidTap(WifiAnnotationCalloutView& calloutView) = 0;
    virtual void calloutViewDidAccessoryViewTap(WifiAnnotationCalloutView& calloutView) = 0;
};
