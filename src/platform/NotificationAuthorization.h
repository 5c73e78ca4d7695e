#pragma once

namespace corvel {

// Whether the desktop can show notifications at all. There is no per-app
// permission on a freedesktop desktop: a running notification server is the
// permission, and its absence is a denial.
enum class NotificationAuthorization {
    notDetermined,
    denied,
    authorized,
};

} // namespace corvel
