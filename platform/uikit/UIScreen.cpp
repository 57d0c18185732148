/*
 * Builds screen geometry from the environment's profile: the full bounds at the origin, an
 * application frame 20 points lower and 20 points shorter, and the profile's scale.
 */
#include "platform/uikit/UIScreen.h"

#include "platform/foundation/Environment.h"

namespace platform {

UIScreen& UIScreen::mainScreen()
{
    static UIScreen screen;
    return screen;
}

CGRect UIScreen::bounds() const { return CGRectMake(0, 0, env().profile.width, env().profile.height); }
CGRect UIScreen::applicationFrame() const { return CGRectMake(0, 20, env().profile.width, env().profile.height - 20); }
double UIScreen::scale() const { return env().profile.scale; }

} // namespace platform
