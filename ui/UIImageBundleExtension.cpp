/*
 * Passes the name unchanged to UIImage::imageNamed and returns its result as it is.
 */
#include "ui/UIImageBundleExtension.h"

namespace BundleExtension {

std::shared_ptr<platform::UIImage> bundleImageNamed(const std::string& name)
{
    return platform::UIImage::imageNamed(name);
}

} // namespace BundleExtension
