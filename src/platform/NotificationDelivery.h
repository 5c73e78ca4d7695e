#pragma once

namespace corvel {

// What became of a notification handed to the notification centre.
enum class NotificationDelivery {
    // The server shows it (replacing an earlier one of the same identifier).
    posted,
    // Kept off the screen because the application is frontmost and shows it itself; an earlier
    // notification of the same identifier was withdrawn so that no stale text stays on screen.
    heldWhileActive,
    // No server, or the server refused it.
    refused,
};

} // namespace corvel
