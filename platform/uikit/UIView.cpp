/*
 * Implements the base view: geometry held as centre, bounds and transform, the owned subview tree,
 * coordinate conversion through a chain of per-view transforms up to the root, invalidation that
 * marks layout or reports dirty window rects, hit testing, and implicit animations. Every
 * animatable setter calls recordAnimation first. Inside an animation block, recordAnimation
 * snapshots the value currently on screen as the start, while the model value jumps straight to
 * its target. The presentation getters then interpolate between the two. Animation blocks nest
 * through one static context stack, so a change uses the innermost block's duration, delay and
 * curve.
 */
#include "platform/uikit/UIView.h"

#include "platform/foundation/Clock.h"
#include "platform/foundation/Environment.h"
#include "platform/foundation/MainLoop.h"
#include "platform/uikit/UIApplication.h"
#include "platform/uikit/UIGestureRecognizer.h"
#include "platform/uikit/UIUpdateCycle.h"
#include "platform/uikit/UIWindow.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace platform {

namespace {

// Property tags for animations; recordAnimation keeps one animation per property on a view.
enum Property { kCenter, kBounds, kAlpha, kTransform, kBackground };

// Settings of one animation block. A zero duration, which performWithoutAnimation pushes, makes
// changes apply at once.
struct AnimationContext {
    double duration;
    double delay;
    bool linear;
};
// A single function-local stack shared by all views, so nested blocks stack and the innermost one
// applies.
std::vector<AnimationContext>& contextStack()
{
    static std::vector<AnimationContext> stack;
    return stack;
}

double nowSeconds() { return env().clock->now(); }

double ease(double t, bool linear)
{
    t = std::clamp(t, 0.0, 1.0);
    if (linear)
        return t;
    return t < 0.5 ? 2 * t * t : 1 - 2 * (1 - t) * (1 - t);
}

CGAffineTransform mixTransform(const CGAffineTransform& a, const CGAffineTransform& b, double t)
{
    // Interpolate rotation by angle and the rest by component, so half turns stay rigid.
    double ra = a.rotationAngle(), rb = b.rotationAngle();
    // Scale is the length of the first column, so the result is always a rotation with one uniform
    // scale; shear and unequal x and y scales are not carried over.
    double sa = std::hypot(a.a, a.b), sb = std::hypot(b.a, b.b);
    // Takes the shortest signed angle in (-π, π], so going from 350° to 10° turns +20° rather than
    // −340°.
    double da = rb - ra;
    while (da > M_PI)
        da -= 2 * M_PI;
    while (da <= -M_PI)
        da += 2 * M_PI;
    // An exact half turn could go either way, so its sign is taken from which raw angle is larger.
    if (std::abs(std::abs(da) - M_PI) < 1e-9)
        da = rb >= ra ? M_PI : -M_PI;
    double s = sa + (sb - sa) * t;
    CGAffineTransform r = CGAffineTransformMakeRotation(ra + da * t);
    r.a *= s;
    r.b *= s;
    r.c *= s;
    r.d *= s;
    r.tx = a.tx + (b.tx - a.tx) * t;
    r.ty = a.ty + (b.ty - a.ty) * t;
    return r;
}

} // namespace

// One pending change: the start value for `property`, plus its timing. The end value is always the
// view's current model value, read each time the animation is interpolated.
struct UIView::Animation {
    int property;
    CGPoint center;
    CGRect bounds;
    double alpha;
    CGAffineTransform transform;
    std::optional<Color> background;
    double begin;
    double duration;
    bool linear;
    // A zero duration counts as finished. Before begin, the clamped ease gives 0, so the start
    // value shows during a delay.
    double progress(double now) const { return duration <= 0 ? 1 : ease((now - begin) / duration, linear); }
    // Counts as running from the moment it is recorded, including the delay, until begin plus
    // duration.
    bool running(double now) const { return now < begin + duration; }
};

// The bounds origin is zero and the centre is the frame's midpoint. For example, frame
// (10,20,100,50) gives centre (60,45) and bounds (0,0,100,50).
UIView::UIView(CGRect frame)
{
    m_bounds = CGRectMake(0, 0, frame.width(), frame.height());
    m_center = {frame.midX(), frame.midY()};
}

// Subviews can outlive this view through other owners, so their back pointers are cleared and they
// no longer refer to it.
UIView::~UIView()
{
    for (auto& s : m_subviews)
        s->m_superview = nullptr;
}

