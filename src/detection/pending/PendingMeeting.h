#pragma once

#include "detection/pending/PendingMeetingState.h"
#include "detection/pending/PendingMeetingTranscript.h"
#include "detection/pending/PendingNuvraRequest.h"
#include "notes/ReusablePromptRun.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QUrl>
#include <QUuid>

#include <optional>

namespace corvel {

class UserDefaults;

// A meeting shown before its finished note exists: recorded here now, waiting for its note, being
// repaired, failed, or recorded on another device as the service reports. Identity in lists is
// `id`; equality covers every field. A plain value, read and written on the main thread inside the
// pending-meetings model.
struct PendingMeeting {
    // A wait for the service's note this long or longer counts as long.
    static constexpr double kWaitingLongSeconds = 300;

    QUuid id;
    QDateTime startedAt;
    // The recording's audio file here; the placeholder address for a meeting known only from the
    // service.
    QUrl sessionAudioURL;
    QString title;
    PendingMeetingState state = PendingMeetingState::recording;
    std::optional<PendingMeetingTranscript> transcriptContent;
    std::optional<QString> provisionalSummary;
    // Grows by one each time the stored transcript really changes.
    qint64 transcriptVersion = 0;
    std::optional<QDateTime> transcriptUpdatedAt;
    QList<ReusablePromptRun> promptRuns;
    // Kept while the user switches meetings.
    QString assistantDraft;
    std::optional<QString> promptErrorMessage;
    QList<PendingNuvraRequest> nuvraRequests;
    std::optional<QString> errorMessage;
    std::optional<PendingMeetingFailureRecovery> failureRecovery;
    bool isNoSpeech = false;
    // When the meeting last entered awaitingServerNote; absent in every other state.
    std::optional<QDateTime> awaitingServerNoteSince;
    // Set only on meetings built from a service row; marks the meeting as the service's.
    std::optional<QUuid> serverClientID;

    // The identifier that links the meeting to the service's rows and the recording's files:
    // `serverClientID` when present, else the one derived from the audio file's base name.
    QUuid clientID() const;

    // Waiting for the note in awaitingServerNote for at least five minutes at `now`.
    bool isWaitingLong(const QDateTime& now) const;
    // The hint that explains the wait, in the app language current in `defaults`. The compact
    // form (list rows) and service meetings get the short long-wait text.
    QString awaitingHint(const QDateTime& now, bool compact, const UserDefaults& defaults) const;
    // The localisation key of that hint.
    QString awaitingHintKey(const QDateTime& now, bool compact) const;

    // "corvel-recording://" followed by the client id in upper-case UUID text. A name only: nothing
    // opens it, and the client id is never read back from it (URL parsing lower-cases a host).
    static QUrl placeholderAudioURL(const QUuid& clientID);

    friend bool operator==(const PendingMeeting&, const PendingMeeting&) = default;
};

} // namespace corvel
