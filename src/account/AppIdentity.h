#pragma once

#include <QString>

#include <optional>

namespace corvel {

// Who this build is: the bundle identifier with the build flavour's suffix ("com.corvel.app",
// "com.corvel.app.dev", ...). None when the application did not name itself.
class AppIdentity {
public:
    static std::optional<QString> bundleIdentifier();
};

} // namespace corvel
