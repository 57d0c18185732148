#pragma once
// The base of every view. A view owns its subviews (drawn in order, last on top) and
// knows its superview only while attached. Geometry is kept as the platform keeps it:
// centre, bounds and transform, with the frame derived from them.
//
// Changes never draw at once: they mark the view as needing layout or display, and the
// update cycle (UIUpdateCycle) lays out and paints once per main-loop turn.
// Animations follow the platform's model: inside animateWithDuration the properties
// take their final values at once, the renderer interpolates from the old ones, and
// the completion runs on the main loop when the duration has passed.
#include "platform/uikit/CALayer.h"
#include "platform/uikit/UIKitTypes.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace platform {

class Canvas;
class UIWindow;
class UIGestureRecognizer;
struct UITouch;

class UIView : public std::enable_shared_from_this<UIView> {
public:
    explicit UIView(CGRect frame = {});
    virtual ~UIView();
    UIView(const UIView&) = delete;
    UIView& operator=(const UIView&) = delete;

    template <class T = UIView, class... Args> static std::shared_ptr<T> make(Args&&... args)
    {
        return std::make_shared<T>(std::forward<Args>(args)...);
    }

    // Geometry
    CGRect frame() const;
    virtual void setFrame(const CGRect& frame);
    CGRect bounds() const { return m_bounds; }
    virtual void setBounds(const CGRect& bounds);
    CGPoint center() const { return m_center; }
    void setCenter(CGPoint c);
    CGAffineTransform transform() const { return m_transform; }
    void setTransform(const CGAffineTransform& t);
    unsigned autoresizingMask() const { return m_autoresizingMask; }
    void setAutoresizingMask(unsigned mask) { m_autoresizingMask = mask; }
    bool autoresizesSubviews() const { return m_autoresizesSubviews; }
    void setAutoresizesSubviews(bool a) { m_autoresizesSubviews = a; }

    // Look
    std::optional<Color> backgroundColor() const { return m_backgroundColor; }
    virtual void setBackgroundColor(std::optional<Color> c);
    double alpha() const { return m_alpha; }
    void setAlpha(double a);
    bool isHidden() const { return m_hidden; }
    bool hidden() const { return m_hidden; }
    virtual void setHidden(bool h);
    bool clipsToBounds() const { return m_layer.masksToBounds(); }
    void setClipsToBounds(bool c) { m_layer.setMasksToBounds(c); }
    bool isOpaque() const { return m_opaque; }
    void setOpaque(bool o) { m_opaque = o; }
    UIViewContentMode contentMode() const { return m_contentMode; }
    void setContentMode(UIViewContentMode m);
    long tag() const { return m_tag; }
    void setTag(long t) { m_tag = t; }
    CALayer& layer() { return m_layer; }
    const CALayer& layer() const { return m_layer; }

    // Hierarchy
    std::shared_ptr<UIView> superview() const;
    UIView* superviewPointer() const { return m_superview; }
    const std::vector<std::shared_ptr<UIView>>& subviews() const { return m_subviews; }
    void addSubview(const std::shared_ptr<UIView>& view);
    void insertSubview(const std::shared_ptr<UIView>& view, std::size_t index);
    void insertSubviewBelowSubview(const std::shared_ptr<UIView>& view, const std::shared_ptr<UIView>& sibling);
    void insertSubviewAboveSubview(const std::shared_ptr<UIView>& view, const std::shared_ptr<UIView>& sibling);
    void removeFromSuperview();
    void bringSubviewToFront(const std::shared_ptr<UIView>& view);
    void sendSubviewToBack(const std::shared_ptr<UIView>& view);
    // This view or the first descendant (depth first, in order) with the tag.
    std::shared_ptr<UIView> viewWithTag(long tag);
    bool isDescendantOfView(const UIView* view) const;
    UIWindow* window() const;

    virtual void didAddSubview(UIView* subview) { }
    virtual void willRemoveSubview(UIView* subview) { }
    virtual void didMoveToSuperview() { }
    virtual void didMoveToWindow() { }

    // Coordinates
    CGPoint convertPointToView(CGPoint p, const UIView* view) const; // null: the window
    CGPoint convertPointFromView(CGPoint p, const UIView* view) const;
    CGRect convertRectToView(const CGRect& r, const UIView* view) const;
    CGRect convertRectFromView(const CGRect& r, const UIView* view) const;

    // Layout and display
    void setNeedsLayout();
    void layoutIfNeeded();
    bool needsLayout() const { return m_needsLayout; }
    virtual void layoutSubviews() { }
    virtual CGSize sizeThatFits(CGSize size) const { return bounds().size; }
    void sizeToFit();
    void setNeedsDisplay();
    void setNeedsDisplayInRect(const CGRect& r);
    // Draws the view's own content in its bounds' coordinates (background and border
    // are drawn around it by the renderer).
    virtual void drawRect(Canvas& canvas, const CGRect& rect) { }
    // True while something on the view moves by itself (frame animation, spinner).
    virtual bool isAnimatingContent() const { return false; }

