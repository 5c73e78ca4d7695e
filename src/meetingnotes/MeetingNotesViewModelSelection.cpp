// Selection and detail loading of MeetingNotesViewModel.
#include "meetingnotes/MeetingNotesViewModel.h"

#include "foundation/AppError.h"
#include "foundation/AsyncClock.h"
#include "foundation/LocalizationSupport.h"
#include "foundation/Text.h"
#include "meetingnotes/NotePaths.h"
#include "meetingnotes/PoolWork.h"
#include "meetingnotes/WorkspaceNoteMapping.h"
#include "notes/workspace/WorkspaceNotesRepository.h"

namespace corvel {

namespace {

// The longest a detail load may hold the loading state. After it runSelectionTimeout retires the
// request, so a load that finishes at 6 s finds another request ID and its result is dropped.
constexpr double kSelectionTimeoutSeconds = 5;

QString noteDescription(const MeetingNoteItem& item) {
    return item.url.isLocalFile() ? item.url.toLocalFile() : item.title;
}

} // namespace

// A missing path leaves the selection as it is; it does not deselect. If no row matches, the path
// is parked in pendingSelectionPath_ and the list is reloaded, unless a list load is already
// running.
void MeetingNotesViewModel::selectNote(const std::optional<QString>& path) {
    if (!path) {
        return;
    }
    const QString wanted = NotePaths::normalizedArgument(*path);
    for (const MeetingNoteItem& item : notes_) {
        if (NotePaths::matches(item, wanted, rowPaths_)) {
            pendingSelectionPath_.reset();
            setSelectedNoteID(item.id());
            return;
        }
    }
    // Parked as it was passed in, not in the normalized form used for the comparison above.
    pendingSelectionPath_ = *path;
    if (!isLoading_) {
        reloadNotes();
    }
}

// Every call issues a fresh request ID, and loads and timeouts compare theirs with it after each
// wait, so only the latest call can change the display. The flag does not alter how the note is
// read; it only lets the detail already shown stay visible meanwhile.
void MeetingNotesViewModel::loadSelectedContent(bool refreshWorkspace) {
    const QUuid requestID = QUuid::createUuid();
    // Set before the selection is looked at, so that clearing the selection also invalidates a
    // load still in flight.
    activeSelectionRequestID_ = requestID;
    const std::optional<MeetingNoteItem> item = selectedNote();
    if (!item) {
        showDetail(std::nullopt);
        setSelectedMarkdown(QString());
        setIsLoadingSelectedContent(false);
        return;
    }
    // Needs the refresh flag, a shown detail and the same note. If A is shown while B is selected,
    // the detail is cleared even on a refresh, so A's text never stands under B.
    const bool preservesVisibleDetail =
        refreshWorkspace && selectedDetail_ && selectedDetail_->item.id() == item->id();
    setIsLoadingSelectedContent(true);
    if (!preservesVisibleDetail) {
        showDetail(std::nullopt);
        setSelectedMarkdown(QString());
    }
    // The timer races the load under the same request ID. If the load ends first, the loading flag
    // is down and the timer does nothing; if the timer ends first, it replaces the ID and the
    // load's result is discarded.
    scheduleSelectionTimeout(preservesVisibleDetail, requestID, noteDescription(*item));
    // Without a repository, a note that has a workspace ID is read through the local path below.
    if (item->workspaceID && workspaceNotesRepository_) {
        TaskHandle<void>::start(
            [self = Self(this), requestID, item = *item, preservesVisibleDetail](CancellationToken) {
                return runWorkspaceLoad(self, requestID, item, preservesVisibleDetail);
            });
        return;
    }
    TaskHandle<void>::start([self = Self(this), requestID, item = *item](CancellationToken) {
        return runLocalLoad(self, requestID, item);
    });
}

// Reads the local file first, if there is one, then the repository's note, and merges the two.
// Without a repository note the order of fallback is: keep the detail that is visible, show the
// local copy, show a read error.
QCoro::Task<void> MeetingNotesViewModel::runWorkspaceLoad(Self self, QUuid requestID, MeetingNoteItem item,
                                                          bool preservesVisibleDetail) {
    MeetingNotesViewModel* vm = self.data();
    if (vm == nullptr) {
        co_return;
    }
    // Copied out before the first co_await, because the model can be destroyed while this
    // coroutine is suspended. The defaults pointer is dereferenced only after the model has been
    // found alive again.
    const MeetingNotesStore store = vm->store_;
    const DetailLoader loader = vm->detailLoader_;
    const QPointer<WorkspaceNotesRepository> repository = vm->workspaceNotesRepository_;
    const UserDefaults* defaults = vm->defaults_;
    const QString workspaceID = *item.workspaceID;

    std::optional<MeetingNoteDetail> localDetail;
    if (item.url.isLocalFile()) {
        // The job runs on a pool thread, so it captures copies and never touches the model.
        auto job = [store, loader, path = item.url.toLocalFile()] {
            return loader(store, path, DetailLoadTrigger::selection);
        };
        try {
            localDetail = co_await PoolWork::run(QThreadPool::globalInstance(), std::move(job));
        } catch (...) {
            // The service's copy alone will do.
        }
    }
    std::exception_ptr failure;
    std::optional<APINote> note;
    std::optional<QUrl> playbackURL;
    try {
        WorkspaceNotesRepository* cache = repository.data();
        if (cache == nullptr) {
            throw CancellationError();
        }
        note = co_await cache->note(workspaceID, true);
        // Fetched again because the repository may have gone during the wait. The note already in
        // hand is still shown then, only without a cached playback path.
        cache = repository.data();
        if (localDetail && localDetail->sourceAudioURL) {
            playbackURL = localDetail->sourceAudioURL;
        } else if (cache != nullptr) {
            const std::optional<QString> path = co_await cache->cachedPlaybackPath(*note);
            if (path) {
                playbackURL = QUrl::fromLocalFile(*path);
            }
        }
    } catch (...) {
        failure = std::current_exception();
    }
    vm = self.data();
    // A superseded request leaves everything untouched, the loading flag included, since that flag
    // now belongs to the newer request.
    if (vm == nullptr || vm->activeSelectionRequestID_ != requestID) {
        co_return;
    }
    // Tests the note and not the failure: if cachedPlaybackPath throws, the note has already
    // arrived and is shown without a playback URL.
    if (note) {
        vm->setIsLoadingSelectedContent(false);
        vm->applyLoadedDetail(
            WorkspaceNoteMapping::workspaceDetail(*note, item, localDetail, playbackURL, *defaults), true);
        co_return;
    }
    vm->setIsLoadingSelectedContent(false);
    // A failed refresh is silent, so the reader keeps the text that was on screen.
    if (preservesVisibleDetail) {
        co_return;
    }
    if (localDetail) {
        MeetingNoteDetail shown = *localDetail;
        // The workspace ID is put on the item again, so the detail read from disk still counts as
        // the workspace note.
        shown.item = WorkspaceNoteMapping::copy(localDetail->item, workspaceID, std::nullopt, false);
        vm->applyLoadedDetail(shown, false);
        co_return;
    }
    // Reached only when fetching the note threw, so failure is set here.
    vm->showReadError(item.title, vm->describe(failure));
}

QCoro::Task<void> MeetingNotesViewModel::runLocalLoad(Self self, QUuid requestID, MeetingNoteItem item) {
    MeetingNotesViewModel* vm = self.data();
    if (vm == nullptr) {
        co_return;
    }
    const QString path = item.url.isLocalFile() ? item.url.toLocalFile() : item.url.path();
    auto job = [store = vm->store_, loader = vm->detailLoader_, path] {
        return loader(store, path, DetailLoadTrigger::selection);
    };
    std::optional<MeetingNoteDetail> detail;
    std::exception_ptr failure;
    try {
        detail = co_await PoolWork::run(QThreadPool::globalInstance(), std::move(job));
    } catch (...) {
        failure = std::current_exception();
    }
    vm = self.data();
    if (vm == nullptr || vm->activeSelectionRequestID_ != requestID) {
        co_return;
    }
    vm->setIsLoadingSelectedContent(false);
    if (detail) {
        vm->applyLoadedDetail(*detail, false);
    } else {
        vm->showReadError(path, vm->describe(failure));
    }
}

// Shared last step of a successful load. It also clears an earlier error message and blocked
// folder path. Only runWorkspaceLoad asks for the summary refresh, which needs a workspace ID.
void MeetingNotesViewModel::applyLoadedDetail(const MeetingNoteDetail& detail, bool startsSummaryRefresh) {
    showDetail(detail);
    setSelectedMarkdown(detail.rawMarkdown);
    syncSelectedMetadata(detail.item);
    setBlockedRecordingsFolderPath(std::nullopt);
    setErrorMessage(std::nullopt);
    if (startsSummaryRefresh) {
        updateSummaryRefresh(detail);
    }
}

void MeetingNotesViewModel::scheduleSelectionTimeout(bool preservesVisibleDetail, QUuid requestID,
                                                     QString description) {
    TaskHandle<void>::start(
        [self = Self(this), requestID, preservesVisibleDetail, description](CancellationToken token) {
            return runSelectionTimeout(self, std::move(token), requestID, preservesVisibleDetail,
                                       description);
        },
        lifetime_.token());
}

QCoro::Task<void> MeetingNotesViewModel::runSelectionTimeout(Self self, CancellationToken token,
                                                             QUuid requestID, bool preservesVisibleDetail,
                                                             QString description) {
    MeetingNotesViewModel* vm = self.data();
    if (vm == nullptr) {
        co_return;
    }
    const AsyncClock* clock = vm->clock_;
    try {
        co_await clock->sleep(kSelectionTimeoutSeconds, token);
    } catch (...) {
        // An interrupted wait counts as elapsed; the model going ends it below.
    }
    vm = self.data();
    // The wait may end after a newer selection or after the load has finished; in both cases there
    // is nothing left to time out.
    if (vm == nullptr || vm->activeSelectionRequestID_ != requestID || !vm->isLoadingSelectedContent_) {
        co_return;
    }
    // Without a new ID, a late result would still pass the load's check and replace the error
    // shown below.
    vm->activeSelectionRequestID_ = QUuid::createUuid();
    vm->setIsLoadingSelectedContent(false);
    if (!preservesVisibleDetail) {
        vm->showReadError(description, vm->localized("meeting_notes_load_timed_out"));
    }
}

void MeetingNotesViewModel::showReadError(const QString& description, const QString& errorDescription) {
    showDetail(std::nullopt);
    setSelectedMarkdown(text::fillPlaceholders(localized("meeting_notes_read_error_detail"),
                                               {description, errorDescription}));
    setBlockedRecordingsFolderPath(std::nullopt);
    setErrorMessage(localized("meeting_notes_read_error"));
}

// A viewed workspace note reloads its detail, one that is not viewed reloads the whole list, and a
// note without a workspace ID is read again from its file by runRefresh. Unknown paths are
// ignored.
void MeetingNotesViewModel::refreshNote(const std::optional<QString>& path) {
    if (!path) {
        return;
    }
    const QString normalizedPath = NotePaths::normalizedArgument(*path);
    const MeetingNoteItem* row = nullptr;
    for (const MeetingNoteItem& item : notes_) {
        if (NotePaths::matches(item, normalizedPath, rowPaths_)) {
            row = &item;
            break;
        }
    }
    if (!row) {
        return;
    }
    const bool wasViewing = isViewingNote(normalizedPath);
    if (row->workspaceID) {
        if (wasViewing) {
            loadSelectedContent(true);
        } else {
            reloadNotes();
        }
        return;
    }
    if (wasViewing) {
        // Drops a selection load in flight. That load then returns without lowering the loading
        // flag, so runRefresh has to lower it, even when its own read fails.
        activeSelectionRequestID_ = QUuid::createUuid();
    }
    const QString filePath = row->url.isLocalFile() ? row->url.toLocalFile() : *path;
    TaskHandle<void>::start([self = Self(this), normalizedPath, filePath, wasViewing](CancellationToken) {
        return runRefresh(self, normalizedPath, filePath, wasViewing);
    });
}

QCoro::Task<void> MeetingNotesViewModel::runRefresh(Self self, QString normalizedPath, QString filePath,
                                                    bool wasViewing) {
    MeetingNotesViewModel* vm = self.data();
    if (vm == nullptr) {
        co_return;
    }
    auto job = [store = vm->store_, loader = vm->detailLoader_, filePath] {
        return loader(store, filePath, DetailLoadTrigger::refresh);
    };
    std::optional<MeetingNoteDetail> detail;
    try {
        detail = co_await PoolWork::run(QThreadPool::globalInstance(), std::move(job));
    } catch (...) {
    }
    vm = self.data();
    if (vm == nullptr) {
        co_return;
    }
    // The list may have changed during the read, so the row is searched again; an index taken
    // before the wait could point at another note.
    qsizetype rowIndex = -1;
    for (qsizetype i = 0; i < vm->notes_.size(); ++i) {
        if (NotePaths::matches(vm->notes_[i], normalizedPath, vm->rowPaths_)) {
            rowIndex = i;
            break;
        }
    }
    if (rowIndex < 0) {
        co_return;
    }
    const bool viewingNow = vm->isViewingNote(normalizedPath);
    if (!detail) {
        if (wasViewing && viewingNow) {
            vm->setIsLoadingSelectedContent(false);
        }
        co_return;
    }
    QList<MeetingNoteItem> notes = vm->notes_;
    notes[rowIndex] = detail->item;
    vm->setNotes(notes);
    // Asked again after setNotes, because the replaced row may no longer match the path.
    if (vm->isViewingNote(normalizedPath)) {
        vm->setIsLoadingSelectedContent(false);
        vm->applyLoadedDetail(*detail, false);
    }
}

bool MeetingNotesViewModel::isViewingNote(const QString& normalizedPath) const {
    const std::optional<MeetingNoteItem> item = selectedNote();
    return item && NotePaths::matches(*item, normalizedPath, rowPaths_);
}

void MeetingNotesViewModel::syncSelectedMetadata(const MeetingNoteItem& item) {
    const QString id = item.id();
    for (qsizetype i = 0; i < notes_.size(); ++i) {
        const MeetingNoteItem& row = notes_[i];
        // Either the ID or the URL is enough for a match; a row is skipped only when both differ.
        if (row.id() != id && row.url != item.url) {
            continue;
        }
        QList<MeetingNoteItem> notes = notes_;
        // An item read from disk may lack the workspace ID its row has. The row's ID is then
        // carried over, or the row would lose its link to the workspace note.
        notes[i] = row.workspaceID && !item.workspaceID
                       ? WorkspaceNoteMapping::copy(item, *row.workspaceID, std::nullopt, false)
                       : item;
        setNotes(notes);
        return;
    }
}

// Compares the earlier detail with selectedDetail_, so it must run after that field has changed.
// The mark is set only when the same note goes from a blank to a filled summary while another tab
// is open; switching notes clears it.
void MeetingNotesViewModel::noteSummaryArrival(const std::optional<MeetingNoteDetail>& previous) {
    const std::optional<MeetingNoteDetail>& current = selectedDetail_;
    if (!previous && !current) {
        return;
    }
    if (!previous || !current || previous->item.id() != current->item.id()) {
        setSummaryArrivedUnseen(false);
        return;
    }
    if (!text::isBlank(previous->summary)) {
        return;
    }
    if (!text::isBlank(current->summary) && selectedTab_ != MeetingNoteDetailTab::Summary) {
        setSummaryArrivedUnseen(true);
    }
}

QList<MeetingNoteDetailTab> MeetingNotesViewModel::availableTabs(bool hasAIEnhancement) const {
    if (!selectedDetail_) {
        return {};
    }
    if (hasAIEnhancement || selectedDetail_->item.hasSummary) {
        return {MeetingNoteDetailTab::Summary, MeetingNoteDetailTab::Transcript};
    }
    return {MeetingNoteDetailTab::Transcript};
}

void MeetingNotesViewModel::ensureValidSelectedTab(bool hasAIEnhancement) {
    const QList<MeetingNoteDetailTab> tabs = availableTabs(hasAIEnhancement);
    if (tabs.isEmpty()) {
        setSelectedTab(MeetingNoteDetailTab::Transcript);
        return;
    }
    const auto preferred = tabs.contains(MeetingNoteDetailTab::Summary) ? MeetingNoteDetailTab::Summary
                                                                        : MeetingNoteDetailTab::Transcript;
    // The wish for the default tab survives while no detail is shown, because the empty case above
    // returns first. It is used up by the first detail, and later calls keep the current tab as
    // long as it is available.
    if (wantsDefaultTab_) {
        wantsDefaultTab_ = false;
        setSelectedTab(preferred);
        return;
    }
    if (!tabs.contains(selectedTab_)) {
        setSelectedTab(preferred);
    }
}

} // namespace corvel
