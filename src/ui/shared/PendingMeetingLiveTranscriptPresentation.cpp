/*
 * Decides which message stands in for a live transcript that has no content yet, and supplies its
 * wording. `of` reduces the meeting and the transcription state to a Case or to nothing; the key
 * functions turn a Case into localisation keys, and title and subtitle look those up in the
 * current language. No state is kept between calls.
 */
#include "ui/shared/PendingMeetingLiveTranscriptPresentation.h"

#include "detection/pending/PendingMeeting.h"
#include "foundation/LocalizationSupport.h"

namespace corvel {

std::optional<PendingMeetingLiveTranscriptPresentation::Case>
PendingMeetingLiveTranscriptPresentation::of(const PendingMeeting& meeting,
                                             const RecordingTranscriptModel::State& transcriptState) {
    // Both conditions come before the transcription state is looked at, so a failed or
    // reconnecting transcription yields no case once the meeting has transcript content, even if
    // that content is empty.
    if (meeting.state != PendingMeetingState::recording || meeting.transcriptContent.has_value()) {
        return std::nullopt;
    }
    using Kind = RecordingTranscriptModel::State::Kind;
    switch (transcriptState.kind) {
    case Kind::connecting:
        return Case::connecting;
    case Kind::reconnecting:
        return Case::reconnecting;
    case Kind::failed:
        return Case::failed;
    case Kind::idle:
    // Streaming counts as waiting here, since the check above has established that no content is
    // stored on the meeting.
    case Kind::streaming:
        break;
    }
    return Case::waiting;
}

QString PendingMeetingLiveTranscriptPresentation::titleKey(Case presentation) {
    switch (presentation) {
    case Case::connecting:
        return QStringLiteral("pending_meeting_transcript_connecting_title");
    case Case::reconnecting:
        return QStringLiteral("live_transcript_reconnecting");
    case Case::failed:
        return QStringLiteral("pending_meeting_transcript_live_failed_title");
    case Case::waiting:
        // Waiting shares the final return, which also covers a value outside the enum. Without a
        // default label, compilers that check enum switches can point out an unhandled new case.
        break;
    }
    return QStringLiteral("pending_meeting_transcript_panel_recording");
}

QString PendingMeetingLiveTranscriptPresentation::subtitleKey(Case presentation) {
    switch (presentation) {
    case Case::connecting:
        return QStringLiteral("pending_meeting_transcript_connecting_hint");
    case Case::reconnecting:
        return QStringLiteral("pending_meeting_transcript_reconnecting_hint");
    case Case::failed:
        return QStringLiteral("pending_meeting_transcript_live_failed_hint");
    case Case::waiting:
        break;
    }
    return QStringLiteral("pending_meeting_transcript_waiting_recording");
}

QString PendingMeetingLiveTranscriptPresentation::title(Case presentation, const UserDefaults& defaults) {
    return LocalizationSupport::localizedString(titleKey(presentation), defaults);
}

QString PendingMeetingLiveTranscriptPresentation::subtitle(Case presentation, const UserDefaults& defaults) {
    return LocalizationSupport::localizedString(subtitleKey(presentation), defaults);
}

} // namespace corvel
