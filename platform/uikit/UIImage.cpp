/*
 * Wraps a named resource image in a UIImage, or returns null when the lookup fails.
 */
#include "platform/uikit/UIImage.h"

namespace platform {

std::shared_ptr<UIImage> UIImage::imageNamed(const std::string& name)
{
    auto image = Image::named(name);
    if (!image)
        return nullptr;
    return std::make_shared<UIImage>(std::move(image));
}

} // namespace platform
