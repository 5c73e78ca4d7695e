#pragma once

#include "assistant/StoredNuvraSkill.h"
#include "foundation/SharedOperation.h"
#include "notes/workspace/WorkspaceSyncResult.h"

#include <QCoroTask>
#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUuid>

#include <functional>
#include <map>
#include <memory>
#include <optional>

namespace corvel {

class CorvelAPIClient;
class UserDefaults;
class WorkspaceStore;

// Keeps the workspace cache in step with the service: local edits are journalled with their effect
// on the cached rows and followed by a sync; a sync pushes the journal, has the answer applied, then
// pulls the changes since the stored token and has them applied. Main thread; every cache step runs
// on the store's worker.
//
// Syncs are shared per owner: callers for the owner whose sync is running join it and get its result
// or error; a caller for another owner starts its own. Only the caller that started a sync logs its
// failure ("Workspace sync deferred: ..."). The sync itself holds the client, the store (guarded) and
// the providers, not the engine, so it runs to its end when the engine goes.
class WorkspaceSyncEngine : public QObject {
    Q_OBJECT

public:
    using StringProvider = std::function<QCoro::Task<QString>()>;

    // `store` is not owned; the composition root keeps it alive longer than the engine. The owner
    // provider fails with `APIError::notAuthenticated` when nobody is signed in. `defaults` (may be
    // null) gives the language of service errors in the failure log line.
    WorkspaceSyncEngine(std::shared_ptr<const CorvelAPIClient> client, WorkspaceStore* store,
                        StringProvider tokenProvider, StringProvider ownerIDProvider,
                        std::shared_ptr<const UserDefaults> defaults = {}, QObject* parent = nullptr);

    QCoro::Task<WorkspaceSyncResult> sync();
    // Whether a pull of the signed-in account ever completed into this cache (it then holds a token).
    QCoro::Task<bool> hasCompletedPull();

    // Queue operations: the owner (given, else the provider's), the journal entry with its local
    // effect, then a sync whose outcome is dropped. They fail only when the owner cannot be had or
    // the cache fails.
    QCoro::Task<void> queueNoteDeletion(QString noteID, QDateTime updatedAt);
    // A note the cache does not hold is left alone: no journal entry, no sync.
    QCoro::Task<void> queueNoteEdit(QString noteID, std::optional<QString> title,
                                    std::optional<bool> archived, QDateTime updatedAt);
    QCoro::Task<void> queueSkillUpsert(StoredNuvraSkill skill, std::optional<QString> ownerID = std::nullopt);
    QCoro::Task<void> queueSkillDeletion(QUuid id, QDateTime updatedAt,
                                         std::optional<QString> ownerID = std::nullopt);
    QCoro::Task<void> queueGroupUpsert(QString id, QString name, qint64 position, QDateTime updatedAt);
    QCoro::Task<void> queueGroupDeletion(QString id, QDateTime updatedAt);
    QCoro::Task<void> queueNoteGroupAssignment(QString noteID, std::optional<QString> groupID,
                                               QDateTime updatedAt);

    // Whether a sync of `ownerID` runs now.
    bool isSyncing(const QString& ownerID) const;

Q_SIGNALS:
    // A sync, whoever asked for it, pulled `ownerID`'s whole workspace into a cache that held no token
    // (new, cleared, or set aside while damaged): lists read before it miss those notes.
    void cacheFilledFromStart(const QString& ownerID);

private:
    struct Collaborators {
        std::shared_ptr<const CorvelAPIClient> client;
        QPointer<WorkspaceStore> store;
        StringProvider tokenProvider;
        StringProvider ownerIDProvider;
        std::shared_ptr<const UserDefaults> defaults;
    };

    // Runs `edit(store, owner)` for the owner, then a sync whose outcome is dropped.
    template <typename Edit>
    QCoro::Task<void> queue(std::optional<QString> ownerID, Edit edit);
    QCoro::Task<WorkspaceSyncResult> syncOwner(QString ownerID);
    static QCoro::Task<WorkspaceSyncResult> runSync(Collaborators collaborators, QString ownerID);
    static QCoro::Task<WorkspaceSyncResult> runSyncSteps(Collaborators collaborators, QString ownerID);
    static QString describe(const std::exception_ptr& error, const UserDefaults* defaults);

    Collaborators collaborators_;
    std::map<QString, SharedOperation<WorkspaceSyncResult>> syncs_;
};

} // namespace corvel
