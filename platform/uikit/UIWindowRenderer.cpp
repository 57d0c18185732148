/*
 * Implements rendering a window into a scaled surface with retained pixels. The constructor marks
 * the whole window dirty and installs render() as the window's display handler; the destructor
 * removes it because it captures this. render() takes the window's dirty rectangles, or the full
 * bounds while or just after an animation runs, aligns them to pixels, clears them to black and
 * walks the view tree through paintView. paintView composes each view's presentation state,
 * including centre, bounds, transform, alpha, shadow, clip, background, contents, drawRect and
 * border, and skips subtrees outside the dirty area. Painted areas accumulate until a host
 * collects them with takePaintedArea.
 */
#include "platform/uikit/UIWindowRenderer.h"

#include "platform/foundation/Clock.h"
#include "platform/foundation/Environment.h"
#include "platform/graphics/Image.h"
#include "platform/uikit/UIUpdateCycle.h"

#include <cairo.h>

#include <cmath>

namespace platform {

UIWindowRenderer::UIWindowRenderer(std::shared_ptr<UIWindow> window, double scale)
    : m_window(std::move(window))
    , m_surface(std::make_unique<Surface>(m_window->bounds().width(), m_window->bounds().height(), scale))
{
    m_window->addDirtyRect(m_window->bounds());
    m_window->setDisplayHandler([this] { render(); });
}

UIWindowRenderer::~UIWindowRenderer() { m_window->setDisplayHandler(nullptr); }

void UIWindowRenderer::setScale(double scale)
{
    // The !(scale > 0) form also rejects NaN. An unchanged scale keeps the current pixels.
    if (!(scale > 0) || scale == m_surface->scale())
        return;
    m_surface = std::make_unique<Surface>(m_window->bounds().width(), m_window->bounds().height(), scale);
    m_window->addDirtyRect(m_window->bounds());
}

bool UIWindowRenderer::treeAnimating(const UIView& view, double now)
{
    // A hidden view hides its whole subtree, so animations beneath it never force frames.
    if (view.isHidden())
        return false;
    if (view.hasRunningAnimations(now))
        return true;
    for (auto& s : view.subviews())
        if (treeAnimating(*s, now))
            return true;
    return false;
}

bool UIWindowRenderer::needsFrame() const
{
    double now = env().clock->now();
    // m_wasAnimating asks for one more frame after animations stop, so their final state gets
    // painted.
    return !m_window->dirtyRects().empty() || m_wasAnimating || treeAnimating(*m_window, now);
}

bool UIWindowRenderer::render()
{
    double now = env().clock->now();
    bool animating = treeAnimating(*m_window, now);
    std::vector<CGRect> dirty = m_window->takeDirtyRects();
    if (animating || m_wasAnimating)
        dirty = {m_window->bounds()};
    m_wasAnimating = animating;
    m_lastPainted = {};
    // The dirty list was already taken, so a hidden window drops those areas instead of painting
    // them later.
    if (dirty.empty() || m_window->isHidden())
        return false;

    cairo_t* cr = m_surface->createContext();
    Canvas canvas(cr, m_surface->scale());
    // Align the repainted areas to whole pixels so no seams remain.
    double s = m_surface->scale();
    CGRect all;
    for (auto& r : dirty) {
        // At scale 2, a minX of 0.3 becomes floor(0.6)/2 = 0, and a maxX of 10.2 becomes
        // ceil(20.4)/2 = 10.5.
        double x0 = std::floor(r.minX() * s) / s, y0 = std::floor(r.minY() * s) / s;
        double x1 = std::ceil(r.maxX() * s) / s, y1 = std::ceil(r.maxY() * s) / s;
        CGRect aligned = CGRectMake(x0, y0, x1 - x0, y1 - y0);
        cairo_rectangle(cr, aligned.x(), aligned.y(), aligned.width(), aligned.height());
        all = all.unionWith(aligned);
    }
    // The clip is the union of all the aligned rectangles added above, so the black fill and all
    // painting stay inside them.
    cairo_clip(cr);
    cairo_set_source_rgb(cr, 0, 0, 0);
    cairo_paint(cr);
    // The window is the root: its frame is the screen.
    for (auto& sub : std::vector<std::shared_ptr<UIView>>{m_window})
        paintView(canvas, *sub, all, now, &m_viewsDrawn);
    cairo_destroy(cr);
    cairo_surface_flush(m_surface->cairoSurface());
    m_lastPainted = all;
    m_paintedSinceTake = m_paintedSinceTake.unionWith(all);
    ++m_frames;
    return true;
}

CGRect UIWindowRenderer::takePaintedArea()
{
    CGRect r = m_paintedSinceTake;
    m_paintedSinceTake = {};
    return r;
}

bool UIWindowRenderer::writePNG(const std::filesystem::path& path)
{
    // Runs a full update first so that the file shows current layout and dirty areas.
    UIUpdateCycle::current().run();
    render();
    return m_surface->writePNG(path);
}

void UIWindowRenderer::paintView(Canvas& canvas, UIView& view, const CGRect& dirty, double now, std::uint64_t* counter)
{
    if (view.isHidden())
        return;
    double alpha = view.presentationAlpha(now);
    // Views that are almost fully transparent are skipped with their whole subtree.
    if (alpha <= 0.001)
        return;
    CGPoint center = view.presentationCenter(now);
    CGRect bounds = view.presentationBounds(now);
    CGAffineTransform t = view.presentationTransform(now);
    const CALayer& layer = view.layer();
    bool isRoot = view.superviewPointer() == nullptr;
    // Maps local coordinates to the superview's.
    CGAffineTransform toSuper =
        CGAffineTransformMakeTranslation(-bounds.x() - bounds.width() / 2, -bounds.y() - bounds.height() / 2)
            .concat(t)
            .concat(CGAffineTransformMakeTranslation(center.x, center.y));
    // The root ignores center and transform: its bounds origin maps straight to surface
    // coordinates.
    if (isRoot)
        toSuper = CGAffineTransformMakeTranslation(-bounds.x(), -bounds.y());
    CGRect local = bounds;
    // The shadow can reach beyond the bounds. With radius 4 and offset (0,3), the tested box grows
    // by 11 on every side.
    double margin = layer.shadowOpacity() > 0
        ? layer.shadowRadius() * 2 + std::abs(layer.shadowOffset().width) + std::abs(layer.shadowOffset().height)
        : 0;
    CGRect box = CGRectApplyAffineTransform(local.insetBy(-margin, -margin), toSuper);
    if (!box.intersects(dirty))
        return;
    // Brings the dirty area into this view's own coordinates, which drawRect and the subviews
    // expect.
    CGRect dirtyLocal = CGRectApplyAffineTransform(dirty, toSuper.inverted());

    canvas.save();
    canvas.concat(toSuper);
    // Only partial alpha needs an offscreen layer, so a group of views fades as one.
    bool layered = alpha < 0.999;
    if (layered)
        canvas.beginLayer();
    if (layer.shadowOpacity() > 0)
        canvas.drawShadow(
            local, layer.cornerRadius(),
            layer.shadowColor().colorWithAlphaComponent(layer.shadowColor().alpha * layer.shadowOpacity()),
            layer.shadowOffset(), layer.shadowRadius());
    // The inner save limits the rounded clip to the background, contents, drawing and subviews.
    // The border is stroked after restore, so it is never clipped.
    canvas.save();
    if (layer.masksToBounds())
        canvas.clipRoundedRect(local, layer.cornerRadius());
    if (auto bg = view.presentationBackgroundColor(now))
        canvas.fillRoundedRect(local, layer.cornerRadius(), *bg);
    if (auto contents = layer.contents())
        canvas.drawImage(*contents, rectForContentMode(layer.contentsGravity(), local, contents->size()));
    view.drawRect(canvas, dirtyLocal.intersection(local));
    if (counter)
        ++*counter;
    for (auto& sub : view.subviews())
        paintView(canvas, *sub, dirtyLocal, now, counter);
    canvas.restore();
    if (layer.borderWidth() > 0)
        canvas.strokeRoundedRect(local, layer.cornerRadius(), layer.borderColor(), layer.borderWidth());
    if (layered)
        canvas.endLayer(alpha);
    canvas.restore();
}

} // namespace platform
