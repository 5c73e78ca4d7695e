// Periodic workspace sync, the summary refresh of the open note, owner changes and summary retries
// of MeetingNotesViewModel.
#include "meetingnotes/MeetingNotesViewModel.h"

// Background work reaches the model through a QPointer checked before every use; GCC's optimiser
// cannot follow that check into the inlined accessors of a coroutine body and reports each access as
// a possible null dereference.
#pragma GCC diagnostic ignored "-Wnull-dereference"

#include "api/CorvelAPIClient.h"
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

constexpr double kPeriodicSyncSeconds = 60;
constexpr double kPeriodicSyncAfterFailureSeconds = 300;
constexpr double kDiscoveryPauseSeconds = 10;
constexpr int kMaxSummaryFetches = 18;
constexpr double kRetryWaitLimitSeconds = 30;
constexpr double kRetryPollSeconds = 0.12;

double secondsBetween(nanoseconds from, nanoseconds to) {
    return std::chrono::duration<double>(to - from).count();
}

nanoseconds fromSeconds(double seconds) {
    return std::chrono::duration_cast<nanoseconds>(std::chrono::duration<double>(seconds));
}

QString budgetKey(const std::optional<QString>& ownerID, const QString& workspaceID) {
    return ownerID.value_or(QString()) + QLatin1Char(':') + workspaceID;
}

// Outside any coroutine, so the parameter temporaries never live in a coroutine frame.
void recordSummaryRegenerated() {
    AppTelemetry::shared().record(AppTelemetryEvent::summaryRegenerated);
}

bool isLive(const SummaryDiscoveryBudget& budget, nanoseconds now) {
    return !budget.isStopped && budget.attempts < kMaxSummaryFetches && now < budget.deadline;
}

} // namespace

// ---- owner -------------------------------------------------------------------------------------

void MeetingNotesViewModel::setWorkspaceOwner(const std::optional<QString>& ownerID) {
    if (ownerID == summaryRefreshOwnerID_) {
        return;
    }
    summaryRefreshSuspended_ = true;
    stopSummaryRefresh();
    activeSelectionRequestID_ = QUuid::createUuid();
    summaryRefreshOwnerID_ = ownerID;
    lastPeriodicSyncFailed_ = false;
    activeRefreshRequestID_ = QUuid::createUuid();
    activeGlobalSearchIndexRequestID_ = QUuid::createUuid();
    setNotes({});
    setIsLoading(false);
    setSelectedNoteID(std::nullopt);
    showDetail(std::nullopt);
}

// ---- periodic loop -----------------------------------------------------------------------------

QCoro::Task<void> MeetingNotesViewModel::runPeriodicSync(RecordingStatusModel* status,
                                                         std::optional<QString> ownerID,
                                                         CancellationToken cancellation) {
    setWorkspaceOwner(ownerID);
    if (!workspaceSyncEngine_) {
        co_return;
    }
    summaryRefreshSuspended_ = false;
    if (selectedDetail_) {
        updateSummaryRefresh(*selectedDetail_);
    }
    co_await runPeriodicLoop(Self(this), QPointer<RecordingStatusModel>(status), std::move(ownerID),
                             std::move(cancellation));
}

