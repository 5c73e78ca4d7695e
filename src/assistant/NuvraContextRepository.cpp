/*
 * Decides by version number which transcript of a meeting reaches the index, and leaves the
 * indexing and the selection to a serial worker. A scheduled update waits in `pendingUpdates_`
 * while a debounce task sleeps, and is then moved into a worker job. A context request brings its
 * own copy of the transcript and so replaces a pending update that is not newer.
 * `indexedVersions_` is raised when a job is about to be queued, not when it has run, so version
 * checks never wait for the worker.
 */
#include "assistant/NuvraContextRepository.h"

#include "foundation/AsyncClock.h"
#include "foundation/SerialWorker.h"

#include <utility>

namespace corvel {

NuvraContextRepository::NuvraContextRepository(int snapshotCacheLimit, double debounce,
                                               const AsyncClock& clock)
    : snapshotCacheLimit_(snapshotCacheLimit)
    , debounce_(debounce)
    , clock_(clock)
    , index_(std::make_shared<NuvraContextIndex>(snapshotCacheLimit))
    , worker_(std::make_unique<SerialWorker>(QStringLiteral("nuvra-context"))) {}

NuvraContextRepository::~NuvraContextRepository() {
    // The task bodies hold a plain `this`, so each must find its token cancelled when it wakes.
    // Worker jobs need no such care, since they share ownership of the index.
    for (const TaskHandle<void>& task : std::as_const(updateTasks_)) {
        task.cancel();
    }
}

void NuvraContextRepository::scheduleUpdate(const QUuid& meetingID, const QString& transcript,
                                            const QList<SpeakerTurn>& speakerTurns, qint64 version,
                                            const QDateTime& updatedAt) {
    // Equal versions are dropped too. With version 5 pending, another 5 leaves the running
    // debounce alone, while 6 replaces the stored input and starts the wait again.
    const auto indexed = indexedVersions_.constFind(meetingID);
    if (indexed != indexedVersions_.constEnd() && *indexed >= version) {
        return;
    }
    const auto pending = pendingUpdates_.constFind(meetingID);
    if (pending != pendingUpdates_.constEnd() && pending->version >= version) {
        return;
    }
    pendingUpdates_.insert(meetingID, {transcript, speakerTurns, version, updatedAt});
    cancelUpdateTask(meetingID);

    // The task is cancelled when the repository goes, so after each wait it checks its token before
    // touching the repository.
    const AsyncClock& clock = clock_;
    const double debounce = debounce_;
    auto body = [this, &clock, debounce, meetingID](CancellationToken token) -> QCoro::Task<void> {
        co_await clock.sleep(debounce, token);
        if (token.isCancelled()) {
            co_return;
        }
        applyPendingUpdate(meetingID);
    };
    updateTasks_.insert(meetingID, TaskHandle<void>::start(std::move(body)));
}

void NuvraContextRepository::applyPendingUpdate(const QUuid& meetingID) {
    const auto pending = pendingUpdates_.find(meetingID);
    if (pending == pendingUpdates_.end()) {
        return;
    }
    // The input is moved out before the erase, which invalidates `pending`. This runs inside the
    // debounce task itself, so its handle is dropped below without being cancelled.
    NuvraContextIndex::Input input = std::move(*pending);
    pendingUpdates_.erase(pending);
    updateTasks_.remove(meetingID);
    qint64& indexed = indexedVersions_[meetingID];
    // A meeting with no entry starts from 0, and taking the maximum keeps the recorded version
    // from going down.
    indexed = std::max(indexed, input.version);
    worker_->post([index = index_, meetingID, input = std::move(input)] { index->apply(meetingID, input); });
}

QCoro::Task<NuvraContextSnapshot>
NuvraContextRepository::context(QUuid meetingID, QString query, NuvraContextProfile profile,
                                QString fallbackTranscript, QList<SpeakerTurn> fallbackSpeakerTurns,
                                qint64 transcriptVersion, QDateTime transcriptUpdatedAt,
                                CancellationToken cancellation) {
    cancellation.throwIfCancelled();
    // The caller's copy makes an equal or older pending update redundant. With version 4 pending
    // and 6 requested, the update is dropped; with 8 pending, it stays and its debounce runs on.
    const auto pending = pendingUpdates_.constFind(meetingID);
    if (pending != pendingUpdates_.constEnd() && pending->version <= transcriptVersion) {
        cancelUpdateTask(meetingID);
        pendingUpdates_.remove(meetingID);
    }
    const auto indexed = indexedVersions_.constFind(meetingID);
    if (indexed == indexedVersions_.constEnd() || *indexed < transcriptVersion) {
        indexedVersions_.insert(meetingID, transcriptVersion);
    }

    NuvraContextIndex::Input fallback{std::move(fallbackTranscript), std::move(fallbackSpeakerTurns),
                                      transcriptVersion, std::move(transcriptUpdatedAt)};
    // The job owns everything it reads, including a share of the index, so neither the caller's
    // arguments nor the repository have to outlive it.
    auto job = [index = index_, meetingID, query = std::move(query), profile, fallback = std::move(fallback),
                cancellation] { return index->context(meetingID, query, profile, fallback, cancellation); };
    // Nothing of the repository is touched after this suspension.
    co_return co_await worker_->run(std::move(job));
}

void NuvraContextRepository::remove(const QUuid& meetingID) {
    // The task and the pending input go first, so no apply for this meeting can be queued behind
    // the removal. Forgetting the indexed version lets the meeting start again with any version.
    cancelUpdateTask(meetingID);
    pendingUpdates_.remove(meetingID);
    indexedVersions_.remove(meetingID);
    worker_->post([index = index_, meetingID] { index->remove(meetingID); });
}

QCoro::Task<std::optional<NuvraContextIndex::State>>
NuvraContextRepository::indexState(QUuid meetingID) const {
    auto job = [index = index_, meetingID] { return index->state(meetingID); };
    co_return co_await worker_->run(std::move(job));
}

void NuvraContextRepository::cancelUpdateTask(const QUuid& meetingID) {
    const auto task = updateTasks_.constFind(meetingID);
    // Without a task there is nothing to do, so callers need not check first.
    if (task != updateTasks_.constEnd()) {
        task->cancel();
        updateTasks_.erase(task);
    }
}

} // namespace corvel