// ---- geometry ----

CGRect UIView::frame() const
{
    // Centres the bounds size on the origin, applies the transform, then moves the result to the
    // centre. The frame is therefore the bounding box of the transformed bounds; a 100×100 view
    // rotated 45° has a frame of about 141×141.
    CGRect local = CGRectMake(-m_bounds.width() / 2, -m_bounds.height() / 2, m_bounds.width(), m_bounds.height());
    CGRect r = m_transform.isIdentity() ? local : CGRectApplyAffineTransform(local, m_transform);
    return r.offsetBy(m_center.x, m_center.y);
}

// Records both centre and bounds before either changes, so an animation starts from the shown
// values.
void UIView::setFrame(const CGRect& f)
{
    assertMainThread("UIView::setFrame");
    // The old window rect is taken before the change, so that both the old area and the new area
    // get repainted.
    CGRect old = rectInWindow();
    CGSize oldSize = m_bounds.size;
    recordAnimation(kCenter);
    recordAnimation(kBounds);
    m_center = {f.midX(), f.midY()};
    // With a non-identity transform only the centre follows the new frame, and the bounds size
    // stays as it was.
    if (m_transform.isIdentity()) {
        m_bounds.size = f.size;
    }
    // Only a size change resizes subviews and requests layout; a pure move only repaints.
    if (!(oldSize == m_bounds.size)) {
        autoresizeSubviews(oldSize);
        setNeedsLayout();
    }
    invalidateGeometry(old);
}

void UIView::setBounds(const CGRect& b)
{
    assertMainThread("UIView::setBounds");
    if (b == m_bounds)
        return;
    CGRect old = rectInWindow();
    CGSize oldSize = m_bounds.size;
    recordAnimation(kBounds);
    m_bounds = b;
    if (!(oldSize == b.size)) {
        autoresizeSubviews(oldSize);
        setNeedsLayout();
    }
    invalidateGeometry(old);
}

void UIView::setCenter(CGPoint c)
{
    assertMainThread("UIView::setCenter");
    if (c == m_center)
        return;
    CGRect old = rectInWindow();
    recordAnimation(kCenter);
    m_center = c;
    invalidateGeometry(old);
}

void UIView::setTransform(const CGAffineTransform& t)
{
    assertMainThread("UIView::setTransform");
    if (t == m_transform)
        return;
    CGRect old = rectInWindow();
    recordAnimation(kTransform);
    m_transform = t;
    invalidateGeometry(old);
}

void UIView::autoresizeSubviews(CGSize oldSize)
{
    if (!m_autoresizesSubviews)
        return;
    double dw = m_bounds.width() - oldSize.width, dh = m_bounds.height() - oldSize.height;
    for (auto& sub : m_subviews) {
        unsigned m = sub->m_autoresizingMask;
        if (m == UIViewAutoresizingNone)
            continue;
        CGRect f = sub->frame();
        // Shares `delta` among the flexible parts in proportion to their current lengths, or
        // equally when those lengths sum to zero. It returns the leading margin's share and the
        // size's share; the trailing margin takes the rest implicitly. For example, width grows by
        // 60 with left margin 20, width 100 and right margin 30, all flexible: the sum is 150, the
        // left margin gets +8, the width +40 and the right margin +12.
        auto distribute = [](double delta, double total, bool flexA, double a, bool flexB, double b, bool flexC,
                             double c, double& outA, double& outB) {
            double sum = (flexA ? a : 0) + (flexB ? b : 0) + (flexC ? c : 0);
            int n = int(flexA) + int(flexB) + int(flexC);
            outA = outB = 0;
            if (n == 0)
                return;
            if (sum > 0) {
                outA = flexA ? delta * a / sum : 0;
                outB = flexB ? delta * b / sum : 0;
            } else {
                outA = flexA ? delta / n : 0;
                outB = flexB ? delta / n : 0;
            }
            (void)total;
        };
        double left, width, top, height;
        distribute(dw, oldSize.width, m & UIViewAutoresizingFlexibleLeftMargin, f.x(),
                   m & UIViewAutoresizingFlexibleWidth, f.width(), m & UIViewAutoresizingFlexibleRightMargin,
                   oldSize.width - f.maxX(), left, width);
        distribute(dh, oldSize.height, m & UIViewAutoresizingFlexibleTopMargin, f.y(),
                   m & UIViewAutoresizingFlexibleHeight, f.height(), m & UIViewAutoresizingFlexibleBottomMargin,
                   oldSize.height - f.maxY(), top, height);
        // Subviews change through setFrame, so their own autoresizing and animation recording run
        // as well.
        if (left != 0 || width != 0 || top != 0 || height != 0)
            sub->setFrame(CGRectMake(f.x() + left, f.y() + top, f.width() + width, f.height() + height));
    }
}