QCoro::Task<void> MeetingNotesViewModel::runPeriodicLoop(Self self, QPointer<RecordingStatusModel> status,
                                                         std::optional<QString> ownerID,
                                                         CancellationToken cancellation) {
    const AsyncClock* clock = self->clock_;
    while (self && !cancellation.isCancelled()) {
        const nanoseconds now = clock->uptime();
        std::optional<nanoseconds> deadline;
        if (ownerID && status) {
            deadline = status->summaryDiscoveryDeadline(*ownerID, now);
        }
        double pause =
            self->lastPeriodicSyncFailed_ ? kPeriodicSyncAfterFailureSeconds : kPeriodicSyncSeconds;
        if (deadline) {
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
        if (deadline) {
            if (!ownerID || !status || !status->takeSummaryDiscoveryAttempt(*ownerID, clock->uptime())) {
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
    const QPointer<WorkspaceSyncEngine> engine = self->workspaceSyncEngine_;
    if (!engine) {
        co_return;
    }
    const std::optional<QString> ownerID = self->summaryRefreshOwnerID_;
    std::optional<WorkspaceSyncResult> result;
    try {
        result = co_await engine->sync();
    } catch (...) {
    }
    if (!self || cancellation.isCancelled() || self->summaryRefreshOwnerID_ != ownerID) {
        co_return;
    }
    if (!result) {
        self->lastPeriodicSyncFailed_ = true;
        AppLogger::ui().info(QStringLiteral("Periodic workspace sync failed, backing off"));
        co_return;
    }
    self->lastPeriodicSyncFailed_ = false;
    if (result->pulledChangeCount > 0) {
        self->reloadNotes();
    }
    const std::optional<MeetingNoteItem> selected = self->selectedNote();
    if (selected && selected->workspaceID && result->updatedNoteIDs.contains(*selected->workspaceID)) {
        self->loadSelectedContent(true);
    }
}

QCoro::Task<void> MeetingNotesViewModel::syncWorkspace() {
    return runUserSync(Self(this));
}

QCoro::Task<void> MeetingNotesViewModel::runUserSync(Self self) {
    const QPointer<WorkspaceSyncEngine> engine = self->workspaceSyncEngine_;
    if (!engine) {
        co_return;
    }
    try {
        co_await engine->sync();
    } catch (...) {
        AppLogger::ui().info(QStringLiteral("Workspace sync failed, showing cached notes"));
    }
    if (!self) {
        co_return;
    }
    self->reloadNotes();
    const std::optional<MeetingNoteItem> selected = self->selectedNote();
    if (selected && selected->workspaceID) {
        self->loadSelectedContent(true);
    }
}

// ---- summary refresh ---------------------------------------------------------------------------

void MeetingNotesViewModel::updateSummaryRefresh(const MeetingNoteDetail& detail) {
    if (summaryRefreshSuspended_) {
        return;
    }
    if (!detail.item.workspaceID || !workspaceNotesRepository_) {
        stopSummaryRefresh();
        return;
    }
    const QString workspaceID = *detail.item.workspaceID;
    const QString key = budgetKey(summaryRefreshOwnerID_, workspaceID);
    auto& budgets = summaryRefreshBudgets_->values;
    if (!detail.summaryDiscoveryPending()) {
        if (budgets.contains(key)) {
            budgets[key].isStopped = true;
        }
        stopSummaryRefresh();
        return;
    }
    if (summaryRefreshWorkspaceID_ != workspaceID) {
        stopSummaryRefresh();
        summaryRefreshWorkspaceID_ = workspaceID;
    }
    if (!budgets.contains(key)) {
        budgets.insert(
            key, SummaryDiscoveryBudget{clock_->uptime() + fromSeconds(summaryRefreshTimeout_), 0, false});
    }
    if (summaryRefreshTask_.isValid() && !summaryRefreshTask_.isFinished()) {
        return;
    }
    const SummaryDiscoveryBudget budget = budgets.value(key);
    if (budget.isStopped || budget.attempts >= kMaxSummaryFetches || clock_->uptime() >= budget.deadline) {
        return;
    }
    const QUuid refreshID = QUuid::createUuid();
    summaryRefreshRequestID_ = refreshID;
    summaryRefreshDeadlineTask_ = TaskHandle<void>::start(
        [self = Self(this), refreshID, deadline = budget.deadline](CancellationToken token) {
            return runSummaryRefreshDeadline(self, refreshID, deadline, token);
        });
    summaryRefreshTask_ = TaskHandle<void>::start([self = Self(this), refreshID, key, workspaceID,
                                                   deadline = budget.deadline](CancellationToken token) {
        return runSummaryRefreshLoop(self, refreshID, key, workspaceID, deadline, token);
    });
}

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
    const AsyncClock* clock = self->clock_;
    try {
        co_await clock->sleep(secondsBetween(clock->uptime(), deadline), cancellation);
    } catch (...) {
        co_return;
    }
    if (self && self->summaryRefreshRequestID_ == refreshID) {
        self->stopSummaryRefresh();
    }
}

QCoro::Task<void> MeetingNotesViewModel::runSummaryRefreshLoop(Self self, QUuid refreshID, QString key,
                                                               QString workspaceID, nanoseconds deadline,
                                                               CancellationToken cancellation) {
    const AsyncClock* clock = self->clock_;
    const QPointer<WorkspaceNotesRepository> repository = self->workspaceNotesRepository_;
    const double interval = self->summaryRefreshInterval_;
    const UserDefaults* defaults = self->defaults_;
    // The budgets outlive the model (the window model owns them) but are reached through it only.
    const auto liveBudget = [&]() -> bool {
        if (!self) {
            return false;
        }
        const auto& values = self->summaryRefreshBudgets_->values;
        return values.contains(key) && isLive(values.value(key), clock->uptime());
    };
    while (liveBudget()) {
        try {
            co_await clock->sleep(std::min(secondsBetween(clock->uptime(), deadline), interval),
                                  cancellation);
        } catch (...) {
            co_return;
        }
        if (cancellation.isCancelled() || clock->uptime() >= deadline) {
            co_return;
        }
        if (!self || self->summaryRefreshRequestID_ != refreshID) {
            co_return;
        }
        const QUuid selectionID = self->activeSelectionRequestID_;
        if (self->isLoadingSelectedContent_) {
            continue; // a selection load runs: this pass spends nothing
        }
        if (!liveBudget()) {
            break;
        }
        self->summaryRefreshBudgets_->values[key].attempts += 1;
        std::optional<APINote> note;
        try {
            if (repository) {
                note = co_await repository->note(workspaceID, true);
            }
        } catch (...) {
        }
        if (!note) {
            continue;
        }
        if (!self || cancellation.isCancelled() || clock->uptime() >= deadline ||
            self->summaryRefreshRequestID_ != refreshID) {
            co_return;
        }
        const std::optional<MeetingNoteDetail>& shown = self->selectedDetail_;
        if (self->activeSelectionRequestID_ != selectionID || self->isLoadingSelectedContent_ || !shown ||
            shown->item.workspaceID != workspaceID) {
            continue;
        }
        const MeetingNoteDetail detail = WorkspaceNoteMapping::workspaceDetail(
            *note, shown->item, *shown, shown->sourceAudioURL, *defaults);
        self->showDetail(detail);
        self->setSelectedMarkdown(detail.rawMarkdown);
        self->syncSelectedMetadata(detail.item);
        if (!detail.summaryDiscoveryPending()) {
            self->summaryRefreshBudgets_->values[key].isStopped = true;
            self->stopSummaryRefresh();
            co_return;
        }
    }
    if (self && self->summaryRefreshRequestID_ == refreshID) {
        self->stopSummaryRefresh();
    }
}

// ---- summary retry -----------------------------------------------------------------------------

void MeetingNotesViewModel::retryFailedSummary() {
    if (isMutatingNote_ || isRetryingSummary_ || !selectedDetail_ || !selectedDetail_->summaryFailed() ||
        !selectedDetail_->item.workspaceID) {
        return;
    }
    setIsRetryingSummary(true);
    TaskHandle<void>::start([self = Self(this), service = summaryService_,
                             workspaceID = *selectedDetail_->item.workspaceID](CancellationToken) {
        return runSummaryRetry(self, service, workspaceID);
    });
}

QCoro::Task<void> MeetingNotesViewModel::runSummaryRetry(Self self, SummaryService service,
                                                         QString workspaceID) {
    const AsyncClock* clock = self->clock_;
    try {
        const QString token = co_await service.tokenProvider();
        co_await service.client->createSummary(workspaceID, std::nullopt, token);
        recordSummaryRegenerated();
    } catch (...) {
        AppLogger::ui().info(QStringLiteral("summary.retry_failed"));
    }
    if (!self) {
        co_return;
    }
    self->loadSelectedContent(true);
    // Wait for that reload, at most 30 s of wall-clock time, before the button comes back.
    const QDateTime limit = clock->now().addMSecs(static_cast<qint64>(kRetryWaitLimitSeconds * 1000));
    while (self && self->isLoadingSelectedContent_ && clock->now() < limit) {
        try {
            co_await clock->sleep(kRetryPollSeconds);
        } catch (...) {
        }
    }
    if (self) {
        self->setIsRetryingSummary(false);
    }
}

} // namespace corvel
