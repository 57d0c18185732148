/*
 * Shows an annotation's image stretched over its bounds. Setting an image resizes the view while
 * keeping its centre. Deselecting it asks the map, when its superview is an MAMapView, to restack
 * it. Hit testing tries subviews before the view's own bounds, so parts reaching outside still
 * take touches.
 */
#include "platform/mapkit/MAAnnotationView.h"

#include "platform/graphics/Canvas.h"
#include "platform/mapkit/MAMapView.h"

namespace mapkit {

using platform::CGPoint;

MAAnnotationView::MAAnnotationView(std::shared_ptr<MAAnnotation> annotation, std::string reuseIdentifier)
    : m_annotation(std::move(annotation))
    , m_reuseIdentifier(std::move(reuseIdentifier))
{
    // No background and not opaque, so the map shows around the image.
    setBackgroundColor(std::nullopt);
    setOpaque(false);
}

void MAAnnotationView::setImage(std::shared_ptr<platform::UIImage> image)
{
    m_image = std::move(image);
    // The centre is kept across the bounds change. With no image the size is zero.
    auto c = center();
    auto size = m_image ? m_image->size() : platform::CGSize{};
    setBounds({{0, 0}, size});
    setCenter(c);
    setNeedsDisplay();
}

void MAAnnotationView::setSelected(bool selected, bool)
{
    const bool was = m_selected;
    m_selected = selected;
    // Only a change from selected to deselected restacks. `animated` is ignored.
    if (was && !selected)
        if (auto map = std::dynamic_pointer_cast<MAMapView>(superview()))
            map->restackAnnotationView(std::static_pointer_cast<MAAnnotationView>(shared_from_this()));
}

std::shared_ptr<platform::UIView> MAAnnotationView::hitTest(CGPoint point)
{
    if (isHidden() || !isUserInteractionEnabled())
        return nullptr;
    // Walks subviews from the topmost. The point goes through window coordinates (nullptr) into
    // each subview's own.
    for (auto it = subviews().rbegin(); it != subviews().rend(); ++it) {
        const auto& sub = *it;
        if (auto hit = sub->hitTest(sub->convertPointFromView(convertPointToView(point, nullptr), nullptr)))
            return hit;
    }
    // A hidden or non-interactive view takes no touch, even where a subview would have.
    return pointInside(point) ? shared_from_this() : nullptr;
}

void MAAnnotationView::drawRect(platform::Canvas& canvas, const platform::CGRect&)
{
    if (m_image)
        canvas.drawImage(m_image->image(), bounds());
}

} // namespace mapkit
