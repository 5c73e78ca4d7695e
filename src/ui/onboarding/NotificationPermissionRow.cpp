/*
 * Turns the notification controller's state into the row's texts, button action and granted mark.
 * Controller signals and language changes lead to the same refresh, which works everything out
 * anew, so this class holds no permission state of its own. The test that picks the button's title
 * also picks what a press does.
 */
#include "ui/onboarding/NotificationPermissionRow.h"

#include "foundation/LocalizationSupport.h"
#include "foundation/UserDefaults.h"
#include "notices/SystemNotificationController.h"
#include "ui/design/AppLanguageFollowing.h"

namespace corvel {

NotificationPermissionRow::NotificationPermissionRow(SystemNotificationController& controller,
                                                     const UserDefaults& defaults,
                                                     SettingsAvailability settingsAvailable, QWidget* parent)
    : OnboardingPermissionRow(
          QStringLiteral("bell.badge.fill"), {},
          controller.authorizationState() == SystemNotificationAuthorizationState::authorized, {}, parent)
    , controller_(controller)
    , defaults_(defaults)
    , settingsAvailable_(std::move(settingsAvailable)) {
    setObjectName(QStringLiteral("NotificationPermissionRow"));
    connect(actionButton(), &QAbstractButton::clicked, this, &NotificationPermissionRow::press);
    // Both signals are needed because the refusal depends on the authorization state and on the
    // refused flag, which are announced separately.
    connect(&controller_, &SystemNotificationController::authorizationStateChanged, this,
            &NotificationPermissionRow::refresh);
    connect(&controller_, &SystemNotificationController::requestRefusedChanged, this,
            &NotificationPermissionRow::refresh);
    followAppLanguage(defaults_, this, [this] { refresh(); });
    // The base was built with empty texts, so this first call fills them in.
    refresh();
}

// Authorization outweighs a refused flag that is still set, and a denied state with settings to
// open does not count, because the button then still has something to offer.
bool NotificationPermissionRow::isRefused() const {
    return controller_.requestRefused() &&
           controller_.authorizationState() != SystemNotificationAuthorizationState::authorized &&
           !opensSettings();
}

// An empty callback means no settings. It is tested before the call because calling an empty
// std::function throws, and it is asked only in the denied state.
bool NotificationPermissionRow::opensSettings() const {
    return controller_.authorizationState() == SystemNotificationAuthorizationState::denied &&
           settingsAvailable_ && settingsAvailable_();
}

void NotificationPermissionRow::press() {
    // The state is read again now: it may have changed since the row was drawn.
    if (opensSettings()) {
        controller_.openSystemNotificationSettings();
    } else {
        // Reached while nothing is decided, and also when denied with no settings to open.
        controller_.requestAuthorization();
    }
}

void NotificationPermissionRow::refresh() {
    const auto localized = [this](const char* key) {
        return LocalizationSupport::localizedString(QString::fromLatin1(key), defaults_);
    };
    Texts texts;
    texts.title = localized("permission_notifications");
    texts.description = localized("permission_notifications_desc");
    texts.actionTitle =
        localized(opensSettings() ? "open_settings" : "meeting_detection_native_notifications_enable");
    texts.actionHint = localized("grant_permission");
    texts.granted = localized("granted");
    texts.notGranted = localized("not_granted");
    // Refused with no settings to open: the row says so instead of offering a request that cannot work.
    if (isRefused()) {
        // Texts starts afresh on each refresh, so the refusal is gone again once this condition no
        // longer holds.
        texts.refusal = localized("meeting_detection_native_notifications_blocked");
    }
    setTexts(texts);
    setGranted(controller_.authorizationState() == SystemNotificationAuthorizationState::authorized);
}

} // namespace corvel
