/*
 * Runs one sync round per owner, a push of the journal followed by a pull, and gives local edits a
 * path that journals them first and syncs afterwards. Direct syncs and queued edits meet in
 * syncOwner, where calls for an owner already syncing share the running operation. The round works
 * on copied collaborators and does not touch the engine, which may be destroyed while a coroutine
 * is suspended; code that needs the engine again checks a QPointer first. Sync errors reach direct
 * callers, while queued edits drop them because the journal still holds the entry.
 */
#include "notes/workspace/WorkspaceSyncEngine.h"

#include "api/APIError.h"
#include "api/CorvelAPIClient.h"
#include "foundation/AppLogger.h"
#include "foundation/CancellationToken.h"
#include "notes/workspace/WorkspaceStore.h"
#include "notes/workspace/WorkspaceStoreError.h"

#include <type_traits>
#include <utility>

namespace corvel {

namespace {

// Called afresh for each use, since the store can disappear during any suspension. A missing store
// ends the work as a cancellation.
WorkspaceStore& require(const QPointer<WorkspaceStore>& store) {
    if (!store)
        throw CancellationError();
    return *store;
}

} // namespace

WorkspaceSyncEngine::WorkspaceSyncEngine(std::shared_ptr<const CorvelAPIClient> client, WorkspaceStore* store,
                                         StringProvider tokenProvider, StringProvider ownerIDProvider,
                                         std::shared_ptr<const UserDefaults> defaults, QObject* parent)
    : QObject(parent)
    , collaborators_{std::move(client), store, std::move(tokenProvider), std::move(ownerIDProvider),
                     std::move(defaults)} {}

// Looks the owner up with find(), so asking does not add an entry to syncs_ the way syncOwner
// does.
bool WorkspaceSyncEngine::isSyncing(const QString& ownerID) const {
    const auto it = syncs_.find(ownerID);
    return it != syncs_.end() && it->second.isRunning();
}

QCoro::Task<WorkspaceSyncResult> WorkspaceSyncEngine::sync() {
    const QPointer<WorkspaceSyncEngine> self(this);
    // The provider is copied into the coroutine so that it outlives the engine should that be
    // destroyed while the owner's id is awaited.
    const StringProvider ownerIDProvider = collaborators_.ownerIDProvider;
    const QString ownerID = co_await ownerIDProvider();
    if (!self)
        throw CancellationError();
    WorkspaceSyncResult result = co_await self->syncOwner(ownerID);
    co_return result;
}

// A stored token is proof of a completed pull, because a push answer can only move a token that
// already exists.
QCoro::Task<bool> WorkspaceSyncEngine::hasCompletedPull() {
    const Collaborators collaborators = collaborators_;
    const QString ownerID = co_await collaborators.ownerIDProvider();
    const std::optional<QString> token = co_await require(collaborators.store).syncToken(ownerID);
    co_return token.has_value();
}

QCoro::Task<WorkspaceSyncResult> WorkspaceSyncEngine::syncOwner(QString ownerID) {
    const QPointer<WorkspaceSyncEngine> self(this);
    // The first call for an owner creates its operation here; later calls find the same one, which
    // is how they come to share a round.
    SharedOperation<WorkspaceSyncResult>& shared = syncs_[ownerID];
    // Has to be read before run(), which sets the operation going. It marks the one caller that
    // started the round, so that the signal and the log line below appear once however many
    // callers share it.
    const bool starting = !shared.isRunning();
    const Collaborators collaborators = collaborators_;
    auto start = [collaborators, ownerID] { return runSync(collaborators, ownerID); };
    try {
        WorkspaceSyncResult result = co_await shared.run(std::move(start));
        // The engine may have gone while the round ran, hence the check of self before the signal
        // is emitted.
        if (starting && result.pulledFromStart && self)
            Q_EMIT self->cacheFilledFromStart(ownerID);
        co_return result;
    } catch (...) {
        if (starting) {
            AppLogger::network().info(QStringLiteral("Workspace sync deferred: ") +
                                      describe(std::current_exception(), collaborators.defaults.get()));
        }
        // The error is rethrown for joined callers too, although only the starter logs it.
        throw;
    }
}

QCoro::Task<WorkspaceSyncResult> WorkspaceSyncEngine::runSync(Collaborators collaborators, QString ownerID) {
    // C++ does not allow co_await inside a catch handler, so the exception is carried out of it
    // and reported afterwards.
    std::exception_ptr failure;
    try {
        auto steps = runSyncSteps(collaborators, ownerID);
        WorkspaceSyncResult result = co_await std::move(steps);
        // Only store errors are reported to the store. Network errors and cancellations pass
        // straight through to the caller.
        co_return result;
    } catch (const WorkspaceStoreError&) {
        failure = std::current_exception();
    }
    // A cache that cannot be written may hold edits that now wait for good: the store tells so.
    if (WorkspaceStore* const store = collaborators.store.data()) {
        auto reporting = store->reportSyncFailure(ownerID, failure);
        co_await std::move(reporting);
    }
    // The caller gets the original store error; the report does not replace it.
    std::rethrow_exception(failure);
}

// One full round. The order matters: the journal goes out before the pull, and the pull asks from
// the token as it stands after the push has been applied.
QCoro::Task<WorkspaceSyncResult> WorkspaceSyncEngine::runSyncSteps(Collaborators collaborators,
                                                                   QString ownerID) {
    const QString token = co_await collaborators.tokenProvider();
    // Read once before the journal and handed to both applies, so each is judged by the state at
    // the start of the round, not by a value read later.
    const quint64 generation = co_await require(collaborators.store).syncGeneration(ownerID);
    const QList<WorkspaceJournalEntry> pending =
        co_await require(collaborators.store).pendingJournal(ownerID);
    if (!pending.isEmpty()) {
        // Checked before anything is sent, so if the store refuses here by throwing, the service
        // has not yet seen the changes.
        co_await require(collaborators.store).requireStorable(ownerID);
        // Only the changes travel. The revisions stay behind in pending, which applyPush needs to
        // tell entries edited during the request from those that were sent.
        QList<APIWorkspaceChange> changes;
        changes.reserve(pending.size());
        for (const WorkspaceJournalEntry& entry : pending)
            changes.append(entry.change);
        APIWorkspacePush push = co_await collaborators.client->pushWorkspaceChanges(changes, token);
        co_await require(collaborators.store).applyPush(ownerID, generation, pending, std::move(push));
    }
    // Read after the push because its answer may have moved the token: with "t5" stored and "t7"
    // answered, the pull asks from "t7". With none stored it stays none and the pull starts from
    // the beginning.
    const std::optional<QString> since = co_await require(collaborators.store).syncToken(ownerID);
    // Named before it is awaited: g++ 12 destroys a temporary written inside a co_await twice.
    APIRequest request{CorvelAPIClient::syncPullPath(since), "GET", std::nullopt, token};
    auto pulling = collaborators.client->send<APIWorkspacePull>(std::move(request));
    APIWorkspacePull pull = co_await std::move(pulling);
    // The counts and the token are taken now because pull is moved into the store below. They
    // describe what was sent and received, so a pulled change that a local deletion overrides is
    // still counted.
    WorkspaceSyncResult result;
    result.pushedChangeCount = static_cast<int>(pending.size());
    result.pulledChangeCount = static_cast<int>(pull.changes.size());
    result.syncToken = pull.syncToken;
    result.pulledFromStart = !since.has_value();
    result.updatedNoteIDs =
        co_await require(collaborators.store).applyPull(ownerID, generation, std::move(pull));
    // Asked of the store after both applies, not taken from the push answer, so the count is there
    // even when nothing was pushed.
    const QList<APIWorkspaceConflict> conflicts = co_await require(collaborators.store).conflicts(ownerID);
    result.conflictCount = static_cast<int>(conflicts.size());
    co_return result;
}

// Expects a non-null exception, since rethrowing a null one is undefined. The more specific
// handlers stand before std::exception because the first match wins. Without defaults, an API
// error is described by its plain message.
QString WorkspaceSyncEngine::describe(const std::exception_ptr& error, const UserDefaults* defaults) {
    try {
        std::rethrow_exception(error);
    } catch (const WorkspaceStoreError& storeError) {
        return storeError.errorDescription();
    } catch (const APIError& apiError) {
        return defaults != nullptr ? apiError.errorDescription(*defaults) : apiError.message();
    } catch (const std::exception& other) {
        return QString::fromUtf8(other.what());
    } catch (...) {
        return QStringLiteral("unknown error");
    }
}

// MARK: queue operations

template <typename Edit>
QCoro::Task<void> WorkspaceSyncEngine::queue(std::optional<QString> ownerID, Edit edit) {
    // Journals one edit, then syncs its owner. Failures of the journalling itself reach the
    // caller, as they happen outside the try blocks; only sync failures are dropped.
    const QPointer<WorkspaceSyncEngine> self(this);
    const Collaborators collaborators = collaborators_;
    QString owner;
    if (ownerID) {
        owner = *ownerID;
    } else {
        owner = co_await collaborators.ownerIDProvider();
    }
    using Queued = decltype(edit(std::declval<WorkspaceStore&>(), owner));
    // Chosen at compile time by what the edit returns: a Task<bool> can say that nothing was
    // journalled, while any other task is taken to have journalled something.
    if constexpr (std::is_same_v<Queued, QCoro::Task<bool>>) {
        // Nothing journalled, nothing to sync.
        auto journalling = edit(require(collaborators.store), owner);
        if (!co_await std::move(journalling))
            co_return;
    } else {
        co_await edit(require(collaborators.store), owner);
    }
    WorkspaceSyncEngine* engine = self.data();
    // The edit is already in the journal at this point, so an engine that has gone costs only the
    // immediate sync.
    if (engine == nullptr) {
        co_return;
    }
    // A sync already running read the journal before this edit went in and so does not push it: once
    // it ends, one more sync does (edits queued meanwhile share it).
    const bool joined = engine->isSyncing(owner);
    try {
        co_await engine->syncOwner(owner);
    } catch (...) {
        // The entry stays in the journal; a later sync pushes it.
    }
    engine = self.data();
    // When this call started the sync itself, the journal was read after the edit went in, and one
    // round is enough. A joined round that failed is still followed by the second one.
    if (!joined || engine == nullptr) {
        co_return;
    }
    try {
        co_await engine->syncOwner(owner);
    } catch (...) {
        // As above: the journal keeps the entry.
    }
}

// Like the other queue methods, this captures its arguments by value, since the edit runs later
// inside queue. The nullopt makes queue ask the provider for the owner.
QCoro::Task<void> WorkspaceSyncEngine::queueNoteDeletion(QString noteID, QDateTime updatedAt) {
    auto edit = [noteID, updatedAt](WorkspaceStore& store, const QString& owner) {
        return store.enqueueDeletion(owner, APIWorkspaceEntity::note, noteID, updatedAt);
    };
    co_await queue(std::nullopt, std::move(edit));
}

QCoro::Task<void> WorkspaceSyncEngine::queueNoteEdit(QString noteID, std::optional<QString> title,
                                                     std::optional<bool> archived, QDateTime updatedAt) {
    // Only a note the cache holds: the service hands an edit of any other back as an incomplete note
    // change, at which every later pull would stop. Such a rename stays in the note file.
    auto edit = [noteID, title, archived, updatedAt](WorkspaceStore& store, const QString& owner) {
        return store.enqueueHeldNoteEdit(owner, noteID, title, archived, updatedAt);
    };
    co_await queue(std::nullopt, std::move(edit));
}

// A caller that already knows the owner passes it, and the provider is then not asked. This ties
// the edit to that owner even if the provider would by now name another.
QCoro::Task<void> WorkspaceSyncEngine::queueSkillUpsert(StoredNuvraSkill skill,
                                                        std::optional<QString> ownerID) {
    auto edit = [skill](WorkspaceStore& store, const QString& owner) {
        return store.enqueueSkillUpsert(owner, skill.workspaceID(), skill.title, skill.prompt,
                                        rawValue(skill.color), skill.updatedAt);
    };
    co_await queue(std::move(ownerID), std::move(edit));
}

QCoro::Task<void> WorkspaceSyncEngine::queueSkillDeletion(QUuid id, QDateTime updatedAt,
                                                          std::optional<QString> ownerID) {
    auto edit = [id, updatedAt](WorkspaceStore& store, const QString& owner) {
        // QUuid writes its text in lower case, so the id is raised to upper case and stripped of
        // braces to form the skill's journal key.
        return store.enqueueDeletion(owner, APIWorkspaceEntity::skill,
                                     id.toString(QUuid::WithoutBraces).toUpper(), updatedAt);
    };
    co_await queue(std::move(ownerID), std::move(edit));
}

QCoro::Task<void> WorkspaceSyncEngine::queueGroupUpsert(QString id, QString name, qint64 position,
                                                        QDateTime updatedAt) {
    auto edit = [id, name, position, updatedAt](WorkspaceStore& store, const QString& owner) {
        return store.enqueueGroupUpsert(owner, id, name, position, updatedAt);
    };
    co_await queue(std::nullopt, std::move(edit));
}

// The group's id is text already and is journalled exactly as given, without the change of case
// used for skills.
QCoro::Task<void> WorkspaceSyncEngine::queueGroupDeletion(QString id, QDateTime updatedAt) {
    auto edit = [id, updatedAt](WorkspaceStore& store, const QString& owner) {
        return store.enqueueDeletion(owner, APIWorkspaceEntity::group, id, updatedAt);
    };
    co_await queue(std::nullopt, std::move(edit));
}

// A groupID of none is handed to the store as it is, not treated as a missing argument.
QCoro::Task<void> WorkspaceSyncEngine::queueNoteGroupAssignment(QString noteID,
                                                                std::optional<QString> groupID,
                                                                QDateTime updatedAt) {
    auto edit = [noteID, groupID, updatedAt](WorkspaceStore& store, const QString& owner) {
        return store.enqueueNoteGroupAssignment(owner, noteID, groupID, updatedAt);
    };
    co_await queue(std::nullopt, std::move(edit));
}

} // namespace corvel
