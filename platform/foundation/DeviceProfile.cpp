/*
 * Builds the default profile, taking the model from uname's machine field when uname succeeds.
 */
#include "platform/foundation/DeviceProfile.h"

#include <sys/utsname.h>

namespace platform {

DeviceProfile DeviceProfile::defaults()
{
    DeviceProfile p;
    utsname u{};
    if (::uname(&u) == 0)
        p.model = u.machine;
    return p;
}

} // namespace platform