    // Touches
    bool isUserInteractionEnabled() const { return m_userInteractionEnabled; }
    bool userInteractionEnabled() const { return m_userInteractionEnabled; }
    void setUserInteractionEnabled(bool e) { m_userInteractionEnabled = e; }
    bool isMultipleTouchEnabled() const { return false; }
    virtual std::shared_ptr<UIView> hitTest(CGPoint point);
    virtual bool pointInside(CGPoint point) const;
    // The default passes touches on to the superview, as the responder chain does.
    virtual void touchesBegan(const UITouch& touch);
    virtual void touchesMoved(const UITouch& touch);
    virtual void touchesEnded(const UITouch& touch);
    virtual void touchesCancelled(const UITouch& touch);
    void addGestureRecognizer(const std::shared_ptr<UIGestureRecognizer>& g);
    void removeGestureRecognizer(const std::shared_ptr<UIGestureRecognizer>& g);
    const std::vector<std::shared_ptr<UIGestureRecognizer>>& gestureRecognizers() const { return m_gestureRecognizers; }
    virtual bool gestureRecognizerShouldBegin(UIGestureRecognizer& g) { return true; }
    // A wheel turn over `point` (this view's coordinates), in points to scroll by; true
    // when the view used it. The window offers it to the view under the pointer first.
    virtual bool handleScrollWheel(CGPoint point, double dx, double dy) { return false; }

    // First responder (text input)
    virtual bool canBecomeFirstResponder() const { return false; }
    virtual bool becomeFirstResponder();
    virtual bool resignFirstResponder();
    bool isFirstResponder() const;
    virtual void insertText(const std::string& text) { }
    virtual void deleteBackward() { }
    // Input-method composition not yet committed (empty: none); insertText commits.
    virtual void setMarkedText(const std::string& text) { }
    virtual bool hasMarkedText() const { return false; }
    // The standard edit actions and caret keys.
    virtual void paste() { }
    virtual void copy() { }
    virtual void cut() { }
    virtual void selectAll() { }
    // Moves the caret by `delta` characters; `extend` grows or shrinks the selection instead.
    virtual void moveCaret(int delta, bool extend) { }
    // Where text input happens (window points), for the input method's candidate window.
    virtual CGRect textInputRect() const { return {}; }

    // Animations
    static void animateWithDuration(double duration, const std::function<void()>& animations,
                                    std::function<void(bool)> completion = nullptr);
    static void animateWithDuration(double duration, double delay, UIViewAnimationOptions options,
                                    const std::function<void()>& animations,
                                    std::function<void(bool)> completion = nullptr);
    static void performWithoutAnimation(const std::function<void()>& changes);
    bool hasRunningAnimations(double now) const;
    // The values the screen shows at `now` (interpolated while animating).
    CGPoint presentationCenter(double now) const;
    CGRect presentationBounds(double now) const;
    double presentationAlpha(double now) const;
    CGAffineTransform presentationTransform(double now) const;
    std::optional<Color> presentationBackgroundColor(double now) const;

    // Description: class, frame, text, hidden. The dump lists this view and every
    // subview of a shown view, indented by depth.
    virtual std::string className() const { return "UIView"; }
    virtual std::optional<std::string> descriptionText() const { return std::nullopt; }
    std::string describe() const;
    std::string dumpTree(int depth = 0) const;

    // Maps this view's coordinates into its superview's.
    CGAffineTransform toSuperviewTransform() const;

    // Called by the layer and subclasses when something visible changed.
    void contentChanged() { setNeedsDisplay(); }

private:
    friend class UIViewAnimation;
    void attachTo(UIView* parent);
    void detachFromParent();
    void autoresizeSubviews(CGSize oldSize);
    void invalidateGeometry(const CGRect& oldFrameInWindow);
    CGRect rectInWindow() const;
    void windowChanged();

    struct Animation;
    std::vector<std::unique_ptr<Animation>> m_animations;
    void recordAnimation(int property);

    CGPoint m_center;
    CGRect m_bounds;
    CGAffineTransform m_transform;
    unsigned m_autoresizingMask = UIViewAutoresizingNone;
    bool m_autoresizesSubviews = true;
    std::optional<Color> m_backgroundColor;
    double m_alpha = 1;
    bool m_hidden = false;
    bool m_opaque = true;
    UIViewContentMode m_contentMode = UIViewContentMode::ScaleToFill;
    long m_tag = 0;
    bool m_userInteractionEnabled = true;
    bool m_needsLayout = true;
    CALayer m_layer{*this};
    UIView* m_superview = nullptr;
    std::vector<std::shared_ptr<UIView>> m_subviews;
    std::vector<std::shared_ptr<UIGestureRecognizer>> m_gestureRecognizers;
};

// A touch as the views see it: where it is in the window and since when.
struct UITouch {
    CGPoint windowLocation;
    CGPoint previousWindowLocation;
    double timestamp = 0;
    int tapCount = 1;
    std::weak_ptr<UIView> view; // the view the touch began in
    CGPoint locationInView(const UIView* view) const;
    CGPoint previousLocationInView(const UIView* view) const;
};

} // namespace platform