// ---- look ----

void UIView::setBackgroundColor(std::optional<Color> c)
{
    assertMainThread("UIView::setBackgroundColor");
    // An unchanged value returns before recording, so setting the same colour inside an animation
    // block leaves a running animation untouched.
    if (c == m_backgroundColor)
        return;
    recordAnimation(kBackground);
    m_backgroundColor = c;
    setNeedsDisplay();
}

void UIView::setAlpha(double a)
{
    assertMainThread("UIView::setAlpha");
    // The value is clamped before the comparison, so setting 1.5 on a view whose alpha is already
    // 1 does nothing.
    a = std::clamp(a, 0.0, 1.0);
    if (a == m_alpha)
        return;
    recordAnimation(kAlpha);
    m_alpha = a;
    setNeedsDisplay();
}

void UIView::setHidden(bool h)
{
    assertMainThread("UIView::setHidden");
    if (h == m_hidden)
        return;
    // Hidden is not animated: there is no recordAnimation call, so the change shows on the next
    // paint.
    m_hidden = h;
    setNeedsDisplay();
}

void UIView::setContentMode(UIViewContentMode m)
{
    assertMainThread("UIView::setContentMode");
    m_contentMode = m;
    setNeedsDisplay();
}

// ---- hierarchy ----

std::shared_ptr<UIView> UIView::superview() const
{
    // Returns null when the parent is not owned by a shared_ptr, because weak_from_this is then
    // empty.
    return m_superview ? m_superview->weak_from_this().lock() : nullptr;
}

// Announces the new superview, then walks the whole subtree so that each view gets
// didMoveToWindow.
void UIView::attachTo(UIView* parent)
{
    m_superview = parent;
    didMoveToSuperview();
    windowChanged();
}

// Runs for every view in the subtree on each attach and detach, even when the window itself stays
// the same.
void UIView::windowChanged()
{
    didMoveToWindow();
    for (auto& s : m_subviews)
        s->windowChanged();
}

void UIView::detachFromParent()
{
    UIView* parent = m_superview;
    if (!parent)
        return;
    // Repaints while still inside the window, so the area the view covered is redrawn without it.
    setNeedsDisplay();
    parent->willRemoveSubview(this);
    auto& subs = parent->m_subviews;
    auto keep = weak_from_this().lock(); // stay alive until detached
    subs.erase(std::remove_if(subs.begin(), subs.end(), [this](auto& s) { return s.get() == this; }), subs.end());
    m_superview = nullptr;
    // A view removed from its parent gives up first responder.
    if (isFirstResponder())
        resignFirstResponder();
    didMoveToSuperview();
    windowChanged();
}

void UIView::addSubview(const std::shared_ptr<UIView>& view) { insertSubview(view, m_subviews.size()); }

void UIView::insertSubview(const std::shared_ptr<UIView>& view, std::size_t index)
{
    assertMainThread("UIView::insertSubview");
    if (!view || view.get() == this)
        return;
    // Holds a reference to the view while it is taken out of a subview list.
    auto keep = view;
    // Re-adding an existing subview only reorders it, with no detach, attach or window callbacks.
    // The index is adjusted for the removal. For example, moving B to index 3 in [A,B,C,D] erases
    // it to get [A,C,D] and inserts it at 2, giving [A,C,B,D].
    if (view->m_superview == this) {
        auto it = std::find(m_subviews.begin(), m_subviews.end(), view);
        std::size_t at = std::size_t(it - m_subviews.begin());
        m_subviews.erase(it);
        if (index > at)
            --index;
        // An index past the end appends the view on top.
        m_subviews.insert(m_subviews.begin() + long(std::min(index, m_subviews.size())), view);
        view->setNeedsDisplay();
        return;
    }
    // A view coming from another parent is detached there first, with its callbacks, before it is
    // attached here.
    view->detachFromParent();
    m_subviews.insert(m_subviews.begin() + long(std::min(index, m_subviews.size())), view);
    view->attachTo(this);
    didAddSubview(view.get());
    // Layout and display are requested for the new subview, since its superview and window have
    // changed.
    view->setNeedsLayout();
    view->setNeedsDisplay();
}

