/*
 * Lists the hidden meetings and carries out restoring and deleting them, reading from the
 * workspace cache when there is a repository and otherwise from the note files. Slow work runs in
 * coroutines that hold a weak pointer to the model and look it up again after each wait, then
 * store the outcome in its fields and emit changed(). A generation counter, raised by each reload
 * and each local edit, lets only the newest listing land. A request either starts at once or
 * leaves a pending confirmation, which confirmPendingConfirmation() turns into an edit; an edit
 * that succeeds is followed by a fresh listing.
 */
#include "ui/settings/HiddenMeetingsDetailPageModel.h"

#include "foundation/AsyncClock.h"
#include "foundation/CancellationToken.h"
#include "foundation/LocalizationSupport.h"
#include "foundation/OffThread.h"
#include "foundation/SerialWorker.h"
#include "foundation/TaskHandle.h"
#include "foundation/Text.h"
#include "meetingnotes/MeetingNotesErrorText.h"
#include "meetingnotes/MeetingNotesViewModel.h"
#include "notes/MeetingNotesWindowModel.h"
#include "notes/workspace/WorkspaceNotesRepository.h"
#include "notes/workspace/WorkspaceSyncEngine.h"

#include <QThreadPool>

#include <algorithm>

namespace corvel {

HiddenMeetingsDetailPageModel::HiddenMeetingsDetailPageModel(Collaborators collaborators, QObject* parent)
    : QObject(parent)
    , store_(std::move(collaborators.store))
    , noteFiles_(collaborators.noteFiles)
    , defaults_(collaborators.defaults)
    , clock_(collaborators.clock)
    , windowModel_(collaborators.windowModel)
    , repository_(collaborators.workspaceNotesRepository)
    , syncEngine_(collaborators.workspaceSyncEngine)
    , noteOpener_(std::move(collaborators.noteOpener))
    , lister_(collaborators.archiveLister ? std::move(collaborators.archiveLister)
                                          : [](const MeetingNotesStore& store) {
                                                // Used when no lister is given: the archived notes
                                                // come from the store itself.
                                                return store.loadNotes(MeetingNotesScope::Archived, true);
                                            }) {}

HiddenMeetingsDetailPageModel::~HiddenMeetingsDetailPageModel() = default;

// ---- listing -----------------------------------------------------------------------------------

void HiddenMeetingsDetailPageModel::reloadNotes() {
    // Two reloads in a row take, say, generations 4 and 5; when the listing of 4 ends, it finds 5
    // in the model and is dropped, even if it ends last.
    const quint64 generation = ++generation_;
    isLoading_ = true;
    Q_EMIT changed();
    if (repository_.isNull()) {
        // What the coroutine needs after a wait is passed by value: its parameters live in its own
        // frame, while the lambda's captures may be gone by then.
        TaskHandle<void>::start(
            [self = Self(this), generation, store = store_, lister = lister_](CancellationToken) {
                return runLocalReload(self, generation, store, lister);
            });
        return;
    }
    TaskHandle<void>::start([self = Self(this), generation, repository = repository_](CancellationToken) {
        return runWorkspaceReload(self, generation, repository);
    });
}

QCoro::Task<HiddenMeetingsDetailPageModel::Listing>
HiddenMeetingsDetailPageModel::listArchive(MeetingNotesStore store, ArchiveLister lister) {
    // An exception from the pool job becomes part of the result, so the caller can first check
    // that the listing is still wanted and only then deal with the failure.
    Listing listing;
    auto job = [store, lister] { return lister(store); };
    try {
        listing.result = co_await OffThread::onPool(QThreadPool::globalInstance(), std::move(job));
    } catch (...) {
        listing.failure = std::current_exception();
    }
    co_return listing;
}

QCoro::Task<void> HiddenMeetingsDetailPageModel::runLocalReload(Self self, quint64 generation,
                                                                MeetingNotesStore store,
                                                                ArchiveLister lister) {
    const Listing listing = co_await listArchive(std::move(store), std::move(lister));
    // A dropped listing leaves isLoading_ alone: the newer reload or edit that raised the
    // generation settles it.
    HiddenMeetingsDetailPageModel* const model = self.data();
    if (model == nullptr || model->generation_ != generation) {
        co_return;
    }
    model->applyListing(listing);
}

QCoro::Task<void>
HiddenMeetingsDetailPageModel::runWorkspaceReload(Self self, quint64 generation,
                                                  QPointer<WorkspaceNotesRepository> repository) {
    QList<WorkspaceCachedNote> cached;
    try {
        // A repository destroyed since the reload began gives an empty list, as a failed read
        // does.
        if (WorkspaceNotesRepository* const cache = repository.data(); cache != nullptr) {
            cached = co_await cache->cachedNotes();
        }
    } catch (...) {
        // No owner or an unreadable cache: nothing is hidden, and nothing to report.
        cached.clear();
    }
    HiddenMeetingsDetailPageModel* model = self.data();
    if (model == nullptr || model->generation_ != generation) {
        co_return;
    }
    // Thousands of cached notes: the filter, the rows and the sort are made on the pool, and the main
    // thread only swaps the finished list in.
    auto rowsJob = [cached = std::move(cached)] {
        QList<MeetingNoteItem> rows;
        for (const WorkspaceCachedNote& note : cached) {
            // A summary that does not say whether it is archived counts as not hidden.
            if (note.summary.archived.value_or(false)) {
                rows.append(MeetingNotesViewModel::workspaceItem(note.summary, note.isPinned));
            }
        }
        // Latest first; the stable sort keeps notes of equal date in cache order.
        std::stable_sort(rows.begin(), rows.end(), [](const MeetingNoteItem& a, const MeetingNoteItem& b) {
            return a.displayDate > b.displayDate;
        });
        return rows;
    };
    QList<MeetingNoteItem> rows =
        co_await OffThread::onPool(QThreadPool::globalInstance(), std::move(rowsJob));
    model = self.data();
    if (model == nullptr || model->generation_ != generation) {
        co_return;
    }
    // All results change together before the one changed(), so no render sees the new rows beside
    // an old error.
    model->notes_ = std::move(rows);
    model->isLoading_ = false;
    model->warningMessage_.reset();
    model->errorMessage_.reset();
    model->blockedRecordingsFolderPath_.reset();
    Q_EMIT model->changed();
}

void HiddenMeetingsDetailPageModel::applyListing(const Listing& listing) {
    isLoading_ = false;
    // A failed listing empties the rows too, so its error does not stand beside meetings from an
    // earlier listing.
    if (listing.failure) {
        notes_.clear();
        warningMessage_.reset();
        applyReloadError(listing.failure);
    } else {
        notes_ = listing.result.notes;
        // However many warnings the store returns, one text stands for them all, and the notes
        // that were read are still listed.
        warningMessage_ = listing.result.warnings.isEmpty()
                              ? std::nullopt
                              : std::optional(LocalizationSupport::localizedString(
                                    QStringLiteral("meeting_notes_parse_warning"), *defaults_));
        errorMessage_.reset();
        blockedRecordingsFolderPath_.reset();
    }
    Q_EMIT changed();
}

void HiddenMeetingsDetailPageModel::applyReloadError(const std::exception_ptr& error) {
    std::optional<QString> folder;
    // Asking for the folder can itself throw; the original error is then mapped without a folder
    // rather than lost.
    try {
        folder = store_.rootDirectory(false);
    } catch (...) {
        folder.reset();
    }
    const MeetingNotesStoreError mapped = store_.directoryError(error, folder);
    // A folder that may not be read is reported through its path, which the page turns into the
    // blocked-folder card, and not as an error text. Each branch clears the other's field, so the
    // two do not appear together.
    if (mapped.kind() == MeetingNotesStoreError::Kind::recordingsDirectoryPermissionDenied) {
        blockedRecordingsFolderPath_ = mapped.payload();
        errorMessage_.reset();
        return;
    }
    blockedRecordingsFolderPath_.reset();
    errorMessage_ = mapped.errorDescription(*defaults_);
}

// ---- requests ----------------------------------------------------------------------------------

void HiddenMeetingsDetailPageModel::requestUnarchive(const MeetingNoteItem& note) {
    // With an engine at hand a workspace note is restored at once, without a question, while a
    // note file waits for confirmation below. The time passed on is that of the request, not of
    // the moment the coroutine gets to the engine.
    if (note.workspaceID && !syncEngine_.isNull()) {
        isMutatingNote_ = true;
        Q_EMIT changed();
        TaskHandle<void>::start([self = Self(this), engine = syncEngine_, id = *note.workspaceID,
                                 updatedAt = clock_->now()](CancellationToken) {
            return runWorkspaceUnarchive(self, engine, id, updatedAt);
        });
        return;
    }
    if (!note.url.isLocalFile()) {
        // A workspace row with nothing to journal its restoring: there is no file to move back.
        errorMessage_ = plain("meeting_notes_unarchive_error");
        Q_EMIT changed();
        return;
    }
    pendingConfirmation_ = MeetingNotesConfirmation{MeetingNotesConfirmationKind::unarchive,
                                                    note.url.toLocalFile(), note.title, std::nullopt};
    Q_EMIT changed();
}

void HiddenMeetingsDetailPageModel::requestDelete(const MeetingNoteItem& note) {
    // The workspace id is looked at first, so a note that has one is deleted through the workspace
    // even if its URL is a local file. A note with neither an id nor a local file leaves
    // everything as it was.
    if (note.workspaceID) {
        pendingConfirmation_ = MeetingNotesConfirmation{MeetingNotesConfirmationKind::deleteMeeting,
                                                        note.url.path(), note.title, note.workspaceID};
    } else if (note.url.isLocalFile()) {
        pendingConfirmation_ = MeetingNotesConfirmation{MeetingNotesConfirmationKind::deleteFromArchive,
                                                        note.url.toLocalFile(), note.title, std::nullopt};
    } else {
        return;
    }
    Q_EMIT changed();
}

void HiddenMeetingsDetailPageModel::cancelPendingConfirmation() {
    if (pendingConfirmation_) {
        pendingConfirmation_.reset();
        Q_EMIT changed();
    }
}

void HiddenMeetingsDetailPageModel::confirmPendingConfirmation() {
    if (!pendingConfirmation_) {
        return;
    }
    // Copied and cleared before acting: changed() makes the page close its box, and that box's
    // finished handler must not find the question still pending and cancel it. The copy is what
    // the edit below works from after the reset.
    const MeetingNotesConfirmation confirmation = *pendingConfirmation_;
    pendingConfirmation_.reset();
    Q_EMIT changed();
    switch (confirmation.kind) {
    case MeetingNotesConfirmationKind::archive:
        return;
    case MeetingNotesConfirmationKind::unarchive:
        // The main list is told to refresh once the note has been moved back. The root folder is
        // looked up inside the job, so a failure there is reported like a failed move.
        mutate(confirmation.notePath, "meeting_notes_unarchive_error", RefreshTarget::mainList,
               [](const MeetingNotesStore& store, const QString& notePath) {
                   store.relocateNote(notePath, store.rootDirectory(true));
               });
        return;
    case MeetingNotesConfirmationKind::deleteMeeting:
        if (confirmation.workspaceID) {
            deleteWorkspaceNote(*confirmation.workspaceID);
        }
        return;
    case MeetingNotesConfirmationKind::deleteFromArchive:
        // Deleting from the archive asks for no refresh of the main list; only this list is read
        // again.
        mutate(confirmation.notePath, "meeting_notes_delete_error", RefreshTarget::none,
               [](const MeetingNotesStore& store, const QString& notePath) {
                   store.trashArchivedNote(notePath);
               });
        return;
    }
}

// A workspace id rules out opening, even when the URL is a local file.
bool HiddenMeetingsDetailPageModel::canOpenMarkdown(const MeetingNoteItem& note) {
    return !note.workspaceID && note.url.isLocalFile();
}

void HiddenMeetingsDetailPageModel::openMarkdown(const MeetingNoteItem& note) const {
    if (canOpenMarkdown(note) && noteOpener_) {
        noteOpener_(note.url);
    }
}

// ---- local edits -------------------------------------------------------------------------------

void HiddenMeetingsDetailPageModel::mutate(const QString& notePath, const char* errorKey,
                                           RefreshTarget target, Operation operation) {
    // One edit at a time: a second one is dropped, not queued.
    if (isMutatingNote_) {
        return;
    }
    isMutatingNote_ = true;
    blockedRecordingsFolderPath_.reset();
    errorMessage_.reset();
    // The listing after the edit is the newest: any listing still running describes the folder before.
    const quint64 generation = ++generation_;
    Q_EMIT changed();
    // `errorKey` is kept as a bare pointer until the edit ends, so it must point to text that
    // lasts, such as the string literals passed above.
    TaskHandle<void>::start([self = Self(this), generation, notePath, errorKey, target,
                             operation = std::move(operation)](CancellationToken) {
        return runMutation(self, generation, notePath, errorKey, target, operation);
    });
}

// Runs the edit on the serial worker and, if it succeeds, lists the archive again. isMutatingNote_
// stays set through both, so mutate() and deleteWorkspaceNote() refuse further edits until that
// listing is back.
QCoro::Task<void> HiddenMeetingsDetailPageModel::runMutation(Self self, quint64 generation, QString notePath,
                                                             const char* errorKey, RefreshTarget target,
                                                             Operation operation) {
    HiddenMeetingsDetailPageModel* model = self.data();
    if (model == nullptr) {
        co_return;
    }
    SerialWorker* const noteFiles = model->noteFiles_;
    // Copies, so neither the job nor the listing reads members of a model that may be destroyed
    // while they run.
    MeetingNotesStore store = model->store_;
    ArchiveLister lister = model->lister_;
    std::exception_ptr failure;
    auto job = [store, notePath, operation] { operation(store, notePath); };
    try {
        co_await noteFiles->run(std::move(job));
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        model = self.data();
        if (model == nullptr) {
            co_return;
        }
        model->isMutatingNote_ = false;
        model->blockedRecordingsFolderPath_.reset();
        model->errorMessage_ = model->formatted(errorKey, failure);
        Q_EMIT model->changed();
        if (model->isLoading_) {
            // A listing this edit overtook was dropped; list again so the page does not stay loading.
            model->reloadNotes();
        }
        co_return;
    }
    // The edit is done whatever the listing below finds: the main list learns of it now.
    model = self.data();
    if (model == nullptr) {
        co_return;
    }
    if (target == RefreshTarget::mainList) {
        model->bumpMainList();
    }
    const Listing listing = co_await listArchive(std::move(store), std::move(lister));
    model = self.data();
    if (model == nullptr) {
        co_return;
    }
    // The edit is over even when its listing is out of date. If it took generation 7 and a reload
    // has since made it 8, the rows come from 8 and only the flag is cleared here.
    model->isMutatingNote_ = false;
    if (model->generation_ != generation) {
        Q_EMIT model->changed();
        co_return;
    }
    // Also ends a loading state left by a listing this edit overtook.
    model->applyListing(listing);
}

void HiddenMeetingsDetailPageModel::bumpMainList() {
    if (MeetingNotesWindowModel* const window = windowModel_.data(); window != nullptr) {
        window->requestMainListRefresh();
    }
}

// ---- workspace edits ---------------------------------------------------------------------------

QCoro::Task<void> HiddenMeetingsDetailPageModel::runWorkspaceUnarchive(Self self,
                                                                       QPointer<WorkspaceSyncEngine> engine,
                                                                       QString workspaceID,
                                                                       QDateTime updatedAt) {
    bool failed = false;
    try {
        WorkspaceSyncEngine* const sync = engine.data();
        // An engine gone before the coroutine got here is made to fail like an edit that throws,
        // so both take the failure path below.
        if (sync == nullptr) {
            throw CancellationError();
        }
        co_await sync->queueNoteEdit(workspaceID, std::nullopt, false, updatedAt);
    } catch (...) {
        failed = true;
    }
    HiddenMeetingsDetailPageModel* const model = self.data();
    if (model == nullptr) {
        co_return;
    }
    if (failed) {
        model->errorMessage_ = model->plain("meeting_notes_unarchive_error");
        model->isMutatingNote_ = false;
        Q_EMIT model->changed();
        co_return;
    }
    // reloadNotes() emits changed() while isMutatingNote_ is still set, so the page goes from
    // mutating to loading without a render in which neither holds.
    model->reloadNotes();
    model->bumpMainList();
    model->isMutatingNote_ = false;
    Q_EMIT model->changed();
}

void HiddenMeetingsDetailPageModel::deleteWorkspaceNote(const QString& workspaceID) {
    if (syncEngine_.isNull() || isMutatingNote_) {
        return;
    }
    isMutatingNote_ = true;
    errorMessage_.reset();
    Q_EMIT changed();
    TaskHandle<void>::start(
        [self = Self(this), engine = syncEngine_, workspaceID, updatedAt = clock_->now()](CancellationToken) {
            return runWorkspaceDeletion(self, engine, workspaceID, updatedAt);
        });
}

QCoro::Task<void> HiddenMeetingsDetailPageModel::runWorkspaceDeletion(Self self,
                                                                      QPointer<WorkspaceSyncEngine> engine,
                                                                      QString workspaceID,
                                                                      QDateTime updatedAt) {
    std::exception_ptr failure;
    try {
        WorkspaceSyncEngine* const sync = engine.data();
        if (sync == nullptr) {
            throw CancellationError();
        }
        co_await sync->queueNoteDeletion(workspaceID, updatedAt);
    } catch (...) {
        failure = std::current_exception();
    }
    HiddenMeetingsDetailPageModel* const model = self.data();
    if (model == nullptr) {
        co_return;
    }
    model->isMutatingNote_ = false;
    if (failure) {
        model->errorMessage_ = model->formatted("meeting_notes_delete_meeting_error", failure);
        Q_EMIT model->changed();
        co_return;
    }
    // The rows are read again from the cache instead of removing this one by hand, so the list
    // shows what the cache holds once the deletion is queued.
    model->reloadNotes();
    model->bumpMainList();
    Q_EMIT model->changed();
}

// ---- texts -------------------------------------------------------------------------------------

QString HiddenMeetingsDetailPageModel::formatted(const char* key, const std::exception_ptr& error) const {
    return text::fillPlaceholders(LocalizationSupport::localizedString(QString::fromLatin1(key), *defaults_),
                                  {MeetingNotesErrorText::describe(error, *defaults_)})
        .trimmed();
}

// The key used here also serves formatted(), so its text may have a place for the error's
// description. That place is filled with nothing, and trimmed() removes the space this can leave
// at the end.
QString HiddenMeetingsDetailPageModel::plain(const char* key) const {
    return text::fillPlaceholders(LocalizationSupport::localizedString(QString::fromLatin1(key), *defaults_),
                                  {QString()})
        .trimmed();
}

} // namespace corvel
