#pragma once
// An image of the application's resources, with its size in points.
#include "platform/graphics/Image.h"
#include "platform/uikit/UIKitTypes.h"

#include <memory>
#include <string>

namespace platform {

class UIImage {
public:
    explicit UIImage(std::shared_ptr<Image> image)
        : m_image(std::move(image))
    {
    }
    // The resource image NAME (".png" and "@2x" are dropped); nothing when it is missing.
    static std::shared_ptr<UIImage> imageNamed(const std::string& name);

    CGSize size() const { return m_image ? m_image->size() : CGSize{}; }
    const Image& image() const { return *m_image; }
    std::shared_ptr<Image> graphicsImage() const { return m_image; }
    std::string name() const { return m_image ? m_image->name() : std::string(); }

private:
    std::shared_ptr<Image> m_image;
};

} // namespace platform