void UIView::insertSubviewBelowSubview(const std::shared_ptr<UIView>& view, const std::shared_ptr<UIView>& sibling)
{
    // An unknown sibling puts the view at the back, at index 0.
    auto it = std::find(m_subviews.begin(), m_subviews.end(), sibling);
    insertSubview(view, it == m_subviews.end() ? 0 : std::size_t(it - m_subviews.begin()));
}

void UIView::insertSubviewAboveSubview(const std::shared_ptr<UIView>& view, const std::shared_ptr<UIView>& sibling)
{
    // An unknown sibling puts the view on top.
    auto it = std::find(m_subviews.begin(), m_subviews.end(), sibling);
    insertSubview(view, it == m_subviews.end() ? m_subviews.size() : std::size_t(it - m_subviews.begin()) + 1);
}

void UIView::removeFromSuperview()
{
    assertMainThread("UIView::removeFromSuperview");
    detachFromParent();
}

void UIView::bringSubviewToFront(const std::shared_ptr<UIView>& view)
{
    if (view && view->m_superview == this)
        insertSubview(view, m_subviews.size());
}

void UIView::sendSubviewToBack(const std::shared_ptr<UIView>& view)
{
    if (view && view->m_superview == this)
        insertSubview(view, 0);
}

// Searches depth first in pre-order, so this view is checked before any descendant. Because the
// default tag is 0, looking up 0 finds the first view whose tag was never set.
std::shared_ptr<UIView> UIView::viewWithTag(long tag)
{
    if (m_tag == tag)
        return shared_from_this();
    for (auto& s : m_subviews)
        if (auto v = s->viewWithTag(tag))
            return v;
    return nullptr;
}

// A view counts as its own descendant.
bool UIView::isDescendantOfView(const UIView* view) const
{
    for (const UIView* v = this; v; v = v->m_superview)
        if (v == view)
            return true;
    return false;
}

// Walks up to the root and returns null unless that root is a UIWindow, so a detached subtree has
// no window.
UIWindow* UIView::window() const
{
    const UIView* v = this;
    while (v->m_superview)
        v = v->m_superview;
    return dynamic_cast<UIWindow*>(const_cast<UIView*>(v));
}

// ---- coordinates ----

CGAffineTransform UIView::toSuperviewTransform() const
{
    // Moves the bounds centre to the origin, applies the transform about that point, then moves to
    // the centre in the superview; the bounds origin therefore shifts the content. For example,
    // bounds (0,0,100,50) with centre (60,45) and no transform maps point (0,0) to (10,20).
    return CGAffineTransformMakeTranslation(-m_bounds.x() - m_bounds.width() / 2, -m_bounds.y() - m_bounds.height() / 2)
        .concat(m_transform)
        .concat(CGAffineTransformMakeTranslation(m_center.x, m_center.y));
}

namespace {
// Composes each view's transform from this one up to the root but not including it, innermost
// first, so the result maps into the root's coordinates. The root's own centre and transform are
// never applied.
CGAffineTransform toRoot(const UIView* v)
{
    CGAffineTransform t;
    for (; v && v->superviewPointer(); v = v->superviewPointer())
        t = t.concat(v->toSuperviewTransform());
    return t;
}
} // namespace

// A null view means the root. Otherwise the point goes through root coordinates and then through
// the inverse of the target's chain.
CGPoint UIView::convertPointToView(CGPoint p, const UIView* view) const
{
    CGPoint r = toRoot(this).apply(p);
    return view ? toRoot(view).inverted().apply(r) : r;
}

CGPoint UIView::convertPointFromView(CGPoint p, const UIView* view) const
{
    CGPoint r = view ? toRoot(view).apply(p) : p;
    return toRoot(this).inverted().apply(r);
}

CGRect UIView::convertRectToView(const CGRect& r, const UIView* view) const
{
    CGAffineTransform t = toRoot(this);
    if (view)
        t = t.concat(toRoot(view).inverted());
    return CGRectApplyAffineTransform(r, t);
}

CGRect UIView::convertRectFromView(const CGRect& r, const UIView* view) const
{
    CGAffineTransform t = view ? toRoot(view) : CGAffineTransform{};
    t = t.concat(toRoot(this).inverted());
    return CGRectApplyAffineTransform(r, t);
}

