#pragma once

namespace corvel {

// Whether the desktop can show notifications at all. There is no per-app
// permission on a freedesktop desktop: a notification server, running or one
// the bus can start, is the permission, and its absence is a denial.
enum class NotificationAuthorization {
    notDetermined,
    denied,
    authorized,
};

} // namespace corvel
