/*
 * Stores a layer's drawing attributes and its running key-path animations; every setter stores its
 * value and asks the owning view to redraw. Animations are kept by key, each with its start time
 * from the environment clock. The drawing side samples them at a given time through
 * animatedRotation and animatedOpacity, so no per-frame state is kept here.
 */
#include "platform/uikit/CALayer.h"

#include "platform/foundation/Clock.h"
#include "platform/foundation/Environment.h"
#include "platform/uikit/UIUpdateCycle.h"
#include "platform/uikit/UIView.h"

#include <cmath>

namespace platform {

void CALayer::changed() { m_view.contentChanged(); }

void CALayer::setCornerRadius(double r)
{
    m_cornerRadius = r;
    changed();
}
void CALayer::setMasksToBounds(bool m)
{
    m_masksToBounds = m;
    changed();
}
void CALayer::setBorderWidth(double w)
{
    m_borderWidth = w;
    changed();
}
void CALayer::setBorderColor(const Color& c)
{
    m_borderColor = c;
    changed();
}
void CALayer::setShadowColor(const Color& c)
{
    m_shadowColor = c;
    changed();
}
void CALayer::setShadowOffset(CGSize s)
{
    m_shadowOffset = s;
    changed();
}
void CALayer::setShadowOpacity(double o)
{
    m_shadowOpacity = o;
    changed();
}
void CALayer::setShadowRadius(double r)
{
    m_shadowRadius = r;
    changed();
}
void CALayer::setContents(std::shared_ptr<Image> image)
{
    m_contents = std::move(image);
    changed();
}
void CALayer::setContentsGravity(UIViewContentMode g)
{
    m_gravity = g;
    changed();
}

CGAffineTransform CALayer::affineTransform() const { return m_view.transform(); }
void CALayer::setAffineTransform(const CGAffineTransform& t) { m_view.setTransform(t); }

void CALayer::addAnimation(const CABasicAnimation& animation, const std::string& key)
{
    // Adding under an existing key replaces that animation and restarts it from now.
    m_animations[key] = Running{animation, env().clock->now()};
    changed();
    UIUpdateCycle::current().requestUpdate();
}

void CALayer::removeAnimationForKey(const std::string& key)
{
    // Only an actual removal asks for a redraw.
    if (m_animations.erase(key))
        changed();
}

void CALayer::removeAllAnimations()
{
    if (!m_animations.empty()) {
        m_animations.clear();
        changed();
    }
}

bool CALayer::hasAnimationForKey(const std::string& key) const { return m_animations.count(key) > 0; }

bool CALayer::hasRunningAnimations() const
{
    double now = env().clock->now();
    // An animation counts as running until its begin time plus duration times repeatCount.
    for (auto& [key, r] : m_animations)
        if (now < r.begin + r.animation.duration * r.animation.repeatCount)
            return true;
    return false;
}

namespace {
// Value of a running animation at `now`, or nothing once it has finished.
bool valueAt(const CABasicAnimation& a, double begin, double now, double& value)
{
    // A zero or negative duration never yields a value, which also avoids dividing by it.
    if (a.duration <= 0)
        return false;
    double elapsed = now - begin;
    if (elapsed < 0 || elapsed >= a.duration * a.repeatCount)
        return false;
    // Example: from 0 to 2π over 1 s, with 2.25 s elapsed, cycles is 2 and t is 0.25, giving 0.5π.
    // Cumulative adds 2 × 2π for 4.5π, so each repeat continues where the last one ended.
    double cycles = std::floor(elapsed / a.duration);
    double t = elapsed / a.duration - cycles;
    value = a.fromValue + (a.toValue - a.fromValue) * t;
    if (a.cumulative)
        value += cycles * (a.toValue - a.fromValue);
    return true;
}
} // namespace

double CALayer::animatedRotation(double now) const
{
    double angle = 0, v;
    // Every running rotation animation on either key path adds to the angle; with none, the angle
    // is 0.
    for (auto& [key, r] : m_animations)
        if ((r.animation.keyPath == "transform.rotation.z" || r.animation.keyPath == "transform.rotation") &&
            valueAt(r.animation, r.begin, now, v))
            angle += v;
    return angle;
}

double CALayer::animatedOpacity(double now) const
{
    double o = 1, v;
    // Opacity animations multiply together starting from 1, so with none the factor is 1.
    for (auto& [key, r] : m_animations)
        if (r.animation.keyPath == "opacity" && valueAt(r.animation, r.begin, now, v))
            o *= v;
    return o;
}

} // namespace platform
