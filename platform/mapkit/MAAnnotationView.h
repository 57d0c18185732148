#pragma once
// The view of one annotation: its image centred on the annotation's point (moved by
// `centerOffset`). The map places it, reuses it by identifier and selects it on a tap.
#include "platform/mapkit/MAAnnotation.h"
#include "platform/uikit/UIImage.h"
#include "platform/uikit/UIView.h"

#include <memory>
#include <string>

namespace mapkit {

class MAAnnotationView : public platform::UIView {
public:
    MAAnnotationView(std::shared_ptr<MAAnnotation> annotation, std::string reuseIdentifier);
    static std::shared_ptr<MAAnnotationView> initWithAnnotation(std::shared_ptr<MAAnnotation> annotation,
                                                                std::string reuseIdentifier)
    {
        return std::make_shared<MAAnnotationView>(std::move(annotation), std::move(reuseIdentifier));
    }

    const std::shared_ptr<MAAnnotation>& annotation() const { return m_annotation; }
    void setAnnotation(std::shared_ptr<MAAnnotation> annotation) { m_annotation = std::move(annotation); }
    const std::string& reuseIdentifier() const { return m_reuseIdentifier; }
    // Called by the map before the view is handed out again.
    virtual void prepareForReuse() { }

    std::shared_ptr<platform::UIImage> image() const { return m_image; }
    // The view takes the image's size.
    void setImage(std::shared_ptr<platform::UIImage> image);
    platform::CGPoint centerOffset() const { return m_centerOffset; }
    void setCenterOffset(platform::CGPoint offset) { m_centerOffset = offset; }
    bool canShowCallout() const { return m_canShowCallout; }
    void setCanShowCallout(bool can) { m_canShowCallout = can; }
    bool isSelected() const { return m_selected; }
    bool selected() const { return m_selected; }
    virtual void setSelected(bool selected) { setSelected(selected, false); }
    // A view raised while selected (for its callout) goes back to its place among the
    // markers, under the map's controls, when deselected.
    virtual void setSelected(bool selected, bool animated);
    bool isHighlighted() const { return m_highlighted; }
    void setHighlighted(bool highlighted) { m_highlighted = highlighted; }

    // Subviews such as a callout may reach outside the view and still take touches.
    std::shared_ptr<platform::UIView> hitTest(platform::CGPoint point) override;
    void drawRect(platform::Canvas& canvas, const platform::CGRect& rect) override;
    std::string className() const override { return "MAAnnotationView"; }
    // Named by its image, as an image view is.
    std::optional<std::string> descriptionText() const override
    {
        if (!m_image)
            return std::nullopt;
        return "image:" + m_image->name();
    }

private:
    std::shared_ptr<MAAnnotation> m_annotation;
    std::string m_reuseIdentifier;
    std::shared_ptr<platform::UIImage> m_image;
    platform::CGPoint m_centerOffset;
    bool m_canShowCallout = false;
    bool m_selected = false;
    bool m_highlighted = false;
};

} // namespace mapkit