// A view with no superview gives an empty rect.
CGRect UIView::rectInWindow() const
{
    if (!m_superview)
        return {};
    return convertRectToView(m_bounds, nullptr);
}

// ---- layout and display ----

void UIView::setNeedsLayout()
{
    assertMainThread("UIView::setNeedsLayout");
    m_needsLayout = true;
    UIUpdateCycle::current().requestUpdate();
}

// Parents lay out before children, so layoutSubviews can resize children whose own layout then
// runs in the same pass.
void UIView::layoutIfNeeded()
{
    assertMainThread("UIView::layoutIfNeeded");
    if (m_needsLayout) {
        m_needsLayout = false;
        layoutSubviews();
    }
    // Copy: layout may add or remove subviews.
    auto subs = m_subviews;
    for (auto& s : subs)
        s->layoutIfNeeded();
}

// Keeps the frame's origin and applies the fitted size. With the default sizeThatFits the size is
// unchanged.
void UIView::sizeToFit()
{
    CGSize s = sizeThatFits(m_bounds.size);
    CGRect f = frame();
    setFrame(CGRectMake(f.x(), f.y(), s.width, s.height));
}

// Covers the whole bounds, in the view's own coordinates including the bounds origin.
void UIView::setNeedsDisplay() { setNeedsDisplayInRect(m_bounds); }

// Without a window nothing is recorded. insertSubview asks for display again when the view is
// added.
void UIView::setNeedsDisplayInRect(const CGRect& r)
{
    assertMainThread("UIView::setNeedsDisplayInRect");
    if (UIWindow* w = window()) {
        // Shadows and borders may reach past the bounds.
        double grow = m_layer.shadowOpacity() > 0 ? m_layer.shadowRadius() * 2 +
                std::abs(m_layer.shadowOffset().width) + std::abs(m_layer.shadowOffset().height)
                                                  : 0;
        // For example, shadow radius 4 with offset (2,3) grows the rect by 13 on every side before
        // it is converted to window coordinates.
        w->addDirtyRect(convertRectToView(r.insetBy(-grow, -grow), nullptr));
    }
}

// Dirties the old window rect, and through setNeedsDisplay the new one, so both the uncovered area
// and the newly covered area repaint.
void UIView::invalidateGeometry(const CGRect& oldRect)
{
    if (UIWindow* w = window()) {
        w->addDirtyRect(oldRect);
        setNeedsDisplay();
    }
}

// ---- touches ----

bool UIView::pointInside(CGPoint p) const { return m_bounds.contains(p); }

// A hidden view, one with interaction off, alpha below 0.01, or a point outside its bounds rejects
// its whole subtree, so parts of subviews that stick out of this view cannot be hit. Subviews are
// tried front to back, last first. The check uses the model alpha, not the animated one.
std::shared_ptr<UIView> UIView::hitTest(CGPoint p)
{
    if (m_hidden || !m_userInteractionEnabled || m_alpha < 0.01 || !pointInside(p))
        return nullptr;
    for (auto it = m_subviews.rbegin(); it != m_subviews.rend(); ++it) {
        auto sub = *it;
        // Converts the point to root coordinates and back into the subview's coordinates, which
        // accounts for the subview's bounds origin and transform.
        CGPoint q = toRoot(sub.get()).inverted().apply(toRoot(this).apply(p));
        if (auto hit = sub->hitTest(q))
            return hit;
    }
    return shared_from_this();
}

// By default the touch goes up the superview chain; a view with no superview drops it.
void UIView::touchesBegan(const UITouch& t)
{
    if (m_superview)
        m_superview->touchesBegan(t);
}
void UIView::touchesMoved(const UITouch& t)
{
    if (m_superview)
        m_superview->touchesMoved(t);
}
void UIView::touchesEnded(const UITouch& t)
{
    if (m_superview)
        m_superview->touchesEnded(t);
}
void UIView::touchesCancelled(const UITouch& t)
{
    if (m_superview)
        m_superview->touchesCancelled(t);
}

// A recogniser belongs to one view, so adding it here moves it from its previous view. It is given
// a weak reference, which is empty if this view is not owned by a shared_ptr.
void UIView::addGestureRecognizer(const std::shared_ptr<UIGestureRecognizer>& g)
{
    if (!g)
        return;
    if (auto old = g->view())
        old->removeGestureRecognizer(g);
    m_gestureRecognizers.push_back(g);
    g->setView(weak_from_this());
}

