/*
 * Tells an undecided notification permission apart from a refused and a granted one.
 */
#pragma once

namespace corvel {

enum class SystemNotificationAuthorizationState {
    notDetermined,
    denied,
    authorized,
};

} // namespace corvel
