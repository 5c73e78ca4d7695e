/*
 * Derives a pending meeting's client id, decides whether its wait for the note has become long,
 * and picks the hint text to match.
 */
#include "detection/pending/PendingMeeting.h"

#include "foundation/LocalizationSupport.h"
#include "foundation/Text.h"
#include "recording/RecordingClientID.h"

#include <QFileInfo>

namespace corvel {

QUuid PendingMeeting::clientID() const {
    if (serverClientID) {
        return *serverClientID;
    }
    return RecordingClientID::clientID(QFileInfo(sessionAudioURL.path()).completeBaseName());
}

bool PendingMeeting::isWaitingLong(const QDateTime& now) const {
    if (state != PendingMeetingState::awaitingServerNote || !awaitingServerNoteSince) {
        return false;
    }
    // Compares in milliseconds, 300 * 1000 = 300000, and includes the bound: 299999 is not long,
    // 300000 is. A `now` before the start gives a negative span and so false.
    return awaitingServerNoteSince->msecsTo(now) >= static_cast<qint64>(kWaitingLongSeconds * 1000);
}

QString PendingMeeting::awaitingHintKey(const QDateTime& now, bool compact) const {
    if (!isWaitingLong(now)) {
        return QStringLiteral("pending_meeting_awaiting_hint");
    }
    // Reached only once the wait is long; before that, compact and service meetings share the
    // ordinary hint with the rest.
    if (compact || serverClientID) {
        return QStringLiteral("pending_meeting_awaiting_long_hint_short");
    }
    return QStringLiteral("pending_meeting_awaiting_long_hint");
}

QString PendingMeeting::awaitingHint(const QDateTime& now, bool compact, const UserDefaults& defaults) const {
    return LocalizationSupport::localizedString(awaitingHintKey(now, compact), defaults);
}

QUrl PendingMeeting::placeholderAudioURL(const QUuid& clientID) {
    return QUrl(QStringLiteral("corvel-recording://") + text::uuidText(clientID, text::LetterCase::Upper));
}

} // namespace corvel