void UIView::removeGestureRecognizer(const std::shared_ptr<UIGestureRecognizer>& g)
{
    auto& v = m_gestureRecognizers;
    v.erase(std::remove(v.begin(), v.end(), g), v.end());
    if (g)
        g->setView({});
}

// A null view gives window coordinates.
CGPoint UITouch::locationInView(const UIView* v) const
{
    return v ? v->convertPointFromView(windowLocation, nullptr) : windowLocation;
}
CGPoint UITouch::previousLocationInView(const UIView* v) const
{
    return v ? v->convertPointFromView(previousWindowLocation, nullptr) : previousWindowLocation;
}

// ---- first responder ----

bool UIView::becomeFirstResponder()
{
    // Fails when the class cannot take focus or when the current holder refuses to resign. A view
    // that is already first responder succeeds without resigning.
    if (!canBecomeFirstResponder())
        return false;
    // The previous holder gives the focus up first, so its end of editing is announced.
    auto& app = UIApplication::sharedApplication();
    if (auto old = app.firstResponder(); old && old.get() != this && !old->resignFirstResponder())
        return false;
    app.setFirstResponder(weak_from_this());
    return true;
}

bool UIView::resignFirstResponder()
{
    // Always returns true, and clears the application's responder only if this view holds it.
    auto& app = UIApplication::sharedApplication();
    if (isFirstResponder())
        app.setFirstResponder({});
    return true;
}

bool UIView::isFirstResponder() const
{
    auto r = UIApplication::sharedApplication().firstResponder();
    return r.get() == this;
}

// ---- animations ----

void UIView::animateWithDuration(double duration, const std::function<void()>& animations,
                                 std::function<void(bool)> completion)
{
    animateWithDuration(duration, 0, UIViewAnimationOptions::None, animations, std::move(completion));
}

void UIView::animateWithDuration(double duration, double delay, UIViewAnimationOptions options,
                                 const std::function<void()>& animations, std::function<void(bool)> completion)
{
    // Negative duration and delay count as zero. Any options other than exactly CurveLinear use
    // the ease curve.
    contextStack().push_back(
        {std::max(0.0, duration), std::max(0.0, delay), options == UIViewAnimationOptions::CurveLinear});
    if (animations)
        animations();
    // The context is popped straight after the block, so only changes made synchronously inside it
    // animate.
    contextStack().pop_back();
    double total = std::max(0.0, duration) + std::max(0.0, delay);
    // Extends the cycle's animation end time and requests an update even when the block changed
    // nothing.
    UIUpdateCycle::current().noteAnimationUntil(nowSeconds() + total);
    UIUpdateCycle::current().requestUpdate();
    if (!completion)
        return;
    // The completion always comes later, on the main loop, even for no duration.
    if (total <= 0)
        MainLoop::main().post([completion = std::move(completion)] { completion(true); });
    else
        MainLoop::main().after(total, [completion = std::move(completion)] { completion(true); });
}

// Pushes a zero-duration context, so changes made inside apply at once even within an enclosing
// animation block.
void UIView::performWithoutAnimation(const std::function<void()>& changes)
{
    contextStack().push_back({0, 0, false});
    changes();
    contextStack().pop_back();
}

// Each setter calls this before changing its model value. When an animating context is on top of
// the stack, it snapshots what the screen shows now, so an interrupted animation continues from
// where it is instead of jumping. For example, a centre halfway from 0 to 100 that is retargeted
// to 200 starts its new animation from 50.
void UIView::recordAnimation(int property)
{
    auto& stack = contextStack();
    double now = nowSeconds();
    std::unique_ptr<Animation> a;
    if (!stack.empty() && stack.back().duration > 0) {
        a = std::make_unique<Animation>();
        a->property = property;
        a->center = presentationCenter(now);
        a->bounds = presentationBounds(now);
        // The stored start excludes the layer's animated opacity, because presentationAlpha
        // multiplies that factor back in. The 1e-9 floor keeps the division away from zero.
        a->alpha = presentationAlpha(now) / std::max(1e-9, m_layer.animatedOpacity(now));
        a->transform = m_transform;
        // If a transform animation is running, the transform shown now becomes the start value.
        for (auto& x : m_animations)
            if (x->property == kTransform && x->running(now))
                a->transform = mixTransform(x->transform, m_transform, x->progress(now));
        a->background = presentationBackgroundColor(now);
        // A delay moves begin into the future, and the start value is shown until then.
        a->begin = now + stack.back().delay;
        a->duration = stack.back().duration;
        a->linear = stack.back().linear;
    }
    // Prunes finished animations and replaces any earlier animation of the same property. Outside
    // an animation block, that earlier animation is simply dropped, so the property jumps to its
    // new value.
    m_animations.erase(std::remove_if(m_animations.begin(), m_animations.end(),
                                      [&](auto& x) { return !x->running(now) || x->property == property; }),
                       m_animations.end());
    if (a)
        m_animations.push_back(std::move(a));
}

