#pragma once

#include "api/APIRecordingItem.h"
#include "assistant/AssistantSkillColor.h"
#include "assistant/NuvraLatencyPolicy.h"
#include "detection/pending/DiscardedRecordingStore.h"
#include "detection/pending/PendingMeeting.h"
#include "detection/pending/PendingNuvraPhase.h"
#include "detection/pending/PendingNuvraRequest.h"
#include "detection/pending/RecordingSnapshot.h"
#include "foundation/CancellationToken.h"
#include "foundation/TaskTable.h"
#include "notes/ReusablePromptRun.h"
#include "transcription/SpeakerTurn.h"

#include <QCoroTask>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QUuid>

#include <functional>
#include <optional>

namespace corvel {

struct ActiveRecordingMarker;
class AsyncClock;
class MediumDateTimeFormatter;
class UserDefaults;
struct MeetingNoteDetail;
struct RecordingSession;

// The meetings shown before their note exists, and which one is open: those recorded here (created,
// fed and moved between states by the recording flow), those restored after a restart, and the
// service's own recording rows merged in from the workspace cache. Also carries the assistant
// requests asked about each meeting. One instance for the life of the app. Main thread only.
//
// Operations never throw; one that names a meeting that is not listed does nothing. Every change
// of a meeting emits `meetingsChanged`.
class PendingMeetingsModel : public QObject {
    Q_OBJECT

public:
    // At most this many assistant requests of one meeting are on their way at once.
    static constexpr int kMaximumActiveRequests = 5;
    // A rate-limited request waits this long when the service names no time, and never less than
    // the minimum.
    static constexpr double kDefaultRateLimitSeconds = 5;
    static constexpr double kMinimumRateLimitSeconds = 1;

    // The source of the service's rows: nothing when signed out or when the account changed while
    // it read.
    using SnapshotProvider = std::function<QCoro::Task<std::optional<RecordingSnapshot>>()>;
    // Which of the given client ids already have a note.
    using NotedClientIDsProvider = std::function<QCoro::Task<QSet<QUuid>>(QList<QUuid>)>;
    // Records a dismissal in the cache and at the service, for the given owner; stops at its next
    // wait once the token is cancelled (the model went away).
    using RecordingDismissal =
        std::function<QCoro::Task<void>(QUuid, std::optional<QString>, CancellationToken)>;

    // Not owned: the composition root keeps the clock (every "now") and the defaults (the language
    // of failure texts) alive longer than this model. The list is sorted; a selection that names no
    // listed meeting is dropped.
    PendingMeetingsModel(const AsyncClock& clock, const UserDefaults& defaults,
                         QList<PendingMeeting> meetings = {},
                         std::optional<QUuid> selectedMeetingID = std::nullopt, QObject* parent = nullptr);

    // Medium date and short time in the system locale, made once: the default titles, and the
    // recording flow's live title.
    static const MediumDateTimeFormatter& timeFormatter();
    // "Meeting - " and the start time.
    static QString defaultTitle(const QDateTime& startedAt);

    const QList<PendingMeeting>& meetings() const { return meetings_; }
    const std::optional<QUuid>& selectedMeetingID() const { return selectedMeetingID_; }
    std::optional<PendingMeeting> selectedMeeting() const;
    std::optional<PendingMeeting> meeting(const QUuid& id) const;
    bool containsMeeting(const QUuid& id) const;

    // The meeting of a recording that starts now, first in the list and selected; its identifier is
    // the recording's client identifier. A service meeting that stood for the same recording, and a
    // meeting listed under the same identifier, leave.
    QUuid createMeeting(const RecordingSession& session);
    // Rebuilds the meeting of a recording left unfinished by an earlier run, waiting for its note.
    // Nothing when the marker already names its server note or the meeting is listed.
    std::optional<QUuid> restorePendingMeeting(const ActiveRecordingMarker& marker,
                                               const std::optional<MeetingNoteDetail>& detail);
    // An id that is absent or not listed clears the selection.
    void selectMeeting(const std::optional<QUuid>& id);
    void removeMeeting(const QUuid& id);
    void updateState(PendingMeetingState state, const QUuid& id,
                     std::optional<QString> errorMessage = std::nullopt,
                     std::optional<PendingMeetingFailureRecovery> failureRecovery = std::nullopt,
                     bool isNoSpeech = false);
    void storeTranscript(const QString& transcript, const QList<SpeakerTurn>& speakerTurns,
                         const std::optional<QString>& errorNote, PendingMeetingState state, const QUuid& id);
    void storeLiveTranscript(const QString& transcript, const QList<SpeakerTurn>& speakerTurns,
                             const QUuid& id);
    void storeProvisionalSummary(const std::optional<QString>& summary, const QUuid& id);
    void updateAssistantDraft(const QString& draft, const QUuid& id);

