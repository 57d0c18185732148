#pragma once
// The image category UIImage(BundleExtension): every screen loads its images through it.
#include "platform/uikit/UIImage.h"

#include <memory>
#include <string>

namespace BundleExtension {

// The application bundle's image NAME, or nothing when there is none.
std::shared_ptr<platform::UIImage> bundleImageNamed(const std::string& name);

} // namespace BundleExtension
