#include "meetingnotes/MeetingNotesViewModel.h"

#include "assistant/SummaryMarkdownFormatter.h"
#include "foundation/AppLogger.h"
#include "foundation/LocalizationSupport.h"
#include "foundation/Text.h"
#include "meetingnotes/MeetingNoteListOrder.h"
#include "meetingnotes/MeetingNotesErrorText.h"
#include "meetingnotes/NotePaths.h"
#include "meetingnotes/PoolWork.h"
#include "meetingnotes/WorkspaceNoteMapping.h"
#include "notes/MeetingNotesWindowModel.h"
#include "notes/SummaryDiscoveryBudgets.h"
#include "notes/workspace/WorkspaceNotesRepository.h"
#include "notes/workspace/WorkspaceSyncEngine.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QThreadPool>

#include <tuple>
#include <utility>

namespace corvel {

struct MeetingNotesViewModel::ListOutcome {
    std::optional<MeetingNotesLoadResult> local;
    std::exception_ptr localError;
    // The merged and sorted rows, built off the main thread; empty when neither source had notes.
    QList<MeetingNoteItem> rows;
    // Their local files' normalised paths, resolved there too.
    QHash<QUrl, QString> rowPaths;
    // Only local notes the service knows were listed: a file that could not be read has no note id
    // and is left out.
    bool listsAccountNotesOnly = false;
};

struct MeetingNotesViewModel::WorkspaceRows {
    // In the cache's order.
    QList<WorkspaceCachedNote> notes;
    // Each note's own row and the dates it is ordered by, at the note's index.
    QList<MeetingNoteItem> rows;
    std::vector<MeetingNoteListOrder::NoteOrderKey> keys;
};

namespace {

// Notes of the cache that belong to the scope: archived true is the archive, false or absent active.
// Filtered in place: the records are large and there are thousands.
QList<WorkspaceCachedNote> notesOfScope(QList<WorkspaceCachedNote> cached, MeetingNotesScope scope) {
    const bool wantsArchived = scope == MeetingNotesScope::Archived;
    cached.removeIf([wantsArchived](const WorkspaceCachedNote& note) {
        return note.summary.archived.value_or(false) != wantsArchived;
    });
    return cached;
}

} // namespace

MeetingNotesViewModel::MeetingNotesViewModel(Collaborators collaborators, QObject* parent)
    : QObject(parent)
    , store_(std::move(collaborators.store))
    , noteFiles_(collaborators.noteFiles)
    , defaults_(collaborators.defaults)
    , workspaceSyncEngine_(collaborators.workspaceSyncEngine)
    , workspaceNotesRepository_(collaborators.workspaceNotesRepository)
    , summaryService_(std::move(collaborators.summaryService))
    , questionAnswerer_(collaborators.questionAnswerer)
    , reusablePromptRunner_(collaborators.reusablePromptRunner)
    , windowModel_(collaborators.windowModel)
    , entitlementRefresher_(std::move(collaborators.entitlementRefresher))
    , detailLoader_(std::move(collaborators.detailLoader))
    , clock_(collaborators.clock)
    , summaryRefreshOwnerID_(std::move(collaborators.workspaceOwnerID))
    , summaryRefreshInterval_(collaborators.summaryRefreshInterval)
    , summaryRefreshTimeout_(collaborators.summaryRefreshTimeout)
    , searchPool_(std::make_unique<QThreadPool>()) {
    searchPool_->setMaxThreadCount(1);
    searchPool_->setThreadPriority(QThread::LowPriority);
    Q_ASSERT(noteFiles_ && defaults_ && clock_);
    if (!detailLoader_) {
        detailLoader_ = [](const MeetingNotesStore& store, const QString& path, DetailLoadTrigger) {
            return store.loadDetail(path);
        };
    }
    if (const MeetingNotesWindowModel* const window = windowModel_.data()) {
        summaryRefreshBudgets_ = &window->selectedSummaryDiscoveryBudgets();
    } else {
        ownBudgets_ = std::make_unique<SummaryDiscoveryBudgets>();
        summaryRefreshBudgets_ = ownBudgets_.get();
    }
    if (WorkspaceSyncEngine* const engine = workspaceSyncEngine_.data()) {
        // A cache set aside mid-sync is refilled by whichever sync runs next (the periodic one, a
        // recording's refresh, the skills'): the list read meanwhile showed the empty new cache.
        connect(engine, &WorkspaceSyncEngine::cacheFilledFromStart, this, [this](const QString& ownerID) {
            if (summaryRefreshOwnerID_ == ownerID) {
                reloadNotes();
            }
        });
    }
}

MeetingNotesViewModel::~MeetingNotesViewModel() {
    lifetime_.cancel();
    searchCancellation_.cancel();
    // The search pool stops between two files but finishes the one in hand (and frees what it read):
    // it is joined on a thread of the global pool, so closing a window that indexes never waits for it.
    // Nothing uses the pool after a cancelled read comes back.
    std::shared_ptr<QThreadPool> pool(std::move(searchPool_));
    QThreadPool::globalInstance()->start([pool] { Q_UNUSED(pool); });
}

MeetingNoteItem MeetingNotesViewModel::workspaceItem(const APINoteSummary& summary, bool isPinnedForOffline) {
    return WorkspaceNoteMapping::workspaceItem(summary, isPinnedForOffline);
}

// ---- published setters -------------------------------------------------------------------------

namespace {

template <typename T, typename Signal>
void assignPublished(MeetingNotesViewModel* model, T& field, const T& value, Signal signal) {
    if (field == value) {
        return;
    }
    field = value;
    Q_EMIT(model->*signal)();
}

} // namespace

void MeetingNotesViewModel::setNotes(const QList<MeetingNoteItem>& notes) {
    if (notes_ == notes) {
        return;
    }
    notes_ = notes;
    ++notesRevision_;
    Q_EMIT notesChanged();
}
void MeetingNotesViewModel::setSummaryArrivedUnseen(bool value) {
    assignPublished(this, summaryArrivedUnseen_, value, &MeetingNotesViewModel::summaryArrivedUnseenChanged);
}
void MeetingNotesViewModel::setSelectedMarkdown(const QString& markdown) {
    assignPublished(this, selectedMarkdown_, markdown, &MeetingNotesViewModel::selectedMarkdownChanged);
}
void MeetingNotesViewModel::setReusablePromptDraft(const QString& draft) {
    assignPublished(this, reusablePromptDraft_, draft, &MeetingNotesViewModel::reusablePromptDraftChanged);
}
void MeetingNotesViewModel::setWarningMessage(const std::optional<QString>& message) {
    assignPublished(this, warningMessage_, message, &MeetingNotesViewModel::warningMessageChanged);
}
void MeetingNotesViewModel::setErrorMessage(const std::optional<QString>& message) {
    assignPublished(this, errorMessage_, message, &MeetingNotesViewModel::errorMessageChanged);
}
void MeetingNotesViewModel::setTitleUpdateError(const std::optional<QString>& message) {
    assignPublished(this, titleUpdateError_, message, &MeetingNotesViewModel::titleUpdateErrorChanged);
}
void MeetingNotesViewModel::setBlockedRecordingsFolderPath(const std::optional<QString>& path) {
    assignPublished(this, blockedRecordingsFolderPath_, path,
                    &MeetingNotesViewModel::blockedRecordingsFolderPathChanged);
}
void MeetingNotesViewModel::setReusablePromptErrorMessage(const std::optional<QString>& message) {
    assignPublished(this, reusablePromptErrorMessage_, message,
                    &MeetingNotesViewModel::reusablePromptErrorMessageChanged);
}
void MeetingNotesViewModel::setPendingConfirmation(
    const std::optional<MeetingNotesConfirmation>& confirmation) {
    assignPublished(this, pendingConfirmation_, confirmation,
                    &MeetingNotesViewModel::pendingConfirmationChanged);
}
void MeetingNotesViewModel::setIsLoading(bool value) {
    assignPublished(this, isLoading_, value, &MeetingNotesViewModel::isLoadingChanged);
}
void MeetingNotesViewModel::setIsLoadingSelectedContent(bool value) {
    assignPublished(this, isLoadingSelectedContent_, value,
                    &MeetingNotesViewModel::isLoadingSelectedContentChanged);
}
void MeetingNotesViewModel::setIsRetryingSummary(bool value) {
    assignPublished(this, isRetryingSummary_, value, &MeetingNotesViewModel::isRetryingSummaryChanged);
}
void MeetingNotesViewModel::setNuvraRequests(const QList<PendingNuvraRequest>& requests) {
    assignPublished(this, nuvraRequests_, requests, &MeetingNotesViewModel::nuvraRequestsChanged);
}
void MeetingNotesViewModel::setIsMutatingNote(bool value) {
    assignPublished(this, isMutatingNote_, value, &MeetingNotesViewModel::isMutatingNoteChanged);
}
void MeetingNotesViewModel::setGlobalSearchContentByNoteID(const QHash<QString, QString>& content) {
    if (globalSearchContentByNoteID_ == content) {
        return;
    }
    // The texts held are tens of megabytes, and every reload drops them: freeing them here would
    // hold the main thread for tens of milliseconds. They are freed on the search pool, the thread
    // that built them, before it reads the next texts.
    QHash<QString, QString> replaced = std::exchange(globalSearchContentByNoteID_, content);
    if (!replaced.isEmpty()) {
        searchPool_->start([replaced = std::move(replaced)]() mutable { replaced = {}; });
    }
    Q_EMIT globalSearchContentByNoteIDChanged();
}
void MeetingNotesViewModel::setGroups(const QList<MeetingNoteGroup>& groups) {
    assignPublished(this, groups_, groups, &MeetingNotesViewModel::groupsChanged);
}

void MeetingNotesViewModel::publishEditedGroups(const QList<MeetingNoteGroup>& groups) {
    ++groupsGeneration_;
    setGroups(groups);
}

void MeetingNotesViewModel::showDetail(const std::optional<MeetingNoteDetail>& detail) {
    const std::optional<MeetingNoteDetail> previous = selectedDetail_;
    assignPublished(this, selectedDetail_, detail, &MeetingNotesViewModel::selectedDetailChanged);
    noteSummaryArrival(previous);
}

// ---- observed fields ---------------------------------------------------------------------------

void MeetingNotesViewModel::setScope(MeetingNotesScope scope) {
    if (scope == scope_) {
        return;
    }
    scope_ = scope;
    Q_EMIT scopeChanged();
    onScopeChanged();
}

void MeetingNotesViewModel::onScopeChanged() {
    activeRefreshRequestID_ = QUuid::createUuid();
    activeSelectionRequestID_ = QUuid::createUuid();
    pendingSelectionPath_.reset();
    setPendingConfirmation(std::nullopt);
    setSelectedNoteID(std::nullopt);
    showDetail(std::nullopt);
    setSelectedMarkdown(QString());
    setWarningMessage(std::nullopt);
    setErrorMessage(std::nullopt);
    resetConversationState();
    reloadNotes();
}

void MeetingNotesViewModel::setSelectedNoteID(const std::optional<QString>& id) {
    const std::optional<QString> previous = selectedNoteID_;
    assignPublished(this, selectedNoteID_, id, &MeetingNotesViewModel::selectedNoteIDChanged);
    onSelectedNoteIDAssigned(previous);
}

void MeetingNotesViewModel::onSelectedNoteIDAssigned(const std::optional<QString>& previous) {
    // Runs on every assignment, an equal one included: assigning the same id reloads the open note.
    if (previous != selectedNoteID_) {
        stopSummaryRefresh();
        setTitleUpdateError(std::nullopt);
    }
    wantsDefaultTab_ = true;
    resetConversationState();
    loadSelectedContent(false);
}

void MeetingNotesViewModel::setSelectedTab(MeetingNoteDetailTab tab) {
    assignPublished(this, selectedTab_, tab, &MeetingNotesViewModel::selectedTabChanged);
    if (tab == MeetingNoteDetailTab::Summary) {
        setSummaryArrivedUnseen(false);
    }
}

void MeetingNotesViewModel::resetConversationState() {
    for (const TaskHandle<void>& task : std::as_const(nuvraTasks_)) {
        task.cancel();
    }
    nuvraTasks_.clear();
    setNuvraRequests({});
    setReusablePromptDraft(QString());
    setReusablePromptErrorMessage(std::nullopt);
}

std::optional<MeetingNoteItem> MeetingNotesViewModel::selectedNote() const {
    if (!selectedNoteID_) {
        return std::nullopt;
    }
    for (const MeetingNoteItem& item : notes_) {
        if (item.id() == *selectedNoteID_) {
            return item;
        }
    }
    return std::nullopt;
}

std::optional<MeetingDetailTabIndicator> MeetingNotesViewModel::summaryTabIndicator() const {
    if (summaryArrivedUnseen_) {
        return MeetingDetailTabIndicator::Arrived;
    }
    if (!selectedDetail_) {
        return std::nullopt;
    }
    if (selectedDetail_->summaryGenerating() && text::isBlank(selectedDetail_->summary)) {
        return MeetingDetailTabIndicator::InProgress;
    }
    return std::nullopt;
}

// ---- list --------------------------------------------------------------------------------------

void MeetingNotesViewModel::reloadNotes() {
    reloadGroups();
    const QUuid requestID = QUuid::createUuid();
    activeRefreshRequestID_ = requestID;
    reloadFollows_ = false;
    listReadSinceOwnerChange_ = true;
    activeGlobalSearchIndexRequestID_ = QUuid::createUuid();
    globallyIndexedNoteIDs_.clear();
    indexedNotesRevision_.reset();
    setGlobalSearchContentByNoteID({});
    setIsLoading(true);
    TaskHandle<void>::start([self = Self(this), requestID, store = store_, scope = scope_,
                             repository = workspaceNotesRepository_](CancellationToken) {
        return runReload(self, requestID, store, scope, repository);
    });
}

void MeetingNotesViewModel::loadNotes() {
    if (!isLoading_) {
        reloadNotes();
    }
}

void MeetingNotesViewModel::reloadAfterSync() {
    if (isLoading_) {
        reloadFollows_ = true;
        return;
    }
    reloadNotes();
}

void MeetingNotesViewModel::reloadAfterUserSync(bool mayHaveChangedCache) {
    if (mayHaveChangedCache || !listReadSinceOwnerChange_) {
        reloadAfterSync();
    }
}

QCoro::Task<void> MeetingNotesViewModel::runReload(Self self, QUuid requestID, MeetingNotesStore store,
                                                   MeetingNotesScope scope,
                                                   QPointer<WorkspaceNotesRepository> repository) {
    ListOutcome outcome;
    const bool listsAccountNotesOnly = !repository.isNull();
    outcome.listsAccountNotesOnly = listsAccountNotesOnly;
    auto listJob = [store, scope]() -> MeetingNotesLoadResult { return store.loadNotes(scope, true); };
    // The two reads start together, the folder's on the pool and the cache's on the store's worker:
    // started after the folder's, the cache's waited for it and then for a turn of a main thread that,
    // at the window's first opening, is busy laying out and painting it.
    auto listing = PoolWork::run(QThreadPool::globalInstance(), std::move(listJob));
    // The cached notes' rows are made on the cache's worker as soon as they are read: the merge then
    // has little left to do, and the part it did no longer waits for the main thread between the read
    // and the pool.
    std::optional<QCoro::Task<WorkspaceRows>> caching;
    if (WorkspaceNotesRepository* const cache = repository.data()) {
        auto prepare = [scope](QList<WorkspaceCachedNote> notes) {
            return workspaceRows(notesOfScope(std::move(notes), scope));
        };
        caching.emplace(cache->cachedNotes(std::move(prepare)));
    }
    try {
        outcome.local = co_await std::move(listing);
    } catch (...) {
        outcome.localError = std::current_exception();
    }
    WorkspaceRows cached;
    if (caching) {
        try {
            cached = co_await std::move(*caching);
        } catch (...) {
            // No owner or an unreadable cache: the list goes on as if the workspace had no notes.
        }
    }
    const MeetingNotesViewModel* const current = self.data();
    if (current == nullptr || current->activeRefreshRequestID_ != requestID) {
        co_return;
    }
    // Thousands of rows: the filter, the merge and the sort run on the pool, so the main thread only
    // swaps the finished list in. Both inputs are moved in and freed there too.
    QList<MeetingNoteItem> localRows;
    const bool hasLocal = outcome.local.has_value();
    if (hasLocal) {
        localRows.swap(outcome.local->notes);
    }
    auto mergeJob = [localRows = std::move(localRows), cached = std::move(cached), hasLocal,
                     listsAccountNotesOnly]() mutable {
        QList<MeetingNoteItem> rows =
            mergePrepared(std::move(localRows), std::move(cached), hasLocal && listsAccountNotesOnly);
        QHash<QUrl, QString> paths = NotePaths::resolvedLocalPaths(rows);
        return std::pair{std::move(rows), std::move(paths)};
    };
    std::tie(outcome.rows, outcome.rowPaths) =
        co_await PoolWork::run(QThreadPool::globalInstance(), std::move(mergeJob));
    MeetingNotesViewModel* const vm = self.data();
    if (vm == nullptr || vm->activeRefreshRequestID_ != requestID) {
        co_return;
    }
    vm->setIsLoading(false);
    vm->applyListOutcome(outcome);
    // Published; a sync that changed the cache meanwhile is shown by one more reload.
    if (MeetingNotesViewModel* const published = self.data();
        published != nullptr && published->reloadFollows_) {
        published->reloadNotes();
    }
}

namespace {

// One row of a merged list before it is built: the local row it stands for (none for a note only in
// the cache) and the index of the cached note it takes its list data from (-1 for a local row no
// cached note answers).
struct MergedRowSource {
    MeetingNoteItem* local = nullptr;
    qsizetype cached = -1;
    const QString* serverNoteID = nullptr;
};

} // namespace

MeetingNotesViewModel::WorkspaceRows MeetingNotesViewModel::workspaceRows(QList<WorkspaceCachedNote> notes) {
    WorkspaceRows prepared;
    prepared.rows.reserve(notes.size());
    prepared.keys.reserve(static_cast<std::size_t>(notes.size()));
    for (const WorkspaceCachedNote& note : std::as_const(notes)) {
        prepared.rows.append(WorkspaceNoteMapping::workspaceItem(note.summary, note.isPinned));
        // The dates the built row will carry: a cached note's list data replaces a local row's.
        prepared.keys.push_back(
            MeetingNoteListOrder::noteOrderKey(note.summary.startedAt, note.summary.updatedAt));
    }
    prepared.notes = std::move(notes);
    return prepared;
}

QList<MeetingNoteItem> MeetingNotesViewModel::merge(QList<MeetingNoteItem> localNotes,
                                                    const QList<WorkspaceCachedNote>& workspaceNotes,
                                                    bool listsAccountNotesOnly) {
    return mergePrepared(std::move(localNotes), workspaceRows(workspaceNotes), listsAccountNotesOnly);
}

QList<MeetingNoteItem> MeetingNotesViewModel::mergePrepared(QList<MeetingNoteItem> localNotes,
                                                            WorkspaceRows workspace,
                                                            bool listsAccountNotesOnly) {
    const QList<WorkspaceCachedNote>& workspaceNotes = workspace.notes;
    QHash<QString, qsizetype> cachedByID;
    cachedByID.reserve(workspaceNotes.size());
    // Should two cached rows ever share an id, the first answers: inserted last, it replaces the rest.
    for (qsizetype index = workspaceNotes.size() - 1; index >= 0; --index) {
        cachedByID.insert(workspaceNotes.at(index).summary.id, index);
    }
    // The order is decided on the sources, so every row is built once, in its place, and never moved.
    std::vector<MergedRowSource> sources;
    sources.reserve(static_cast<std::size_t>(localNotes.size() + workspaceNotes.size()));
    // Server notes already on the list: a cached note is listed once, and not beside a local note
    // that stands for it.
    QSet<QString> listedServerNoteIDs;
    listedServerNoteIDs.reserve(localNotes.size() + workspaceNotes.size());
    for (MeetingNoteItem& item : localNotes) {
        const QString* serverNoteID = item.transcriptMetadata && item.transcriptMetadata->serverNoteID
                                          ? &*item.transcriptMetadata->serverNoteID
                                          : nullptr;
        if (serverNoteID == nullptr) {
            if (!listsAccountNotesOnly) {
                sources.push_back({&item, -1, nullptr});
            }
            continue;
        }
        // A second file naming the same server note (a copy of the first) would share its row's id, so
        // both rows would open and edit one file: it is reported and left out, and left alone.
        const qsizetype listed = listedServerNoteIDs.size();
        listedServerNoteIDs.insert(*serverNoteID);
        if (listedServerNoteIDs.size() == listed) {
            AppLogger::ui().error(LogLine(u"notes.duplicate_note_id")
                                      .field(u"note_id", *serverNoteID)
                                      .field(u"skipped", item.url.toLocalFile()));
            continue;
        }
        sources.push_back({&item, cachedByID.value(*serverNoteID, -1), serverNoteID});
    }
    for (qsizetype index = 0; index < workspaceNotes.size(); ++index) {
        const qsizetype listed = listedServerNoteIDs.size();
        listedServerNoteIDs.insert(workspaceNotes.at(index).summary.id);
        if (listedServerNoteIDs.size() != listed) {
            sources.push_back({nullptr, index, nullptr});
        }
    }
    std::vector<MeetingNoteListOrder::NoteOrderKey> keys;
    keys.reserve(sources.size());
    for (const MergedRowSource& source : sources) {
        keys.push_back(source.cached >= 0 ? workspace.keys[static_cast<std::size_t>(source.cached)]
                                          : MeetingNoteListOrder::noteOrderKey(source.local->displayDate,
                                                                               source.local->modifiedDate));
    }
    QList<MeetingNoteItem> rows;
    rows.reserve(static_cast<qsizetype>(sources.size()));
    // Each source is built once: a local row is moved from (its server note id, which lives in the
    // row, is copied first), a cached note's own row is moved in.
    for (const qsizetype position : MeetingNoteListOrder::noteOrder(keys)) {
        const MergedRowSource& source = sources[static_cast<std::size_t>(position)];
        if (source.local == nullptr) {
            rows.append(std::move(workspace.rows[source.cached]));
        } else if (source.serverNoteID == nullptr) {
            rows.append(std::move(*source.local));
        } else {
            const QString serverNoteID = *source.serverNoteID;
            rows.append(source.cached >= 0
                            ? WorkspaceNoteMapping::copy(std::move(*source.local), serverNoteID,
                                                         workspaceNotes.at(source.cached).summary,
                                                         workspaceNotes.at(source.cached).isPinned)
                            : WorkspaceNoteMapping::copy(std::move(*source.local), serverNoteID, std::nullopt,
                                                         false));
        }
    }
    return rows;
}

void MeetingNotesViewModel::applyListOutcome(const ListOutcome& outcome) {
    rowPaths_ = outcome.rowPaths;
    if (outcome.local) {
        setNotes(outcome.rows);
        // Signed out, the files that could not be read are listed with fallback rows; signed in they
        // are not listed at all, and the warning says so.
        const char* const warning = outcome.listsAccountNotesOnly ? "meeting_notes_unreadable_files_unlisted"
                                                                  : "meeting_notes_parse_warning";
        setWarningMessage(outcome.local->warnings.isEmpty() ? std::nullopt
                                                            : std::optional<QString>(localized(warning)));
        setErrorMessage(syncError_);
        setBlockedRecordingsFolderPath(std::nullopt);
        applyPendingSelectionOrReconcile(true);
        return;
    }
    if (!outcome.rows.isEmpty()) {
        setNotes(outcome.rows);
        setWarningMessage(localized("meeting_notes_local_notes_unavailable"));
        setErrorMessage(syncError_);
        setBlockedRecordingsFolderPath(std::nullopt);
        applyPendingSelectionOrReconcile(false);
        return;
    }
    setNotes({});
    setSelectedNoteID(std::nullopt);
    showDetail(std::nullopt);
    setSelectedMarkdown(QString());
    setWarningMessage(std::nullopt);
    applyReloadError(outcome.localError);
}

void MeetingNotesViewModel::applyPendingSelectionOrReconcile(bool allowsPendingSelection) {
    if (allowsPendingSelection && pendingSelectionPath_) {
        const QString wanted = NotePaths::normalizedArgument(*pendingSelectionPath_);
        pendingSelectionPath_.reset();
        for (const MeetingNoteItem& item : notes_) {
            if (NotePaths::matches(item, wanted, rowPaths_)) {
                setSelectedNoteID(item.id());
                return;
            }
        }
    }
    reconcileSelection();
}

void MeetingNotesViewModel::reconcileSelection() {
    if (selectedNoteID_) {
        for (const MeetingNoteItem& item : notes_) {
            if (item.id() == *selectedNoteID_) {
                return;
            }
        }
    }
    if (automaticallySelectsLatestNote_ && !notes_.isEmpty()) {
        setSelectedNoteID(notes_.first().id());
        return;
    }
    setSelectedNoteID(std::nullopt);
    showDetail(std::nullopt);
    setSelectedMarkdown(QString());
}

void MeetingNotesViewModel::applyReloadError(const std::exception_ptr& error) {
    try {
        if (error) {
            std::rethrow_exception(error);
        }
    } catch (const MeetingNotesStoreError& storeError) {
        if (storeError.kind() == MeetingNotesStoreError::Kind::recordingsDirectoryPermissionDenied) {
            setBlockedRecordingsFolderPath(storeError.payload());
            setErrorMessage(std::nullopt);
            return;
        }
    } catch (...) {
    }
    setBlockedRecordingsFolderPath(std::nullopt);
    setErrorMessage(describe(error));
}

void MeetingNotesViewModel::reloadGroups() {
    const quint64 generation = ++groupsGeneration_;
    if (!workspaceNotesRepository_) {
        setGroups({});
        return;
    }
    TaskHandle<void>::start([self = Self(this), repository = workspaceNotesRepository_, generation](
                                CancellationToken) { return runGroupReload(self, repository, generation); });
}

QCoro::Task<void> MeetingNotesViewModel::runGroupReload(Self self,
                                                        QPointer<WorkspaceNotesRepository> repository,
                                                        quint64 generation) {
    QList<MeetingNoteGroup> groups;
    try {
        if (WorkspaceNotesRepository* const cache = repository.data()) {
            const QList<WorkspaceCachedGroup> cached = co_await cache->cachedGroups();
            for (const WorkspaceCachedGroup& group : cached) {
                groups.append(MeetingNoteGroup{group.id, group.name, group.position});
            }
        }
    } catch (...) {
        groups.clear();
    }
    // A newer reload or a local edit since this read started: their state is the newer one, and
    // every edit reloads again once the cache holds it.
    if (MeetingNotesViewModel* const vm = self.data(); vm != nullptr && vm->groupsGeneration_ == generation) {
        vm->setGroups(groups);
    }
}

// ---- clipboard ---------------------------------------------------------------------------------

void MeetingNotesViewModel::copyText(const QString& text) {
    if (!text::trimmedNonEmpty(QStringView(text))) {
        return;
    }
    QClipboard* clipboard = QGuiApplication::clipboard();
    clipboard->clear();
    clipboard->setText(text);
}

void MeetingNotesViewModel::copySummary(const QString& markdown) {
    // Both flavours in one item: a rich editor takes the HTML, a plain one the text, never the
    // Markdown source. An empty summary still replaces what the clipboard held.
    auto data = std::make_unique<QMimeData>();
    data->setHtml(SummaryMarkdownFormatter::htmlText(markdown));
    data->setText(SummaryMarkdownFormatter::plainText(markdown));
    QClipboard* clipboard = QGuiApplication::clipboard();
    clipboard->clear();
    clipboard->setMimeData(data.release()); // the clipboard owns it
}

// ---- texts -------------------------------------------------------------------------------------

QString MeetingNotesViewModel::localized(const char* key) const {
    return LocalizationSupport::localizedString(QString::fromLatin1(key), *defaults_);
}

QString MeetingNotesViewModel::formatted(const char* key, const QString& argument) const {
    return text::fillPlaceholders(localized(key), {argument});
}

QString MeetingNotesViewModel::plain(const char* key) const {
    return formatted(key, QString()).trimmed();
}

QString MeetingNotesViewModel::describe(const std::exception_ptr& error) const {
    return MeetingNotesErrorText::describe(error, *defaults_);
}

} // namespace corvel