    // The service's rows. Both run the merge on the main thread; a refresh whose snapshot arrives
    // after a later refresh started is dropped, so an older account's rows never replace newer ones.
    void setRecordingSnapshotProvider(SnapshotProvider provider) {
        recordingSnapshotProvider_ = std::move(provider);
    }
    void setNotedClientIDsProvider(NotedClientIDsProvider provider) {
        notedClientIDsProvider_ = std::move(provider);
    }
    void setRecordingDismissal(RecordingDismissal dismissal) { recordingDismissal_ = std::move(dismissal); }
    QCoro::Task<void> refreshServerRecordings(QSet<QUuid> localClientIDs);
    void replaceServerRecordings(const QList<APIRecordingItem>& rows, const std::optional<QString>& ownerID,
                                 const std::optional<QString>& deviceID, const QSet<QUuid>& localClientIDs,
                                 const QSet<QUuid>& notedClientIDs);
    // Hides a service meeting for good (for this owner) and tells the cache and the service in a
    // task of its own, which the model cancels when it is destroyed first. A second dismissal of a
    // meeting whose first is still on its way sends nothing more. Local meetings are left to the
    // caller.
    void dismissRecording(const QUuid& clientID);
    // A recording thrown away before it was kept (shorter than the minimum): its row goes, and no later
    // listing of the service's recordings brings it back in this run, whichever account is signed in
    // by then (its live session may have made it known to the service). With the owner it was
    // recorded for and a store of discards, later runs leave it out too. The service is asked nothing.
    void discardRecording(const QUuid& clientID, const std::optional<QString>& ownerID = std::nullopt);
    // Keeps the discards in `defaults` from now on, and leaves out of later listings those an earlier
    // run kept there. Called before the first listing. Not owned: the composition root keeps the defaults
    // alive longer than this model.
    void keepDiscardsIn(UserDefaults& defaults);
    bool isAutoRecoveryPending(const QUuid& clientID) const;
    // A failed row with no speech and no audio: nothing to keep, never shown.
    static bool isSettledWithoutNote(const APIRecordingItem& row);
    const QList<APIRecordingItem>& recordingRows() const { return recordingRows_; }
    const QSet<QUuid>& dismissedClientIDs() const { return dismissedClientIDs_; }
    const std::optional<QString>& recordingOwnerID() const { return recordingOwnerID_; }

    // Assistant requests. A submission is refused (nothing returned) when the same title and prompt
    // is still on its way, or when the meeting has its maximum of active requests.
    std::optional<QUuid> startPromptRun(const QString& promptTitle, const QString& prompt, bool isQuestion,
                                        NuvraLatencyPolicy latencyPolicy,
                                        const std::optional<AssistantSkillColor>& skillColor,
                                        qint64 contextVersion, const QDateTime& contextUpdatedAt,
                                        const QDateTime& submittedAt, const QUuid& meetingID);
    void updatePromptPhase(const PendingNuvraPhase& phase, const QUuid& requestID, const QUuid& meetingID);
    void appendPromptResponse(const QString& text, const QUuid& requestID, const QUuid& meetingID);
    // With a request id, the run is kept only while that request is still listed.
    void storePromptRun(const ReusablePromptRun& run, const std::optional<QUuid>& requestID,
                        const QUuid& meetingID);
    void failPromptRun(const QString& message, const std::optional<QUuid>& requestID, const QUuid& meetingID);
    void rateLimitPromptRun(const QString& message, std::optional<double> retryAfter, const QUuid& requestID,
                            const QUuid& meetingID);
    void cancelPromptRun(const std::optional<QUuid>& requestID, const QUuid& meetingID);
    QList<ReusablePromptRun> promptRuns(const QUuid& meetingID) const;
    std::optional<PendingNuvraRequest> nuvraRequest(const QUuid& requestID, const QUuid& meetingID) const;

Q_SIGNALS:
    void meetingsChanged();
    void selectedMeetingIDChanged();

private:
    qsizetype indexOf(const QUuid& id) const;
    static qsizetype requestIndex(const PendingMeeting& meeting, const QUuid& requestID);
    void setSelectedMeetingID(const std::optional<QUuid>& id);
    void sortMeetings();
    // Drops the service meetings that stand for `clientID`; true when one left.
    bool removeServiceMeetings(const QUuid& clientID);
    void markAwaitingTransition(qsizetype index);
    void updateTranscriptMetadata(const QString& transcript, const QList<SpeakerTurn>& speakerTurns,
                                  qsizetype index);
    PendingMeeting meetingFromRow(const APIRecordingItem& row) const;

    const AsyncClock& clock_;
    const UserDefaults& defaults_;
    QList<PendingMeeting> meetings_;
    std::optional<QUuid> selectedMeetingID_;
    QList<APIRecordingItem> recordingRows_;
    QSet<QUuid> dismissedClientIDs_;
    QSet<QUuid> discardedClientIDs_;
    std::optional<DiscardedRecordingStore> discardStore_;
    std::optional<QString> recordingOwnerID_;
    SnapshotProvider recordingSnapshotProvider_;
    NotedClientIDsProvider notedClientIDsProvider_;
    RecordingDismissal recordingDismissal_;
    // Taken by each refresh as it starts; a refresh applies its merge only while it holds the latest.
    quint64 refreshSequence_ = 0;
    // Last member: destroyed first, cancelling the dismissals still on their way.
    TaskTable<QUuid> dismissals_;
};

} // namespace corvel
