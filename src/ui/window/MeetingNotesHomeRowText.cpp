/*
 * Decides the words and menu entries of the home list's rows from the data passed in, keeping no
 * state of its own. metadataText falls back from preview to duration to a fixed label, with
 * durationString and minuteCount turning seconds into text on the way. Menu entries carry
 * localisation keys, whereas the other texts come back already resolved.
 */
#include "ui/window/MeetingNotesHomeRowText.h"

#include "api/APIText.h"
#include "detection/pending/PendingMeeting.h"
#include "foundation/LocalizationSupport.h"
#include "notes/MeetingNoteItem.h"

#include <cmath>
#include <limits>

namespace corvel {

// 90 seconds round to 2 minutes; 20 seconds round to 0 and are raised to 1, as are zero and
// negative lengths.
std::optional<qint64> MeetingNotesHomeRowText::minuteCount(double seconds) {
    if (!std::isfinite(seconds)) {
        return std::nullopt;
    }
    const double minutes = std::round(seconds / 60.0);
    // 2^63 is exactly representable; anything at or above it would overflow the conversion.
    constexpr double kLimit = 9223372036854775808.0;
    if (minutes >= kLimit) {
        return std::numeric_limits<qint64>::max();
    }
    // Together with the limit above, this keeps the cast below within range, even for huge
    // negative values.
    if (minutes < 1.0) {
        return 1;
    }
    return static_cast<qint64>(minutes);
}

QString MeetingNotesHomeRowText::durationString(double seconds, const UserDefaults& defaults) {
    const std::optional<qint64> minutes = minuteCount(seconds);
    if (!minutes) {
        return LocalizationSupport::localizedString(QStringLiteral("meeting_notes_transcript_label"),
                                                    defaults);
    }
    return APIText::localizedInteger(QStringLiteral("meeting_notes_minutes_format"), *minutes, defaults);
}

QString MeetingNotesHomeRowText::metadataText(const MeetingNoteItem& item, const UserDefaults& defaults) {
    // Trimming only tests for content; the preview goes back with its spaces and line breaks,
    // which the row delegate simplifies for drawing.
    if (item.preview && !item.preview->trimmed().isEmpty()) {
        return *item.preview;
    }
    if (item.duration) {
        return durationString(*item.duration, defaults);
    }
    return LocalizationSupport::localizedString(QStringLiteral("meeting_notes_transcript_label"), defaults);
}

QList<MeetingNotesRowAction> MeetingNotesHomeRowText::rowActions(MeetingNotesScope scope,
                                                                 bool hasWorkspaceID) {
    using Kind = MeetingNotesRowAction::Kind;
    const MeetingNotesRowAction divider{Kind::divider, {}, {}, false};
    const MeetingNotesRowAction remove{Kind::remove, QStringLiteral("meeting_notes_delete_meeting"),
                                       QStringLiteral("trash"), true};
    if (scope == MeetingNotesScope::Archived) {
        return {{Kind::restore, QStringLiteral("meeting_notes_unarchive"), QStringLiteral("eye"), false},
                divider,
                remove};
    }
    QList<MeetingNotesRowAction> actions{
        {Kind::archive, QStringLiteral("meeting_notes_archive"), QStringLiteral("eye.slash"), false}};
    // Without a workspace ID the list ends at archive, so no divider is left hanging at the end.
    if (hasWorkspaceID) {
        actions.append(divider);
        actions.append(remove);
    }
    return actions;
}

QString MeetingNotesHomeRowText::pendingSubtitle(const PendingMeeting& meeting, const QDateTime& at,
                                                 const UserDefaults& defaults) {
    const auto text = [&defaults](const char* key) {
        return LocalizationSupport::localizedString(QString::fromLatin1(key), defaults);
    };
    switch (meeting.state) {
    case PendingMeetingState::recording:
        return text("pending_meeting_transcript_waiting_recording");
    case PendingMeetingState::recordingElsewhere:
        return text("recording_another_device");
    case PendingMeetingState::recovering:
        return text("recording_recovering");
    case PendingMeetingState::awaitingServerNote:
        return meeting.awaitingHint(at, true, defaults);
    case PendingMeetingState::failed:
        // A stored error message is shown as it stands, even if empty; the localised title serves
        // only when there is none.
        return meeting.errorMessage ? *meeting.errorMessage : text("pending_meeting_failed_title");
    }
    return {};
}

} // namespace corvel
