#pragma once

#include "api/APIQuotaWindow.h"
#include "notices/MeetingDetectionApp.h"

#include <QDateTime>

#include <variant>

namespace corvel {

// Why a recording ended without the user asking for it.
struct RecordingStopReason {
    // The plan's allowance of `window` ran out after `recordedSeconds` of this recording.
    struct AllowanceReached {
        APIQuotaWindow window = APIQuotaWindow::month;
        qint64 recordedSeconds = 0;
        friend bool operator==(const AllowanceReached&, const AllowanceReached&) = default;
    };
    // The recording reached the longest session allowed.
    struct SessionMaximum {
        qint64 limitSeconds = 0;
        friend bool operator==(const SessionMaximum&, const SessionMaximum&) = default;
    };
    // Live transcription failed for good.
    struct TranscriptionFailed {
        QDateTime at;
        friend bool operator==(const TranscriptionFailed&, const TranscriptionFailed&) = default;
    };
    // The computer went to sleep.
    struct SystemSleep {
        QDateTime at;
        friend bool operator==(const SystemSleep&, const SystemSleep&) = default;
    };
    // The meeting in `app` ended and the reminder went unanswered for `waitedSeconds`.
    struct MeetingEndedUnanswered {
        MeetingDetectionApp app;
        qint64 waitedSeconds = 0;
        friend bool operator==(const MeetingEndedUnanswered&, const MeetingEndedUnanswered&) = default;
    };

    using Value = std::variant<AllowanceReached, SessionMaximum, TranscriptionFailed, SystemSleep,
                               MeetingEndedUnanswered>;
    Value value;

    static RecordingStopReason allowanceReached(APIQuotaWindow window, qint64 recordedSeconds) {
        return {AllowanceReached{window, recordedSeconds}};
    }
    static RecordingStopReason sessionMaximum(qint64 limitSeconds) { return {SessionMaximum{limitSeconds}}; }
    static RecordingStopReason transcriptionFailed(const QDateTime& at) { return {TranscriptionFailed{at}}; }
    static RecordingStopReason systemSleep(const QDateTime& at) { return {SystemSleep{at}}; }
    static RecordingStopReason meetingEndedUnanswered(const MeetingDetectionApp& app, qint64 waitedSeconds) {
        return {MeetingEndedUnanswered{app, waitedSeconds}};
    }

    friend bool operator==(const RecordingStopReason&, const RecordingStopReason&) = default;
};

} // namespace corvel
