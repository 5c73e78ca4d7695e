/*
 * Translates a notification response into the action the application should take. resolve() first
 * matches the button's identifier, which decides alone, and goes by category only for the default
 * action. The identifiers must match those that SystemNotificationController registers in
 * makeCategories(). Instances are built through the factories, which give a note and an owner to
 * openNote alone.
 */
#include "notices/SystemNotificationAction.h"

#include "platform/NotificationResponse.h"

#include <utility>

namespace corvel {

SystemNotificationAction::SystemNotificationAction(Kind kind, QString noteID, QString ownerID)
    : kind_(kind)
    , noteID_(std::move(noteID))
    , ownerID_(std::move(ownerID)) {}

SystemNotificationAction SystemNotificationAction::openNote(QString id, QString ownerID) {
    return SystemNotificationAction(Kind::openNote, std::move(id), std::move(ownerID));
}

SystemNotificationAction SystemNotificationAction::make(Kind kind) {
    // openNote needs its two identifiers and has a factory of its own; the assertion is checked in
    // debug builds only.
    Q_ASSERT(kind != Kind::openNote);
    return SystemNotificationAction(kind, {}, {});
}

std::optional<SystemNotificationAction>
SystemNotificationAction::resolve(const QString& actionIdentifier, const QString& categoryIdentifier,
                                  const std::optional<QString>& noteID,
                                  const std::optional<QString>& ownerID) {
    if (actionIdentifier == QLatin1String("corvel.start-recording")) {
        return make(Kind::startRecording);
    }
    if (actionIdentifier == QLatin1String("corvel.not-now")) {
        return make(Kind::dismissMeetingPrompt);
    }
    if (actionIdentifier == QLatin1String("corvel.stop-recording")) {
        return make(Kind::stopRecording);
    }
    if (actionIdentifier == QLatin1String("corvel.keep-recording")) {
        return make(Kind::keepRecording);
    }
    if (actionIdentifier == QLatin1String("corvel.start-new-recording")) {
        return make(Kind::startNewRecording);
    }
    // Past this point the click was on the notification itself, not on a button, and an unknown
    // button asks for nothing.
    if (actionIdentifier != NotificationResponse::defaultActionIdentifier) {
        return std::nullopt;
    }
    if (categoryIdentifier == QLatin1String("corvel.meeting-detected")) {
        return make(Kind::openMeetingDetected);
    }
    if (categoryIdentifier == QLatin1String("corvel.meeting-ended")) {
        return make(Kind::openMeetingEnded);
    }
    if (categoryIdentifier == QLatin1String("corvel.recording-stopped") ||
        categoryIdentifier == QLatin1String("corvel.recording-stopped.restartable")) {
        return make(Kind::openRecordingStopped);
    }
    if (categoryIdentifier == QLatin1String("corvel.note-ready")) {
        // A note can only be opened together with its owner, so a response that lacks either one
        // gives no action.
        if (noteID && ownerID) {
            return openNote(*noteID, *ownerID);
        }
        return std::nullopt;
    }
    if (categoryIdentifier == QLatin1String("corvel.signed-out") ||
        categoryIdentifier == QLatin1String("corvel.allowance-restored")) {
        return make(Kind::openHome);
    }
    // Categories not matched above, "corvel.quota-warning" among them, have no action for the
    // default click.
    return std::nullopt;
}

} // namespace corvel
