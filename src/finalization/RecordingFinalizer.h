#pragma once

#include "api/APIRecordingFinalizationStatus.h"
#include "assistant/AssistantSkillColor.h"
#include "assistant/NuvraContextProfile.h"
#include "assistant/NuvraLatencyPolicy.h"
#include "assistant/NuvraRequestKind.h"
#include "assistant/NuvraResponseBudget.h"
#include "finalization/FinalizationWaits.h"
#include "finalization/RecordingFinalizationServices.h"
#include "foundation/TaskTable.h"
#include "notices/SystemNotificationController.h"
#include "recording/ActiveRecordingMarker.h"
#include "recording/RecordingFinalization.h"
#include "recording/RecordingFinalizationHost.h"
#include "recording/RecordingSession.h"
#include "transcription/LiveTranscriptionResult.h"

#include <QCoroTask>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUuid>

#include <functional>
#include <optional>

namespace corvel {

class AppError;
class AppPreferencesModel;
class AsyncClock;
class MeetingNotesWindowModel;
class NuvraContextRepository;
class NuvraStreaming;
class PendingMeetingsModel;
class PendingNoteWriter;
class SerialWorker;
class UserDefaults;

// Everything between the stop of a recording and its settled server note, run for the recording side
// (its `RecordingFinalizationHost`, the recording view model): the pending note, the watch for the
// service's note, the release of local audio once the service vouches for every PCM byte, the repair
// loop that uploads the kept WAV again, the pick-up of unfinished recordings at launch, sign-in and
// wake, and assistant questions asked before the note exists. `install` attaches this object as the
// host's finalisation.
//
// Main thread only. Each meeting has at most one watch and one repair loop, in task tables keyed by
// the meeting's UUID; every task holds this object weakly and checks it after each wait. Waits
// sleep on the injected clock. A recording belongs to the account that made it (its marker's
// owner): recordings of another account are skipped and stay on disk until that account signs in.
class RecordingFinalizer : public RecordingFinalization {
    Q_OBJECT

public:
    // None of the pointers is owned: the composition root keeps each alive longer than this object.
    struct Dependencies {
        RecordingFinalizationHost* recording = nullptr;
        RecordingFinalizationServices services;
        PendingMeetingsModel* pendingMeetingsModel = nullptr;
        PendingNoteWriter* pendingNoteWriter = nullptr;
        // The note-file worker the pending-note writer uses.
        SerialWorker* noteFiles = nullptr;
        MeetingNotesWindowModel* meetingNotesWindowModel = nullptr;
        AppPreferencesModel* appPreferencesModel = nullptr;
        const AsyncClock* clock = nullptr;
        const UserDefaults* userDefaults = nullptr;
        // Optional.
        SystemNotificationController* systemNotificationController = nullptr;
        NuvraContextRepository* nuvraContextRepository = nullptr;
        const NuvraStreaming* nuvraService = nullptr;
    };

    // Throws std::invalid_argument when a required collaborator is missing. A child of the recording
    // host, so it lives as long as the host does.
    explicit RecordingFinalizer(Dependencies dependencies);
    ~RecordingFinalizer() override;

    // Attaches this object as the host's finalisation.
    void install();

    // Waits between rounds; read again before each wait.
    QList<double> serverNoteWatchDelays = FinalizationWaits::defaultServerNoteWatchDelays();
    QList<double> recordingRepairDelays = FinalizationWaits::defaultRecordingRepairDelays();

    // Finishing a stopped recording.
    QCoro::Task<void> finishRecording(RecordingSession session, std::optional<QUuid> pendingMeetingID,
                                      LiveTranscriptionResult liveResult) override;

    // Server-note watch. A second request for a watched meeting is ignored.
    void watchForServerNote(const QUuid& meetingID, const QString& audioPath, bool afterUpload);
    bool isWatching(const QUuid& meetingID) const { return serverNoteWatchTasks_.contains(meetingID); }

    // The upload rules with this moment's signed-in account and recording in progress.
    bool needsRecordingUpload(const APIRecordingFinalizationStatus& status, const QUuid& meetingID) const;
    bool isReclaimEligible(const APIRecordingFinalizationStatus& status,
                           const ActiveRecordingMarker& marker) const;

    // Outcomes of a recording that ends without a note.
    void applyServerFinalizationFailure(const APIRecordingFinalizationStatus& status, const QUuid& meetingID);
    void applyNoSpeechOutcome(const APIRecordingFinalizationStatus& status, const QUuid& meetingID);
    void settleSilentRecording(const QUuid& meetingID);
    void settleCompletedRecordingWithoutNote(const QUuid& meetingID);

    // The note is ready: the inbox notice and, when wanted and allowed, a system notification.
    void announceNoteReady(const QString& noteID, bool deliversSystemNotification);

    // Settles the recording on its server note; true once settled.
    // `token` is the caller's own cancellation, tested before anything changes.
    QCoro::Task<bool> resolveServerNote(QString id, QUuid meetingID, QString audioPath, bool select,
                                        bool followingLiveNote, CancellationToken token = {});

    // Repair loop; false when refused (one runs already, no uploader, no owned marker, being
    // recorded).
    bool startRecordingRepair(const QUuid& meetingID);
    bool isRepairing(const QUuid& meetingID) const { return recordingRepairTasks_.contains(meetingID); }

