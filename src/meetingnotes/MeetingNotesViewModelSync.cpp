// Periodic workspace sync, the summary refresh of the open note, owner changes and summary retries
// of MeetingNotesViewModel.
#include "meetingnotes/MeetingNotesViewModel.h"

#include "foundation/AppLogger.h"
#include "foundation/AppTelemetry.h"
#include "foundation/AsyncClock.h"
#include "meetingnotes/WorkspaceNoteMapping.h"
#include "notes/SummaryDiscoveryBudgets.h"
#include "notes/workspace/WorkspaceNotesRepository.h"
#include "notes/workspace/WorkspaceSyncEngine.h"
#include "recording/RecordingStatusModel.h"

#include <algorithm>
#include <chrono>

namespace corvel {

namespace {

using std::chrono::nanoseconds;

// Normal pause between syncs; after a failed sync the longer one below applies. An open discovery
// window overrides both.
constexpr double kPeriodicSyncSeconds = 60;
constexpr double kPeriodicSyncAfterFailureSeconds = 300;
constexpr double kDiscoveryPauseSeconds = 10;
constexpr int kMaxSummaryFetches = 18;
constexpr double kRetryWaitLimitSeconds = 30;
// With the 30 s limit above this gives at most about 250 polls.
constexpr double kRetryPollSeconds = 0.12;

double secondsBetween(nanoseconds from, nanoseconds to) {
    return std::chrono::duration<double>(to - from).count();
}

nanoseconds fromSeconds(double seconds) {
    return std::chrono::duration_cast<nanoseconds>(std::chrono::duration<double>(seconds));
}

// Owner and note together form the key, so two accounts never share a budget. Without an owner the
// key starts with the colon, as in ":n1".
QString budgetKey(const std::optional<QString>& ownerID, const QString& workspaceID) {
    return ownerID.value_or(QString()) + QLatin1Char(':') + workspaceID;
}

// Outside any coroutine, so the parameter temporaries never live in a coroutine frame.
void recordSummaryRegenerated() {
    AppTelemetry::shared().record(AppTelemetryEvent::summaryRegenerated);
}

// Attempts 0 to 17 are live and 18 is spent. A time equal to the deadline already counts as
// expired.
bool isLive(const SummaryDiscoveryBudget& budget, nanoseconds now) {
    return !budget.isStopped && budget.attempts < kMaxSummaryFetches && now < budget.deadline;
}

} // namespace

// ---- owner -------------------------------------------------------------------------------------

void MeetingNotesViewModel::setWorkspaceOwner(const std::optional<QString>& ownerID) {
    // The same owner changes nothing, so runPeriodicSync can call this at each start without
    // emptying the list.
    if (ownerID == summaryRefreshOwnerID_) {
        return;
    }
    // Stays set until runPeriodicSync lifts it, so no summary refresh can begin while the state is
    // being replaced.
    summaryRefreshSuspended_ = true;
    stopSummaryRefresh();
    // A detail load begun for the previous owner fails its ID check from here on and cannot show
    // that owner's note.
    activeSelectionRequestID_ = QUuid::createUuid();
    summaryRefreshOwnerID_ = ownerID;
    lastPeriodicSyncFailed_ = false;
    clearSyncError();
    activeRefreshRequestID_ = QUuid::createUuid();
    reloadFollows_ = false;
    listReadSinceOwnerChange_ = false;
    activeGlobalSearchIndexRequestID_ = QUuid::createUuid();
    setNotes({});
    setIsLoading(false);
    setSelectedNoteID(std::nullopt);
    showDetail(std::nullopt);
}

// Stops the summary refresh and drops selection loads in flight, but keeps the owner, the list and
// the shown detail. runPeriodicSync lifts the suspension again.
void MeetingNotesViewModel::suspendBackgroundWork() {
    summaryRefreshSuspended_ = true;
    stopSummaryRefresh();
    activeSelectionRequestID_ = QUuid::createUuid();
}

// ---- periodic loop -----------------------------------------------------------------------------

QCoro::Task<void> MeetingNotesViewModel::runPeriodicSync(RecordingStatusModel* status,
                                                         std::optional<QString> ownerID,
                                                         CancellationToken cancellation) {
    // Must come before the suspension is lifted below, because a change of owner suspends the
    // summary refresh.
    setWorkspaceOwner(ownerID);
    if (!workspaceSyncEngine_) {
        co_return;
    }
    summaryRefreshSuspended_ = false;
    // A detail that was shown during the suspension got no refresh, as updateSummaryRefresh
    // returned at once, so it is offered again here.
    if (selectedDetail_) {
        updateSummaryRefresh(*selectedDetail_);
    }
    co_await runPeriodicLoop(Self(this), QPointer<RecordingStatusModel>(status), std::move(ownerID),
                             std::move(cancellation));
}

// Each pass sleeps first and syncs afterwards, so the first sync comes one pause after the start.
// Cancellation, an interrupted sleep or the end of the model finishes the loop.
QCoro::Task<void> MeetingNotesViewModel::runPeriodicLoop(Self self, QPointer<RecordingStatusModel> status,
                                                         std::optional<QString> ownerID,
                                                         CancellationToken cancellation) {
    const MeetingNotesViewModel* vm = self.data();
    if (vm == nullptr) {
        co_return;
    }
    const AsyncClock* clock = vm->clock_;
    while (!cancellation.isCancelled()) {
        vm = self.data();
        if (vm == nullptr) {
            co_return;
        }
        const nanoseconds now = clock->uptime();
        std::optional<nanoseconds> deadline;
        const RecordingStatusModel* const discovery = status.data();
        if (ownerID && discovery != nullptr) {
            deadline = discovery->summaryDiscoveryDeadline(*ownerID, now);
        }
        double pause = vm->lastPeriodicSyncFailed_ ? kPeriodicSyncAfterFailureSeconds : kPeriodicSyncSeconds;
        if (deadline) {
            // An open discovery window sets the pace, even during the back-off after a failure:
            // with 200 s left the pause is 10 s, with 4 s left it is 4 s.
            pause = std::min(secondsBetween(now, *deadline), kDiscoveryPauseSeconds);
        }
        try {
            co_await clock->sleep(pause, cancellation);
        } catch (...) {
            co_return;
        }
        if (!self || cancellation.isCancelled()) {
            co_return;
        }
        // A pass paced by the window must take one of its attempts. If none is granted, the loop
        // works out a new pause without syncing; ordinary passes take no attempt.
        if (deadline) {
            RecordingStatusModel* const window = status.data();
            if (!ownerID || window == nullptr ||
                !window->takeSummaryDiscoveryAttempt(*ownerID, clock->uptime())) {
                continue;
            }
        }
        co_await syncWorkspaceQuietly(self, cancellation);
        if (cancellation.isCancelled()) {
            co_return;
        }
    }
}

QCoro::Task<void> MeetingNotesViewModel::syncWorkspaceQuietly(Self self, CancellationToken cancellation) {
    MeetingNotesViewModel* vm = self.data();
    WorkspaceSyncEngine* const engine = vm != nullptr ? vm->workspaceSyncEngine_.data() : nullptr;
    if (engine == nullptr) {
        co_return;
    }
    // Remembered before the wait, so that a result which arrives after a change of owner is
    // dropped instead of being applied to the new owner's list.
    const std::optional<QString> ownerID = vm->summaryRefreshOwnerID_;
    const QPointer<WorkspaceSyncEngine> guardedEngine(engine);
    std::optional<WorkspaceSyncResult> result;
    std::exception_ptr failure;
    try {
        result = co_await engine->sync();
    } catch (...) {
        failure = std::current_exception();
    }
    vm = self.data();
    if (vm == nullptr || cancellation.isCancelled() || vm->summaryRefreshOwnerID_ != ownerID) {
        co_return;
    }
    if (!result) {
        // Makes the next ordinary pause 300 s instead of 60 s, until a periodic sync succeeds or
        // the owner changes.
        vm->lastPeriodicSyncFailed_ = true;
        AppLogger::ui().info(QStringLiteral("Periodic workspace sync failed, backing off"));
        co_await reportFirstPullFailure(self, guardedEngine, ownerID, failure);
        co_return;
    }
    vm->lastPeriodicSyncFailed_ = false;
    vm->clearSyncError();
    // Only pulled changes reload the list here, while runUserSync also reloads after pushes and
    // failures.
    if (result->pulledChangeCount > 0) {
        vm->reloadAfterSync();
    }
    const std::optional<MeetingNoteItem> selected = vm->selectedNote();
    if (selected && selected->workspaceID && result->updatedNoteIDs.contains(*selected->workspaceID)) {
        // Loads as a refresh, so the visible text stays until the updated note arrives.
        vm->loadSelectedContent(true);
    }
}

QCoro::Task<void> MeetingNotesViewModel::syncWorkspace() {
    return runUserSync(Self(this));
}

// Differs from the periodic sync in that it reloads the selected workspace note whatever the
// outcome and leaves the periodic back-off flag alone.
QCoro::Task<void> MeetingNotesViewModel::runUserSync(Self self) {
    MeetingNotesViewModel* vm = self.data();
    WorkspaceSyncEngine* const engine = vm != nullptr ? vm->workspaceSyncEngine_.data() : nullptr;
    if (engine == nullptr) {
        co_return;
    }
    const QPointer<WorkspaceSyncEngine> guardedEngine(engine);
    const std::optional<QString> ownerID = vm->summaryRefreshOwnerID_;
    // The exception is carried out of the handler because co_await is not allowed inside a catch
    // block, and reporting it has to wait for the engine.
    std::exception_ptr failure;
    std::optional<WorkspaceSyncResult> result;
    try {
        result = co_await engine->sync();
    } catch (...) {
        AppLogger::ui().info(QStringLiteral("Workspace sync failed, showing cached notes"));
        failure = std::current_exception();
    }
    if (failure) {
        co_await reportFirstPullFailure(self, guardedEngine, ownerID, failure);
    } else if (MeetingNotesViewModel* const synced = self.data(); synced != nullptr) {
        synced->clearSyncError();
    }
    vm = self.data();
    if (vm == nullptr) {
        co_return;
    }
    // A failed sync may have applied its push before the pull failed.
    vm->reloadAfterUserSync(!result || result->pulledChangeCount > 0 || result->pushedChangeCount > 0);
    const std::optional<MeetingNoteItem> selected = vm->selectedNote();
    if (selected && selected->workspaceID) {
        vm->loadSelectedContent(true);
    }
}

// Shows the failure only when no pull has ever completed; after that the cached notes stay on
// screen and no error appears. If the question itself throws, pulledBefore stays false and the
// error is shown.
QCoro::Task<void> MeetingNotesViewModel::reportFirstPullFailure(Self self,
                                                                QPointer<WorkspaceSyncEngine> engine,
                                                                std::optional<QString> ownerID,
                                                                std::exception_ptr failure) {
    bool pulledBefore = false;
    try {
        if (WorkspaceSyncEngine* const current = engine.data()) {
            pulledBefore = co_await current->hasCompletedPull();
        }
    } catch (...) {
        // A cache that cannot even say so holds nothing the list could show either.
    }
    MeetingNotesViewModel* const vm = self.data();
    if (vm == nullptr || pulledBefore || vm->summaryRefreshOwnerID_ != ownerID) {
        co_return;
    }
    // Kept in syncError_ as well, so clearSyncError can later tell this message from others.
    vm->syncError_ = vm->formatted("meeting_notes_sync_error", vm->describe(failure));
    vm->setErrorMessage(vm->syncError_);
}

void MeetingNotesViewModel::clearSyncError() {
    if (!syncError_) {
        return;
    }
    // Another error may have replaced the sync message since; that one stays on display.
    if (errorMessage_ == syncError_) {
        setErrorMessage(std::nullopt);
    }
    syncError_.reset();
}

// ---- summary refresh ---------------------------------------------------------------------------

void MeetingNotesViewModel::updateSummaryRefresh(const MeetingNoteDetail& detail) {
    if (summaryRefreshSuspended_) {
        return;
    }
    // A note without a workspace ID has nothing to fetch, so a refresh left from the previous note
    // ends here.
    if (!detail.item.workspaceID || !workspaceNotesRepository_) {
        stopSummaryRefresh();
        return;
    }
    const QString workspaceID = *detail.item.workspaceID;
    const QString key = budgetKey(summaryRefreshOwnerID_, workspaceID);
    auto& budgets = summaryRefreshBudgets_->values;
    // The summary is settled, so the budget is closed for good: if the same key becomes pending
    // again, the test further down still refuses to start.
    if (!detail.summaryDiscoveryPending()) {
        if (budgets.contains(key)) {
            budgets[key].isStopped = true;
        }
        stopSummaryRefresh();
        return;
    }
    // The ID is set after the stop, because stopSummaryRefresh resets it.
    if (summaryRefreshWorkspaceID_ != workspaceID) {
        stopSummaryRefresh();
        summaryRefreshWorkspaceID_ = workspaceID;
    }
    // Created once per key. Reopening a note continues with the old deadline and attempt count;
    // otherwise switching back and forth would extend the polling without end.
    if (!budgets.contains(key)) {
        budgets.insert(
            key, SummaryDiscoveryBudget{clock_->uptime() + fromSeconds(summaryRefreshTimeout_), 0, false});
    }
    // Reached on every reload of the same note; a refresh that is already running goes on
    // undisturbed.
    if (summaryRefreshTask_.isValid() && !summaryRefreshTask_.isFinished()) {
        return;
    }
    const SummaryDiscoveryBudget budget = budgets.value(key);
    if (budget.isStopped || budget.attempts >= kMaxSummaryFetches || clock_->uptime() >= budget.deadline) {
        return;
    }
    const QUuid refreshID = QUuid::createUuid();
    // Must be in place before the two tasks start, since both compare their own ID with it.
    summaryRefreshRequestID_ = refreshID;
    // Runs beside the loop because the loop may be waiting for a fetch when the deadline passes.
    summaryRefreshDeadlineTask_ = TaskHandle<void>::start(
        [self = Self(this), refreshID, deadline = budget.deadline](CancellationToken token) {
            return runSummaryRefreshDeadline(self, refreshID, deadline, token);
        });
    summaryRefreshTask_ = TaskHandle<void>::start([self = Self(this), refreshID, key, workspaceID,
                                                   deadline = budget.deadline](CancellationToken token) {
        return runSummaryRefreshLoop(self, refreshID, key, workspaceID, deadline, token);
    });
}

// Gives out a new ID as well as cancelling, so a task that still resumes finds that it is no
// longer current. The budget is not touched, which lets a reopened note use its remaining
// attempts.
void MeetingNotesViewModel::stopSummaryRefresh() {
    summaryRefreshRequestID_ = QUuid::createUuid();
    summaryRefreshTask_.cancel();
    summaryRefreshDeadlineTask_.cancel();
    summaryRefreshTask_ = {};
    summaryRefreshDeadlineTask_ = {};
    summaryRefreshWorkspaceID_.reset();
}

QCoro::Task<void> MeetingNotesViewModel::runSummaryRefreshDeadline(Self self, QUuid refreshID,
                                                                   nanoseconds deadline,
                                                                   CancellationToken cancellation) {
    const MeetingNotesViewModel* const start = self.data();
    if (start == nullptr) {
        co_return;
    }
    const AsyncClock* clock = start->clock_;
    try {
        co_await clock->sleep(secondsBetween(clock->uptime(), deadline), cancellation);
    } catch (...) {
        co_return;
    }
    MeetingNotesViewModel* const vm = self.data();
    // A newer refresh may have started during the sleep, and the old deadline must not stop it.
    if (vm != nullptr && vm->summaryRefreshRequestID_ == refreshID) {
        vm->stopSummaryRefresh();
    }
}

// Each pass sleeps, checks that the refresh is still current, spends one attempt on a fetch and
// merges the note into the shown detail. It ends when the summary is no longer pending, the budget
// is spent or the refresh is replaced.
QCoro::Task<void> MeetingNotesViewModel::runSummaryRefreshLoop(Self self, QUuid refreshID, QString key,
                                                               QString workspaceID, nanoseconds deadline,
                                                               CancellationToken cancellation) {
    MeetingNotesViewModel* vm = self.data();
    if (vm == nullptr) {
        co_return;
    }
    const AsyncClock* clock = vm->clock_;
    const QPointer<WorkspaceNotesRepository> repository = vm->workspaceNotesRepository_;
    const double interval = vm->summaryRefreshInterval_;
    const UserDefaults* defaults = vm->defaults_;
    // The budgets outlive the model (the window model owns them) but are reached through it only.
    const auto liveBudget = [&key, clock](const MeetingNotesViewModel& model) -> bool {
        const auto& values = model.summaryRefreshBudgets_->values;
        return values.contains(key) && isLive(values.value(key), clock->uptime());
    };
    while (liveBudget(*vm)) {
        try {
            // The last sleep is cut to the time left: with an interval of 5 s and 2 s to go, it
            // lasts 2 s and the check below then ends the loop.
            co_await clock->sleep(std::min(secondsBetween(clock->uptime(), deadline), interval),
                                  cancellation);
        } catch (...) {
            co_return;
        }
        if (cancellation.isCancelled() || clock->uptime() >= deadline) {
            co_return;
        }
        vm = self.data();
        if (vm == nullptr || vm->summaryRefreshRequestID_ != refreshID) {
            co_return;
        }
        // Compared again after the fetch to notice a selection load that began, or even finished,
        // in the meantime.
        const QUuid selectionID = vm->activeSelectionRequestID_;
        if (vm->isLoadingSelectedContent_) {
            continue; // a selection load runs: this pass spends nothing
        }
        if (!liveBudget(*vm)) {
            break;
        }
        // Counted before the fetch, so failed and discarded fetches use up the budget too and a
        // failing service cannot be polled without limit.
        vm->summaryRefreshBudgets_->values[key].attempts += 1;
        std::optional<APINote> note;
        try {
            if (WorkspaceNotesRepository* const cache = repository.data()) {
                note = co_await cache->note(workspaceID, true);
            }
        } catch (...) {
        }
        vm = self.data();
        if (vm == nullptr) {
            co_return;
        }
        if (!note) {
            continue;
        }
        if (cancellation.isCancelled() || clock->uptime() >= deadline ||
            vm->summaryRefreshRequestID_ != refreshID) {
            co_return;
        }
        const std::optional<MeetingNoteDetail>& shown = vm->selectedDetail_;
        // The fetched note may be older than what a selection load has just shown, or belong to a
        // note no longer open. It is discarded, but the loop goes on.
        if (vm->activeSelectionRequestID_ != selectionID || vm->isLoadingSelectedContent_ || !shown ||
            shown->item.workspaceID != workspaceID) {
            continue;
        }
        // Built as a separate value before showDetail, because shown refers to the very field
        // being replaced. The current audio URL is passed on, so playback keeps its source.
        const MeetingNoteDetail detail = WorkspaceNoteMapping::workspaceDetail(
            *note, shown->item, *shown, shown->sourceAudioURL, *defaults);
        // These steps are not replaced by applyLoadedDetail, which would also clear the error
        // message and the blocked folder path on a background update.
        vm->showDetail(detail);
        vm->setSelectedMarkdown(detail.rawMarkdown);
        vm->syncSelectedMetadata(detail.item);
        if (!detail.summaryDiscoveryPending()) {
            vm->summaryRefreshBudgets_->values[key].isStopped = true;
            vm->stopSummaryRefresh();
            co_return;
        }
    }
    // Reached when the budget is no longer live. The ID check keeps this from stopping a refresh
    // that has replaced this one.
    if (vm->summaryRefreshRequestID_ == refreshID) {
        vm->stopSummaryRefresh();
    }
}

// ---- summary retry -----------------------------------------------------------------------------

void MeetingNotesViewModel::retryFailedSummary() {
    // The retrying flag is raised before the task starts, so a second call made during a retry
    // returns here.
    if (isMutatingNote_ || isRetryingSummary_ || !selectedDetail_ || !selectedDetail_->summaryFailed() ||
        !selectedDetail_->item.workspaceID) {
        return;
    }
    setIsRetryingSummary(true);
    // The workspace ID is captured now, so selecting another note later does not redirect the
    // retry.
    TaskHandle<void>::start([self = Self(this), service = summaryService_,
                             workspaceID = *selectedDetail_->item.workspaceID](CancellationToken) {
        return runSummaryRetry(self, service, workspaceID);
    });
}

QCoro::Task<void> MeetingNotesViewModel::runSummaryRetry(Self self, SummaryService service,
                                                         QString workspaceID) {
    const MeetingNotesViewModel* const start = self.data();
    if (start == nullptr) {
        co_return;
    }
    const AsyncClock* clock = start->clock_;
    try {
        // The service's own tier choice at this moment; the new summary arrives with the reload.
        auto regeneration = service.regenerate(workspaceID);
        co_await std::move(regeneration);
        recordSummaryRegenerated();
    } catch (...) {
        AppLogger::ui().info(QStringLiteral("summary.retry_failed"));
    }
    MeetingNotesViewModel* vm = self.data();
    if (vm == nullptr) {
        co_return;
    }
    // Runs after a failed retry as well, and loads whatever note is selected by now. If that is
    // still the shown note, its text stays visible.
    vm->loadSelectedContent(true);
    // Wait for that reload, at most 30 s of wall-clock time, before the button comes back.
    const QDateTime limit = clock->now().addMSecs(static_cast<qint64>(kRetryWaitLimitSeconds * 1000));
    // The load itself or its 5 s timeout normally lowers the flag well before the limit, which is
    // only a backstop.
    while (vm->isLoadingSelectedContent_ && clock->now() < limit) {
        try {
            co_await clock->sleep(kRetryPollSeconds);
        } catch (...) {
        }
        // The model may be destroyed during any of these sleeps, so the pointer is fetched again
        // before the loop condition reads it.
        vm = self.data();
        if (vm == nullptr) {
            co_return;
        }
    }
    vm->setIsRetryingSummary(false);
}

} // namespace corvel
