/*
 * A meeting, the speech flag and a set of target callbacks are turned into the functions behind
 * the page's buttons. Stop and the silence dismissal are decided when make() runs, so their
 * presence reflects the meeting at that moment. Retry and dismissal are set regardless of state
 * and look at their targets only when called.
 */
#include "ui/window/PendingMeetingPageActions.h"

#include "detection/pending/PendingMeeting.h"
#include "foundation/AppLogger.h"

namespace corvel {

bool PendingMeetingPageActions::retryFinishes(const std::optional<RetryableOperation>& stored,
                                              const QUuid& meetingID) {
    if (!stored) {
        return false;
    }
    const RetryableOperation::FinishRecording* finishing = stored->finishing();
    // A stored operation of another kind yields a null pointer here, which counts as no match.
    return finishing != nullptr && finishing->pendingMeetingID == meetingID;
}

PendingMeetingPageActions PendingMeetingPageActions::make(const PendingMeeting& meeting,
                                                          bool isNotHearingSpeech, Targets targets) {
    PendingMeetingPageActions actions;
    const QUuid meetingID = meeting.id;
    const bool isRecording = meeting.state == PendingMeetingState::recording;
    if (isRecording && targets.stopRecording) {
        actions.onStopMeeting = targets.stopRecording;
    }
    // The stored retry is read at the moment of the call, since it may have changed after the
    // actions were made. If the page shows meeting A and the store holds the save of meeting B,
    // nothing is retried and the log says other_meeting.
    actions.onRetrySave = [meetingID, storedRetry = targets.storedRetry, retry = targets.retryLastOperation] {
        const std::optional<RetryableOperation> stored = storedRetry ? storedRetry() : std::nullopt;
        if (!retryFinishes(stored, meetingID)) {
            AppLogger::ui().notice(LogLine(u"pending_page.retry_skipped")
                                       .field(u"meeting", meetingID.toString(QUuid::WithoutBraces))
                                       .field(u"stored", !stored                 ? u"none"
                                                         : stored->isRecording() ? u"recording"
                                                                                 : u"other_meeting")
                                       .text());
            return;
        }
        if (retry) {
            retry();
        }
    };
    actions.onDismiss = [meetingID, dismiss = targets.dismissPendingRecording] {
        if (dismiss) {
            dismiss(meetingID);
        }
    };
    if (isRecording && isNotHearingSpeech && targets.dismissSilenceWarning) {
        actions.onDismissSilenceWarning = targets.dismissSilenceWarning;
    }
    return actions;
}

NuvraContextProfile PendingMeetingPageActions::contextProfile(NuvraContextScope scope) {
    return scope == NuvraContextScope::CurrentTopic ? NuvraContextProfile::quick
                                                    : NuvraContextProfile::extended;
}

} // namespace corvel