// True while any of the view's own animations, including one still in its delay, the layer's
// animations or the subclass's content is moving.
bool UIView::hasRunningAnimations(double now) const
{
    for (auto& a : m_animations)
        if (a->running(now))
            return true;
    return m_layer.hasRunningAnimations() || isAnimatingContent();
}

// Mixes the start value and the model value linearly by the eased progress.
CGPoint UIView::presentationCenter(double now) const
{
    for (auto& a : m_animations)
        if (a->property == kCenter && a->running(now)) {
            double t = a->progress(now);
            return {a->center.x + (m_center.x - a->center.x) * t, a->center.y + (m_center.y - a->center.y) * t};
        }
    return m_center;
}

CGRect UIView::presentationBounds(double now) const
{
    for (auto& a : m_animations)
        if (a->property == kBounds && a->running(now)) {
            double t = a->progress(now);
            auto mix = [t](double x, double y) { return x + (y - x) * t; };
            return CGRectMake(mix(a->bounds.x(), m_bounds.x()), mix(a->bounds.y(), m_bounds.y()),
                              mix(a->bounds.width(), m_bounds.width()), mix(a->bounds.height(), m_bounds.height()));
        }
    return m_bounds;
}

// The result is also scaled by the layer's animated opacity, even when no view animation is
// running.
double UIView::presentationAlpha(double now) const
{
    double alpha = m_alpha;
    for (auto& a : m_animations)
        if (a->property == kAlpha && a->running(now))
            alpha = a->alpha + (m_alpha - a->alpha) * a->progress(now);
    return alpha * m_layer.animatedOpacity(now);
}

CGAffineTransform UIView::presentationTransform(double now) const
{
    CGAffineTransform t = m_transform;
    for (auto& a : m_animations)
        if (a->property == kTransform && a->running(now))
            t = mixTransform(a->transform, m_transform, a->progress(now));
    // A layer spin is applied before the view's transform.
    double spin = m_layer.animatedRotation(now);
    return spin != 0 ? CGAffineTransformMakeRotation(spin).concat(t) : t;
}

std::optional<Color> UIView::presentationBackgroundColor(double now) const
{
    for (auto& a : m_animations)
        if (a->property == kBackground && a->running(now)) {
            // A missing colour on either side animates from or to clear.
            Color from = a->background.value_or(Color::clearColor());
            Color to = m_backgroundColor.value_or(Color::clearColor());
            return from.interpolate(to, a->progress(now));
        }
    return m_backgroundColor;
}

// ---- description ----

std::string UIView::describe() const
{
    // Adds optional parts only when they differ from the defaults: the tag when non-zero, the text
    // when there is any, alpha below 1 with two significant digits (0.5 prints as alpha=0.5), and
    // hidden.
    std::string s = className() + " " + frame().description();
    if (m_tag != 0)
        s += " tag=" + std::to_string(m_tag);
    if (auto text = descriptionText())
        s += " text=\"" + *text + "\"";
    if (m_alpha < 1) {
        char buf[32];
        std::snprintf(buf, sizeof buf, " alpha=%.2g", m_alpha);
        s += buf;
    }
    if (m_hidden)
        s += " hidden";
    return s;
}

std::string UIView::dumpTree(int depth) const
{
    // Indents by two spaces per level of depth.
    std::string out(std::size_t(depth) * 2, ' ');
    out += describe() + "\n";
    // A hidden view is listed, but its subviews are left out.
    if (m_hidden)
        return out;
    for (auto& s : m_subviews)
        out += s->dumpTree(depth + 1);
    return out;
}

} // namespace platform
