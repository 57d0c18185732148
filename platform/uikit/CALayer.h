#pragma once
// The drawing attributes of a view's layer: corner radius, border, shadow, clipping,
// and key-path animations that run on their own (an endless rotation, a fade).
// A layer belongs to exactly one view; changing it asks that view to be redrawn.
#include "platform/uikit/UIKitTypes.h"

#include <map>
#include <memory>
#include <string>

namespace platform {

class UIView;
class Image;

// A repeating animation of one key path: "transform.rotation.z" (also
// "transform.rotation") in radians, or "opacity".
struct CABasicAnimation {
    std::string keyPath;
    double fromValue = 0;
    double toValue = 0;
    double duration = 0.25;
    double repeatCount = 1; // a huge value repeats for good
    bool cumulative = false;
    static CABasicAnimation animationWithKeyPath(std::string keyPath)
    {
        CABasicAnimation a;
        a.keyPath = std::move(keyPath);
        return a;
    }
};

class CALayer {
public:
    explicit CALayer(UIView& view)
        : m_view(view)
    {
    }

    double cornerRadius() const { return m_cornerRadius; }
    void setCornerRadius(double r);
    bool masksToBounds() const { return m_masksToBounds; }
    void setMasksToBounds(bool m);
    double borderWidth() const { return m_borderWidth; }
    void setBorderWidth(double w);
    Color borderColor() const { return m_borderColor; }
    void setBorderColor(const Color& c);
    Color shadowColor() const { return m_shadowColor; }
    void setShadowColor(const Color& c);
    CGSize shadowOffset() const { return m_shadowOffset; }
    void setShadowOffset(CGSize s);
    double shadowOpacity() const { return m_shadowOpacity; }
    void setShadowOpacity(double o);
    double shadowRadius() const { return m_shadowRadius; }
    void setShadowRadius(double r);
    double contentsScale() const { return m_contentsScale; }
    void setContentsScale(double s) { m_contentsScale = s; }
    // The view's transform (rotation, scale) as the layer sees it.
    CGAffineTransform affineTransform() const;
    void setAffineTransform(const CGAffineTransform& t);
    // Image contents drawn over the background, placed by the gravity (content mode).
    std::shared_ptr<Image> contents() const { return m_contents; }
    void setContents(std::shared_ptr<Image> image);
    UIViewContentMode contentsGravity() const { return m_gravity; }
    void setContentsGravity(UIViewContentMode g);

    void addAnimation(const CABasicAnimation& animation, const std::string& key);
    void removeAnimationForKey(const std::string& key);
    void removeAllAnimations();
    bool hasAnimationForKey(const std::string& key) const;
    bool hasRunningAnimations() const;
    // Extra rotation and opacity factor the running animations give at time `now`.
    double animatedRotation(double now) const;
    double animatedOpacity(double now) const;

private:
    struct Running {
        CABasicAnimation animation;
        double begin;
    };
    void changed();
    UIView& m_view;
    double m_cornerRadius = 0;
    bool m_masksToBounds = false;
    double m_borderWidth = 0;
    Color m_borderColor = Color::blackColor();
    Color m_shadowColor = Color::blackColor();
    CGSize m_shadowOffset{0, -3};
    double m_shadowOpacity = 0;
    double m_shadowRadius = 3;
    double m_contentsScale = 1;
    std::shared_ptr<Image> m_contents;
    UIViewContentMode m_gravity = UIViewContentMode::ScaleToFill;
    std::map<std::string, Running> m_animations;
};

} // namespace platform
