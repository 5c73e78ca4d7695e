// Note rename, archive and delete, and note groups, of MeetingNotesViewModel.
#include "meetingnotes/MeetingNotesViewModel.h"

#include "foundation/AppLogger.h"
#include "foundation/AsyncClock.h"
#include "foundation/SerialWorker.h"
#include "foundation/Text.h"
#include "notes/MeetingGroupOrdering.h"
#include "notes/MeetingNotesWindowModel.h"

namespace corvel {

namespace {

// What queueing one workspace edit threw (an engine already gone counts as a cancellation); null once
// the edit is queued.
struct QueuedWorkspaceEdit {
    std::exception_ptr failure;
};

// Queues one edit on the workspace sync engine. Name the edit before awaiting this: g++ 12 frees a
// lambda temporary inside a co_await expression twice.
template <typename Edit>
QCoro::Task<QueuedWorkspaceEdit> queueWorkspaceEdit(QPointer<WorkspaceSyncEngine> engine, Edit edit) {
    // Failures come back as a value and are not thrown, so a caller resumes normally after the
    // await and can check its view model before it reports anything.
    QueuedWorkspaceEdit queued;
    try {
        // The engine is held through a QPointer and read when the edit runs, since it may have
        // been destroyed after the task was set up.
        WorkspaceSyncEngine* const sync = engine.data();
        if (sync == nullptr) {
            throw CancellationError();
        }
        // The edit lives in this coroutine's frame, so what it captured stays valid until the
        // awaited engine call ends.
        co_await edit(*sync);
    } catch (...) {
        queued.failure = std::current_exception();
    }
    co_return queued;
}

} // namespace

// ---- rename ------------------------------------------------------------------------------------

void MeetingNotesViewModel::updateSelectedNoteTitle(const QString& newTitle) {
    // Picks one of two rename paths. A note with a workspace ID and no local file is renamed
    // through the sync engine alone; otherwise the file is retitled first, and a workspace copy,
    // if there is one, is told afterwards.
    const std::optional<MeetingNoteItem> note = selectedNote();
    if (isMutatingNote_ || !note) {
        return;
    }
    const std::optional<QString> title = text::trimmedNonEmpty(QStringView(newTitle));
    // The comparison uses the trimmed text, so typing " Standup " over "Standup" counts as no
    // change and starts no task.
    if (!title || *title == note->title) {
        return;
    }
    setTitleUpdateError(std::nullopt);
    // The time is taken when the user asks, not when the queued work runs, so waiting behind other
    // jobs does not make the edit look newer.
    const QDateTime updatedAt = clock_->now();
    if (note->workspaceID && workspaceSyncEngine_ && !note->url.isLocalFile()) {
        // Set before the task starts, so a second rename or a deletion is turned away while this
        // one runs. runWorkspaceRename clears it again.
        setIsMutatingNote(true);
        TaskHandle<void>::start([self = Self(this), engine = workspaceSyncEngine_, id = *note->workspaceID,
                                 title = *title, updatedAt](CancellationToken) {
            return runWorkspaceRename(self, engine, id, title, updatedAt);
        });
        return;
    }
    // A local rename sets no mutation flag and may meet an archive of the same note: both go through
    // the one note-file worker, so the title lands before the move or fails on the moved file and
    // never recreates a stale copy at the old path.
    TaskHandle<void>::start([self = Self(this), note = *note, title = *title, updatedAt](CancellationToken) {
        return runLocalRename(self, note, title, updatedAt);
    });
}

// The parameters are taken by value because the coroutine outlives the call that starts it;
// references could dangle after the first suspension.
QCoro::Task<void> MeetingNotesViewModel::runWorkspaceRename(Self self, QPointer<WorkspaceSyncEngine> engine,
                                                            QString workspaceID, QString title,
                                                            QDateTime updatedAt) {
    auto edit = [workspaceID, title, updatedAt](WorkspaceSyncEngine& sync) {
        return sync.queueNoteEdit(workspaceID, title, std::nullopt, updatedAt);
    };
    // After this await the view model may be gone, so it is looked up through self again before
    // any member is touched.
    const std::exception_ptr failure = (co_await queueWorkspaceEdit(engine, std::move(edit))).failure;
    MeetingNotesViewModel* vm = self.data();
    if (vm == nullptr) {
        co_return;
    }
    // Cleared ahead of the failure branch so that both outcomes release the flag; left set, it
    // would block every later rename and deletion.
    vm->setIsMutatingNote(false);
    if (failure) {
        vm->reportRenameFailure(failure);
        co_return;
    }
    vm->reloadNotes();
}

// Runs in three steps: retitle the file on the note-file worker, queue the title for the workspace
// copy, then reload. Each await is followed by a fresh look at self, because the view model can be
// destroyed during either wait.
QCoro::Task<void> MeetingNotesViewModel::runLocalRename(Self self, MeetingNoteItem note, QString title,
                                                        QDateTime updatedAt) {
    MeetingNotesViewModel* vm = self.data();
    if (vm == nullptr) {
        co_return;
    }
    // The worker and engine pointers are copied out now, so the steps after a suspension do not
    // have to go through a view model that may no longer exist.
    SerialWorker* noteFiles = vm->noteFiles_;
    const QPointer<WorkspaceSyncEngine> engine = vm->workspaceSyncEngine_;
    const QString path = note.url.toLocalFile();
    // The job owns copies of the store, path and title and touches no view model state, so it can
    // finish on the worker even if the view model has gone.
    auto job = [store = vm->store_, path, title] { store.updateTitle(path, title); };
    std::exception_ptr failure;
    try {
        co_await noteFiles->run(std::move(job));
    } catch (...) {
        failure = std::current_exception();
    }
    vm = self.data();
    if (vm == nullptr) {
        co_return;
    }
    if (failure) {
        vm->setBlockedRecordingsFolderPath(std::nullopt);
        vm->reportRenameFailure(failure);
        co_return;
    }
    // Reached only once the file has its new title, so a failed file write never sends a title to
    // the workspace. Notes without a workspace ID, or an engine destroyed meanwhile, skip this
    // step.
    if (WorkspaceSyncEngine* const sync = engine.data(); note.workspaceID && sync != nullptr) {
        try {
            co_await sync->queueNoteEdit(*note.workspaceID, title, std::nullopt, updatedAt);
        } catch (...) {
            // The file has its title; the workspace copy follows with a later edit or sync.
        }
    }
    vm = self.data();
    if (vm == nullptr) {
        co_return;
    }
    // Stored before the reload starts, so the renamed note's path is already in place when the
    // list is rebuilt.
    vm->pendingSelectionPath_ = path;
    vm->reloadNotes();
}

// Shows one message in two places, the general error and the title field's own error. The latter
// is cleared at the start of the next accepted rename.
void MeetingNotesViewModel::reportRenameFailure(const std::exception_ptr& failure) {
    const QString reason = describe(failure);
    AppLogger::ui().error(LogLine(u"note.rename_failed").explain(reason));
    const QString message = formatted("meeting_notes_title_update_error", reason);
    setErrorMessage(message);
    setTitleUpdateError(message);
}

// ---- archive, unarchive, delete ----------------------------------------------------------------

void MeetingNotesViewModel::requestArchive(const MeetingNoteItem& note) {
    // Workspace notes are archived at once, without a confirmation. A local note is only recorded
    // as pending here, and its file moves when confirmPendingConfirmation runs.
    if (note.workspaceID) {
        setArchived(true, *note.workspaceID);
        return;
    }
    setPendingConfirmation(MeetingNotesConfirmation{MeetingNotesConfirmationKind::archive, note.url.path(),
                                                    note.title, std::nullopt});
}

// Works only while the archived scope is shown. As with archiving, a workspace note changes at
// once and a local one waits for confirmation.
void MeetingNotesViewModel::requestUnarchive(const MeetingNoteItem& note) {
    if (scope_ != MeetingNotesScope::Archived) {
        return;
    }
    if (note.workspaceID) {
        setArchived(false, *note.workspaceID);
        return;
    }
    setPendingConfirmation(MeetingNotesConfirmation{MeetingNotesConfirmationKind::unarchive, note.url.path(),
                                                    note.title, std::nullopt});
}

// A workspace note can be deleted from any scope, but a local note only from the archive. For a
// local note in another scope the request does nothing, so it has to be archived first.
void MeetingNotesViewModel::requestDelete(const MeetingNoteItem& note) {
    if (isMutatingNote_) {
        return;
    }
    if (note.workspaceID) {
        setPendingConfirmation(MeetingNotesConfirmation{MeetingNotesConfirmationKind::deleteMeeting,
                                                        note.url.path(), note.title, note.workspaceID});
        return;
    }
    if (scope_ == MeetingNotesScope::Archived) {
        setPendingConfirmation(MeetingNotesConfirmation{MeetingNotesConfirmationKind::deleteFromArchive,
                                                        note.url.path(), note.title, std::nullopt});
    }
}

void MeetingNotesViewModel::confirmPendingConfirmation() {
    if (!pendingConfirmation_) {
        return;
    }
    // Copied because the next line empties the optional. Clearing it before acting also means that
    // a second confirm finds nothing pending and cannot repeat the action.
    const MeetingNotesConfirmation confirmation = *pendingConfirmation_;
    setPendingConfirmation(std::nullopt);
    // The confirmation holds the URL's path part, which on Windows reads like "/C:/notes/a.md";
    // the round trip through QUrl turns it into "C:/notes/a.md". Elsewhere the path stays the
    // same.
    const QString path = QUrl::fromLocalFile(confirmation.notePath).toLocalFile();
    switch (confirmation.kind) {
    case MeetingNotesConfirmationKind::archive:
        // The refresh target is the list the note moves into: the hidden list for archiving, the
        // main list for unarchiving. Deleting from the archive refreshes the hidden list, which
        // the note leaves.
        mutateSelectedNote(path, "meeting_notes_archive_error", RefreshTarget::hiddenList,
                           [](const MeetingNotesStore& store, const QString& notePath) {
                               store.relocateNote(notePath,
                                                  store.notesDirectory(MeetingNotesScope::Archived, true));
                           });
        return;
    case MeetingNotesConfirmationKind::unarchive:
        mutateSelectedNote(path, "meeting_notes_unarchive_error", RefreshTarget::mainList,
                           [](const MeetingNotesStore& store, const QString& notePath) {
                               store.relocateNote(notePath, store.rootDirectory(true));
                           });
        return;
    case MeetingNotesConfirmationKind::deleteFromArchive:
        mutateSelectedNote(path, "meeting_notes_delete_error", RefreshTarget::hiddenList,
                           [](const MeetingNotesStore& store, const QString& notePath) {
                               store.trashArchivedNote(notePath);
                           });
        return;
    case MeetingNotesConfirmationKind::deleteMeeting:
        if (confirmation.workspaceID) {
            deleteWorkspaceNote(*confirmation.workspaceID);
        }
        return;
    }
}

// Common start for the confirmed actions on local files. It acts on the path it is given, whatever
// is selected by then. errorKey is kept as a bare pointer until the task ends, so it must be a
// string literal or otherwise live that long.
void MeetingNotesViewModel::mutateSelectedNote(const QString& path, const char* errorKey,
                                               RefreshTarget target, NoteAction action) {
    if (isMutatingNote_) {
        return;
    }
    // Raised here and not inside the task, so that no second mutation can slip in before the task
    // begins.
    setIsMutatingNote(true);
    setBlockedRecordingsFolderPath(std::nullopt);
    setErrorMessage(std::nullopt);
    TaskHandle<void>::start([self = Self(this), path, errorKey, target, action](CancellationToken) {
        return runLocalMutation(self, path, errorKey, target, action);
    });
}

// Runs the action on the same worker as local renames, so file changes happen one after another.
// On failure it shows the error under errorKey and leaves the lists and the pending selection as
// they were.
QCoro::Task<void> MeetingNotesViewModel::runLocalMutation(Self self, QString path, const char* errorKey,
                                                          RefreshTarget target, NoteAction action) {
    MeetingNotesViewModel* vm = self.data();
    if (vm == nullptr) {
        co_return;
    }
    SerialWorker* noteFiles = vm->noteFiles_;
    auto job = [store = vm->store_, path, action] { action(store, path); };
    std::exception_ptr failure;
    try {
        co_await noteFiles->run(std::move(job));
    } catch (...) {
        failure = std::current_exception();
    }
    vm = self.data();
    if (vm == nullptr) {
        co_return;
    }
    vm->setIsMutatingNote(false);
    if (failure) {
        vm->setBlockedRecordingsFolderPath(std::nullopt);
        vm->setErrorMessage(vm->formatted(errorKey, vm->describe(failure)));
        co_return;
    }
    // The file has left its old path, so a pending selection, such as one set by an earlier
    // rename, could point to a note that is no longer there.
    vm->pendingSelectionPath_.reset();
    vm->refreshList(target);
    vm->reloadNotes();
}

// Does nothing when the window model is gone, so callers need not check for it.
void MeetingNotesViewModel::refreshList(RefreshTarget target) {
    MeetingNotesWindowModel* const window = windowModel_.data();
    if (window == nullptr) {
        return;
    }
    if (target == RefreshTarget::mainList) {
        window->requestMainListRefresh();
    } else if (target == RefreshTarget::hiddenList) {
        window->requestHiddenListRefresh();
    }
}

// Does not check or set the mutation flag, so it can start while another note change is running.
// Without an engine it returns before the selection is dropped.
void MeetingNotesViewModel::setArchived(bool archived, const QString& workspaceID) {
    if (!workspaceSyncEngine_) {
        return;
    }
    setSelectedNoteID(std::nullopt);
    TaskHandle<void>::start([self = Self(this), engine = workspaceSyncEngine_, archived, workspaceID,
                             updatedAt = clock_->now()](CancellationToken) {
        return runSetArchived(self, engine, archived, workspaceID, updatedAt);
    });
}

// Passes no title with the edit, just as a workspace rename passes no archived state, so each edit
// carries only the field it changes.
QCoro::Task<void> MeetingNotesViewModel::runSetArchived(Self self, QPointer<WorkspaceSyncEngine> engine,
                                                        bool archived, QString workspaceID,
                                                        QDateTime updatedAt) {
    auto edit = [workspaceID, archived, updatedAt](WorkspaceSyncEngine& sync) {
        return sync.queueNoteEdit(workspaceID, std::nullopt, archived, updatedAt);
    };
    const bool failed = (co_await queueWorkspaceEdit(engine, std::move(edit))).failure != nullptr;
    MeetingNotesViewModel* vm = self.data();
    if (vm == nullptr) {
        co_return;
    }
    if (failed) {
        vm->setErrorMessage(
            vm->plain(archived ? "meeting_notes_archive_error" : "meeting_notes_unarchive_error"));
    }
    // Runs after a failure too, so the lists are read again whatever happened. With archived true
    // the hidden list is refreshed; with false, the main list.
    vm->refreshList(archived ? RefreshTarget::hiddenList : RefreshTarget::mainList);
    vm->reloadNotes();
}

void MeetingNotesViewModel::deleteWorkspaceNote(const QString& workspaceID) {
    if (!workspaceSyncEngine_ || isMutatingNote_) {
        return;
    }
    setIsMutatingNote(true);
    setBlockedRecordingsFolderPath(std::nullopt);
    setErrorMessage(std::nullopt);
    TaskHandle<void>::start([self = Self(this), engine = workspaceSyncEngine_, workspaceID,
                             updatedAt = clock_->now()](CancellationToken) {
        return runWorkspaceDeletion(self, engine, workspaceID, updatedAt);
    });
}

// On failure the selection and the open note stay in place and only the error and the flag change;
// the detail view is emptied only once the deletion is queued.
QCoro::Task<void> MeetingNotesViewModel::runWorkspaceDeletion(Self self, QPointer<WorkspaceSyncEngine> engine,
                                                              QString workspaceID, QDateTime updatedAt) {
    // Journals the deletion and marks the cached note deleted; the push that follows may fail
    // without failing this: the journal goes out with a later sync.
    auto edit = [workspaceID, updatedAt](WorkspaceSyncEngine& sync) {
        return sync.queueNoteDeletion(workspaceID, updatedAt);
    };
    const std::exception_ptr failure = (co_await queueWorkspaceEdit(engine, std::move(edit))).failure;
    MeetingNotesViewModel* vm = self.data();
    if (vm == nullptr) {
        co_return;
    }
    if (failure) {
        vm->setIsMutatingNote(false);
        vm->setErrorMessage(vm->formatted("meeting_notes_delete_meeting_error", vm->describe(failure)));
        co_return;
    }
    // A fresh ID comes first, so a content load started under the old one no longer matches the
    // active request.
    vm->activeSelectionRequestID_ = QUuid::createUuid();
    vm->setSelectedNoteID(std::nullopt);
    vm->showDetail(std::nullopt);
    vm->setSelectedMarkdown(QString());
    vm->setIsLoadingSelectedContent(false);
    vm->setIsMutatingNote(false);
    // Both lists are refreshed because the request does not record which scope the note was
    // deleted from.
    vm->refreshList(RefreshTarget::mainList);
    vm->refreshList(RefreshTarget::hiddenList);
    vm->reloadNotes();
}

// ---- groups ------------------------------------------------------------------------------------

std::optional<MeetingNoteGroup> MeetingNotesViewModel::createGroup(const QString& name) {
    // Returns the new group at once, before the engine has accepted it; a later failure shows up
    // only as an error message and a reload. A missing engine or repository, or a name that
    // normalizes to nothing, gives nullopt.
    if (!workspaceSyncEngine_ || !workspaceNotesRepository_) {
        return std::nullopt;
    }
    const std::optional<QString> normalized = MeetingGroupOrdering::normalizedName(name);
    if (!normalized) {
        return std::nullopt;
    }
    // The position is worked out from the current groups, before the new one is added to the copy.
    const MeetingNoteGroup group{text::newUUIDText(), *normalized,
                                 MeetingGroupOrdering::nextPosition(groups_)};
    QList<MeetingNoteGroup> groups = groups_;
    groups.append(group);
    publishEditedGroups(groups);
    pushGroup(group, "meeting_notes_group_create_error");
    return group;
}

// An unknown ID, an unusable name or an unchanged name ends here with nothing published or sent.
void MeetingNotesViewModel::renameGroup(const QString& id, const QString& name) {
    const std::optional<QString> normalized = MeetingGroupOrdering::normalizedName(name);
    if (!normalized) {
        return;
    }
    QList<MeetingNoteGroup> groups = groups_;
    for (MeetingNoteGroup& group : groups) {
        if (group.id != id) {
            continue;
        }
        if (group.name == *normalized) {
            return;
        }
        group.name = *normalized;
        const MeetingNoteGroup renamed = group;
        publishEditedGroups(groups);
        pushGroup(renamed, "meeting_notes_group_rename_error");
        return;
    }
}

// Publishes the whole new order at once but sends only the groups whose position changed. If three
// changed, three separate tasks start, each with its own timestamp and its own reload.
void MeetingNotesViewModel::moveGroup(const QString& id, const QString& targetID, bool placeAfterTarget) {
    const QList<MeetingNoteGroup> reordered =
        MeetingGroupOrdering::reordered(groups_, id, targetID, placeAfterTarget);
    // Must be compared before the new order is published, while groups_ still holds the old
    // positions.
    const QList<MeetingNoteGroup> changed = MeetingGroupOrdering::positionChanges(groups_, reordered);
    if (changed.isEmpty()) {
        return;
    }
    publishEditedGroups(reordered);
    for (const MeetingNoteGroup& group : changed) {
        pushGroup(group, "meeting_notes_group_reorder_error");
    }
}

// The group disappears from the list right away, before the engine has the deletion.
void MeetingNotesViewModel::deleteGroup(const QString& id) {
    if (!workspaceSyncEngine_) {
        return;
    }
    QList<MeetingNoteGroup> groups = groups_;
    groups.removeIf([&id](const MeetingNoteGroup& group) { return group.id == id; });
    publishEditedGroups(groups);
    TaskHandle<void>::start([self = Self(this), engine = workspaceSyncEngine_, id,
                             updatedAt = clock_->now()](CancellationToken) -> QCoro::Task<void> {
        auto edit = [id, updatedAt](WorkspaceSyncEngine& sync) {
            return sync.queueGroupDeletion(id, updatedAt);
        };
        const bool failed = (co_await queueWorkspaceEdit(engine, std::move(edit))).failure != nullptr;
        MeetingNotesViewModel* vm = self.data();
        if (vm == nullptr) {
            co_return;
        }
        if (failed) {
            vm->setErrorMessage(vm->plain("meeting_notes_group_delete_error"));
        }
        // Runs on success and failure alike, so a deletion that could not be queued does not leave
        // the edited list standing. Notes are reloaded as well because they can be assigned to
        // groups.
        vm->reloadGroups();
        vm->reloadNotes();
    });
}

// Local notes without a workspace ID are ignored. Nothing changes on screen beforehand: the new
// assignment shows only after the reload. A null groupID is passed on to the engine as it is.
void MeetingNotesViewModel::assign(const MeetingNoteItem& note, const std::optional<QString>& groupID) {
    if (!workspaceSyncEngine_ || !note.workspaceID) {
        return;
    }
    TaskHandle<void>::start([self = Self(this), engine = workspaceSyncEngine_, noteID = *note.workspaceID,
                             groupID, updatedAt = clock_->now()](CancellationToken) -> QCoro::Task<void> {
        auto edit = [noteID, groupID, updatedAt](WorkspaceSyncEngine& sync) {
            return sync.queueNoteGroupAssignment(noteID, groupID, updatedAt);
        };
        const bool failed = (co_await queueWorkspaceEdit(engine, std::move(edit))).failure != nullptr;
        MeetingNotesViewModel* vm = self.data();
        if (vm == nullptr) {
            co_return;
        }
        if (failed) {
            vm->setErrorMessage(vm->plain("meeting_notes_group_assign_error"));
        }
        vm->reloadNotes();
    });
}

// Sends the group's full state, ID, name and position, so creating, renaming and moving can share
// this one path. Callers publish their edited list first; the reload at the end then replaces it
// on either outcome.
void MeetingNotesViewModel::pushGroup(const MeetingNoteGroup& group, const char* failureKey) {
    if (!workspaceSyncEngine_) {
        return;
    }
    TaskHandle<void>::start([self = Self(this), engine = workspaceSyncEngine_, group, failureKey,
                             updatedAt = clock_->now()](CancellationToken) -> QCoro::Task<void> {
        auto edit = [group, updatedAt](WorkspaceSyncEngine& sync) {
            return sync.queueGroupUpsert(group.id, group.name, group.position, updatedAt);
        };
        const bool failed = (co_await queueWorkspaceEdit(engine, std::move(edit))).failure != nullptr;
        MeetingNotesViewModel* vm = self.data();
        if (vm == nullptr) {
            co_return;
        }
        if (failed) {
            // The edit never reached the cache: show the groups as the cache has them.
            vm->setErrorMessage(vm->plain(failureKey));
        }
        vm->reloadGroups();
    });
}

} // namespace corvel
