#pragma once

#include "assistant/NuvraContextIndex.h"
#include "assistant/NuvraContextProfile.h"
#include "assistant/NuvraContextSnapshot.h"
#include "foundation/CancellationToken.h"
#include "foundation/TaskHandle.h"
#include "transcription/SpeakerTurn.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QString>
#include <QUuid>

#include <QCoroTask>

#include <memory>
#include <optional>

namespace corvel {

class AsyncClock;
class SerialWorker;

// Per-meeting transcript context for live meetings: keeps an index of each recording's transcript,
// brings it up to date a short quiet time after the transcript last changed, and answers snapshot
// requests from the index and a small per-meeting cache of finished snapshots. Its answers follow
// the selection of `NuvraContextBuilder`; only the passage width differs.
//
// Lives on the main thread: version decisions and the debounce tasks (sleeping on the injected
// clock) run there. Re-indexing and snapshot selection run on the repository's own worker, one job
// at a time in call order, so a long transcript never stalls the UI. `context` copies what it needs
// before it suspends and touches nothing of the repository afterwards, so the repository may be
// destroyed while a call awaits.
class NuvraContextRepository {
public:
    // `clock` is not owned; the composition root keeps it alive longer than the repository.
    NuvraContextRepository(int snapshotCacheLimit, double debounce, const AsyncClock& clock);
    NuvraContextRepository(const NuvraContextRepository&) = delete;
    NuvraContextRepository& operator=(const NuvraContextRepository&) = delete;
    ~NuvraContextRepository();

    int snapshotCacheLimit() const { return snapshotCacheLimit_; }
    double debounce() const { return debounce_; }

    // Records a newer transcript of a meeting and (re)starts its debounce; an update not newer than
    // the meeting's index or pending update is ignored. Returns at once.
    void scheduleUpdate(const QUuid& meetingID, const QString& transcript,
                        const QList<SpeakerTurn>& speakerTurns, qint64 version, const QDateTime& updatedAt);

    // The meeting's snapshot for `query` and `profile`. The fallback transcript, turns, version and
    // time are the caller's own copy of the transcript. Fails only with `CancellationError`, when
    // `cancellation` fires before the answer is ready.
    QCoro::Task<NuvraContextSnapshot> context(QUuid meetingID, QString query, NuvraContextProfile profile,
                                              QString fallbackTranscript,
                                              QList<SpeakerTurn> fallbackSpeakerTurns,
                                              qint64 transcriptVersion, QDateTime transcriptUpdatedAt,
                                              CancellationToken cancellation = {});

    // Forgets everything held for the meeting; a pending update of it is never applied.
    void remove(const QUuid& meetingID);

    // What the index holds for a meeting once the jobs queued so far have run, for diagnostics.
    QCoro::Task<std::optional<NuvraContextIndex::State>> indexState(QUuid meetingID) const;

private:
    void applyPendingUpdate(const QUuid& meetingID);
    void cancelUpdateTask(const QUuid& meetingID);

    int snapshotCacheLimit_;
    double debounce_;
    const AsyncClock& clock_;
    // The version each meeting's index has once the queued jobs have run.
    QHash<QUuid, qint64> indexedVersions_;
    QHash<QUuid, NuvraContextIndex::Input> pendingUpdates_;
    QHash<QUuid, TaskHandle<void>> updateTasks_;
    std::shared_ptr<NuvraContextIndex> index_;
    std::unique_ptr<SerialWorker> worker_;
};

} // namespace corvel