    // Unfinished recordings.
    QCoro::Task<void> reconcilePendingRecordings() override;
    QCoro::Task<void> settleRecordingsThatGainedNotes();

    // Server rows and dismissal.
    QCoro::Task<void> refreshServerRecordings();
    void dismissPendingRecording(const QUuid& meetingID);
    void clearPendingNoteFailure(const QUuid& meetingID);

    // Assistant requests on a pending meeting, before its note exists.
    void runPendingMeetingQuestion(const QString& question, const QUuid& meetingID);
    void runPendingNuvra(const NuvraRequestKind& kind, NuvraContextProfile contextProfile,
                         NuvraResponseBudget responseBudget, NuvraLatencyPolicy latencyPolicy,
                         const std::optional<AssistantSkillColor>& skillColor, const QUuid& meetingID);
    void cancelPendingNuvraRequest(const QUuid& requestID, const QUuid& meetingID);
    bool hasPendingNuvraTask(const QUuid& requestID) const { return pendingNuvraTasks_.contains(requestID); }

    // The saved local note of each pending meeting, for assistant answers to be added to.
    const QHash<QUuid, QString>& pendingPromptTranscriptPaths() const {
        return pendingPromptTranscriptPaths_;
    }

    // A workspace refresher whose callers share one synchronisation while it runs: ten stuck
    // meetings cost one sync a round, not ten.
    static std::function<QCoro::Task<void>()>
    sharedWorkspaceRefresher(std::function<QCoro::Task<void>()> sync);

private:
    RecordingFinalizationHost* recording() const { return recording_.data(); }
    // What the host holds, read without assuming it is still there: empty when it is gone.
    QList<ActiveRecordingMarker> markers() const;
    void writeMarker(const ActiveRecordingMarker& marker) const;
    std::optional<QString> ownerID() const;
    RecordingFinalizationServices::ServerNoteLookup noteLookup() const;
    RecordingFinalizationServices::ServerNoteTitleLookup titleLookup() const;
    RecordingFinalizationServices::ServerFinalizationStatusLookup statusLookup() const;
    RecordingFinalizationServices::WorkspaceRefresher workspaceRefresher() const;
    RecordingFinalizationServices::RecordingRepairer repairer() const;
    QString localized(const QString& key) const;
    std::optional<ActiveRecordingMarker> markerFor(const QUuid& meetingID) const;
    // A marker with an owner that is not the signed-in account.
    bool ownedByAnotherAccount(const std::optional<ActiveRecordingMarker>& marker) const;
    bool isBeingRecorded(const QUuid& meetingID) const;
    // The stop's finish saved the pending note: from now on the meeting is this finalizer's.
    void releaseFinishingHold(const QUuid& meetingID) const;
    void refreshEntitlementInBackground() const;
    void removeContextInBackground(const QUuid& meetingID) const;

    // Finishing.
    void applyPendingNoteSaved(const std::optional<QString>& errorNote);
    void applyPendingNoteFailure(const AppError& error, const RecordingSession& session,
                                 const std::optional<QUuid>& pendingMeetingID,
                                 const LiveTranscriptionResult& liveResult);

    // Watch.
    QCoro::Task<void> runWatch(QUuid meetingID, QString audioPath, bool afterUpload, CancellationToken token);
    // How a look-up of the recording's note in the workspace cache ended.
    enum class CachedNoteLookup {
        notFound,
        // Found, but the recording did not settle on it.
        unsettled,
        // Settled on it, or this object or its host went meanwhile: the watch is over.
        ended,
    };
    // Looks the recording's note up (unless an upload is owed) and settles the recording on it.
    QCoro::Task<CachedNoteLookup> resolveCachedNote(QUuid meetingID, QString audioPath);
    // The workspace cache and the service's recording rows, refreshed; false when this object or its
    // host went meanwhile.
    QCoro::Task<bool> refreshNotesAndRecordings();
    void releaseWatchSlot(const QUuid& meetingID);
    bool handOffToRepair(const QUuid& meetingID);

    // Repair loop.
    QCoro::Task<void> runRepair(QUuid meetingID, CancellationToken token);

    // Assistant requests.
    struct PendingNuvraInput;
    QCoro::Task<void> runPendingNuvraRequest(std::shared_ptr<const PendingNuvraInput> input,
                                             CancellationToken token);

    QPointer<RecordingFinalizationHost> recording_;
    const RecordingFinalizationServices services_;
    PendingMeetingsModel& pendingMeetings_;
    PendingNoteWriter& noteWriter_;
    SerialWorker& noteFiles_;
    MeetingNotesWindowModel& notesWindow_;
    AppPreferencesModel& preferences_;
    const AsyncClock& clock_;
    const UserDefaults& defaults_;
    QPointer<SystemNotificationController> notifications_;
    NuvraContextRepository* contextRepository_;
    const NuvraStreaming* nuvraService_;

    TaskTable<QUuid> serverNoteWatchTasks_;
    TaskTable<QUuid> recordingRepairTasks_;
    TaskTable<QUuid> pendingNuvraTasks_;
    QHash<QUuid, QString> pendingPromptTranscriptPaths_;
};

} // namespace corvel
