/*
 * Passes on the bundle identifier that the main AppInfo reports, unchanged.
 */
#include "account/AppIdentity.h"

#include "foundation/AppInfo.h"

namespace corvel {

std::optional<QString> AppIdentity::bundleIdentifier() {
    return AppInfo::main().bundleIdentifier();
}

} // namespace corvel
