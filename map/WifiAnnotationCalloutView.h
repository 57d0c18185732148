#pragma once
// The white card above a tapped hotspot marker: the hotspot's name, its distance and
// its place. It lays out its content for the frame it is built with and reports every
// tap on it to its delegate; the map screen fills the texts.
#include "map/WifiAnnotationCalloutViewDelegate.h"
#include "platform/mapkit/MAAnnotationView.h"
#include "platform/uikit/UIGestureRecognizer.h"
#include "platform/uikit/UIImageView.h"
#include "platform/uikit/UILabel.h"

#include <memory>
#include <string>

class WifiAnnotationCalloutView : public platform::UIView, public platform::UIGestureRecognizerDelegate {
public:
    explicit WifiAnnotationCalloutView(platform::CGRect frame);
    ~WifiAnnotationCalloutView() override;
    // The tap recogniser needs the view's shared owner, so views are made here.
    static std::shared_ptr<WifiAnnotationCalloutView> initWithFrame(platform::CGRect frame);

    std::shared_ptr<WifiAnnotationCalloutViewDelegate> delegate() const { return m_delegate.lock(); }
    void setDelegate(std::weak_ptr<WifiAnnotationCalloutViewDelegate> delegate) { m_delegate = std::move(delegate); }
    const std::shared_ptr<mapkit::MAAnnotationView>& annotationView() const { return m_annotationView; }
    void setAnnotationView(std::shared_ptr<mapkit::MAAnnotationView> view) { m_annotationView = std::move(view); }
    const std::shared_ptr<platform::UILabel>& titleLabel() const { return m_titleLabel; }
    const std::shared_ptr<platform::UILabel>& distanceLabel() const { return m_distanceLabel; }
    const std::shared_ptr<platform::UILabel>& locationText() const { return m_locationText; }
    const std::shared_ptr<platform::UIImageView>& pointerView() const { return m_pointer; }

    void updateDistanceWithText(const std::string& text);
    void onTap();
    bool gestureRecognizerShouldBegin(platform::UIGestureRecognizer& g) override;

    std::string className() const override { return "WifiAnnotationCalloutView"; }

private:
    void addTapRecognizer();

    std::weak_ptr<WifiAnnotationCalloutViewDelegate> m_delegate;
    std::shared_ptr<mapkit::MAAnnotationView> m_annotationView;
    std::shared_ptr<platform::UILabel> m_titleLabel;
    std::shared_ptr<platform::UILabel> m_distanceLabel;
    std::shared_ptr<platform::UILabel> m_locationText;
    std::shared_ptr<platform::UIImageView> m_pointer;
};
