#pragma once

#include "account/WorkspaceCacheClearing.h"
#include "api/APINote.h"
#include "api/APIRecordingItem.h"
#include "api/APIWorkspaceConflict.h"
#include "api/APIWorkspaceEntity.h"
#include "api/APIWorkspacePull.h"
#include "api/APIWorkspacePush.h"
#include "foundation/SerialWorker.h"
#include "notes/workspace/SQLiteConnection.h"
#include "notes/workspace/WorkspaceCacheOperations.h"
#include "notes/workspace/WorkspaceCachePolicy.h"
#include "notes/workspace/WorkspaceCachedGroup.h"
#include "notes/workspace/WorkspaceCachedNote.h"
#include "notes/workspace/WorkspaceCachedSkill.h"
#include "notes/workspace/WorkspaceDatabase.h"
#include "notes/workspace/WorkspaceJournalEntry.h"
#include "notices/AppNoticeDeliveryChannel.h"

#include <QCoroTask>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QUuid>

#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <type_traits>

namespace corvel {

class AppNoticeCenter;
class AsyncClock;
class UserDefaults;

// The workspace cache: the signed-in accounts' offline copy of their notes, skills, groups and
// recordings, the journal of local edits still to be pushed, the sync token and the conflicts the
// service reported, in one SQLite file. Lives on the main thread; every operation is one job on the
// store's own serial worker, the only thread a connection to the file ever exists on. The job
// opens the file, brings the schema up to date, runs its statements and closes the file.
//
// Every operation takes the owner (the signed-in user's identifier) first and touches only that
// owner's rows. Failures are `WorkspaceStoreError`s (and the records' decoding errors where a
// stored value does not decode).
//
// Coroutines copy their arguments and touch no member after their first suspension, so the store
// may go while an operation awaits its job; the worker finishes the queued jobs when it goes.
class WorkspaceStore : public QObject, public WorkspaceCacheClearing {
    Q_OBJECT

public:
    struct Environment {
        // Not owned; required.
        std::shared_ptr<const AsyncClock> clock;
        // Not owned; the composition root keeps it alive longer than the store. May be null.
        AppNoticeCenter* notices = nullptr;
        // The app language of the set-aside notice. May be null (the notice then is not raised).
        std::shared_ptr<const UserDefaults> defaults;
        // Called on the worker thread with each statement's text before it runs; for diagnostics.
        std::function<void(const QString& sql)> statementObserver;
    };

    // `audioCacheDirectory` absent: the folder of the database plus "WorkspaceAudioCache".
    WorkspaceStore(QString databasePath, std::optional<QString> audioCacheDirectory,
                   WorkspaceCachePolicy policy, Environment environment, QObject* parent = nullptr);
    ~WorkspaceStore() override;

    QString databasePath() const { return db_->databasePath(); }
    QString audioCacheDirectory() const { return db_->audioCacheDirectory(); }
    bool isWorkerThread() const { return worker_->isCurrentThread(); }

    // Reads. The list is the list rows alone: every `fullNote` in it is absent. `cachedNote` reads one
    // note with its full note (and counts as its use for eviction); `cachedFullNotes` reads every
    // decodable full note by note id, for the search, and counts as no use.
    QCoro::Task<QList<WorkspaceCachedNote>> cachedNotes(QString ownerID);
    // As cachedNotes, handed to `prepare` on the worker right after the read: the caller gets what it
    // makes of them without a turn of its own thread in between.
    template <typename Prepare>
    QCoro::Task<std::invoke_result_t<Prepare&, QList<WorkspaceCachedNote>>> cachedNotes(QString ownerID,
                                                                                        Prepare prepare) {
        return onReadableDatabase(
            [ownerID, prepare = std::move(prepare)](SQLiteConnection& c, WorkspaceDatabase&) mutable {
                return prepare(WorkspaceCacheOperations::cachedNotes(c, ownerID));
            });
    }
    QCoro::Task<std::optional<WorkspaceCachedNote>> cachedNote(QString ownerID, QString id);
    QCoro::Task<QHash<QString, APINote>> cachedFullNotes(QString ownerID);
    QCoro::Task<std::optional<QString>> noteID(QString ownerID, QString clientID);
    QCoro::Task<std::optional<QString>> cachedAudioPath(QString ownerID, QString noteID);
    QCoro::Task<QList<WorkspaceCachedSkill>> cachedSkills(QString ownerID);
    QCoro::Task<QList<WorkspaceCachedGroup>> cachedGroups(QString ownerID);
    QCoro::Task<QList<APIRecordingItem>> cachedRecordings(QString ownerID);
    QCoro::Task<QList<APIWorkspaceChange>> pendingChanges(QString ownerID);
    QCoro::Task<QList<WorkspaceJournalEntry>> pendingJournal(QString ownerID);
    QCoro::Task<QList<APIWorkspaceConflict>> conflicts(QString ownerID);
    QCoro::Task<std::optional<QString>> syncToken(QString ownerID);

    // Local edits: the journal entry and its effect on the cached rows, written together.
    QCoro::Task<void> enqueueChange(QString ownerID, APIWorkspaceEntity entity, QString entityID,
                                    bool deleted, QDateTime updatedAt, APIJSONObject fields);
    QCoro::Task<void> enqueueNoteEdit(QString ownerID, QString noteID, std::optional<QString> title,
                                      std::optional<bool> archived, QDateTime updatedAt);
    // As `enqueueNoteEdit` for a note the cache holds; answers false, and journals nothing, for any other.
    QCoro::Task<bool> enqueueHeldNoteEdit(QString ownerID, QString noteID, std::optional<QString> title,
                                          std::optional<bool> archived, QDateTime updatedAt);
    QCoro::Task<void> enqueueDeletion(QString ownerID, APIWorkspaceEntity entity, QString entityID,
                                      QDateTime updatedAt);
    QCoro::Task<void> enqueueSkillUpsert(QString ownerID, QString skillID, QString name, QString prompt,
                                         std::optional<QString> color, QDateTime updatedAt);
    QCoro::Task<void> enqueueGroupUpsert(QString ownerID, QString groupID, QString name, qint64 position,
                                         QDateTime updatedAt);
    QCoro::Task<void> enqueueNoteGroupAssignment(QString ownerID, QString noteID,
                                                 std::optional<QString> groupID, QDateTime updatedAt);
    QCoro::Task<void> dismissCachedRecording(QString ownerID, QUuid clientID);
    QCoro::Task<void> cacheFullNote(QString ownerID, APINote note);
    // Removes the owner's cached rows and audio files, keeps the journal; a sync of this owner that
    // is running stops before it writes anything more.
    QCoro::Task<void> clearCachePreservingWAL(QString ownerID) override;

    // Sync steps. The generation read at the start of a sync is handed back with its writes, which
    // are refused (`WorkspaceStoreError::ownerCleared`) once the owner's cache was cleared meanwhile.
    QCoro::Task<quint64> syncGeneration(QString ownerID);
    // Rewrites the owner's journal rows as they are, in one transaction: throws when the cache cannot
    // store a push answer now (a read-only file or folder, a full disk), so nothing is pushed whose
    // acknowledgement would be lost and the same edits sent again at every start.
    QCoro::Task<void> requireStorable(QString ownerID);
    // A sync that failed because the cache cannot be written (a read-only file or folder, a full disk)
    // while edits wait in the journal is told once, in the inbox: the edits wait until the cache can be
    // written again, and nothing else would say so. Other failures (the network's) are not told here.
    QCoro::Task<void> reportSyncFailure(QString ownerID, std::exception_ptr failure);
    QCoro::Task<void> applyPush(QString ownerID, quint64 generation, QList<WorkspaceJournalEntry> pushed,
                                APIWorkspacePush response);
    // Also answers the ids of the notes the pull changed without deleting them, gathered on the
    // worker: a pull may hold ten thousand changes.
    // A pull the cache refuses at one of its changes keeps its token, so the service sends that change
    // first again: when the same change stops the pull `kStuckPullFailures` times in a row, the user is
    // told once (an inbox notice naming the note) that syncing stopped there.
    QCoro::Task<QSet<QString>> applyPull(QString ownerID, quint64 generation, APIWorkspacePull response);

    static constexpr int kStuckPullFailures = 3;
    static constexpr const char* kUnwritableNoticeKey = "workspace-cache-unwritable";

    // A pulled change the cache refused, for telling.
    struct StuckChange {
        QString entity;
        QString id;
        // Its title or name when the change carried one, else its id.
        QString label;
    };

Q_SIGNALS:
    // A damaged or newer cache file was renamed to `keptPath` and a fresh one started.
    void cacheSetAside(const QString& keptPath);

private:
    // Runs `body(connection, database)` as one job on the worker and awaits its value.
    template <typename Body>
    QCoro::Task<std::invoke_result_t<Body&, SQLiteConnection&, WorkspaceDatabase&>> onDatabase(Body body) {
        using Result = std::invoke_result_t<Body&, SQLiteConnection&, WorkspaceDatabase&>;
        auto job = [db = db_, body = std::move(body)]() mutable -> Result {
            return db->withDatabase([&](SQLiteConnection& connection) { return body(connection, *db); });
        };
        if constexpr (std::is_void_v<Result>) {
            co_await worker_->run(std::move(job));
        } else {
            Result value = co_await worker_->run(std::move(job));
            co_return value;
        }
    }

    // As `onDatabase`, for a body that only reads: it still reads when the file cannot be written.
    template <typename Body>
    QCoro::Task<std::invoke_result_t<Body&, SQLiteConnection&, WorkspaceDatabase&>>
    onReadableDatabase(Body body) {
        using Result = std::invoke_result_t<Body&, SQLiteConnection&, WorkspaceDatabase&>;
        auto job = [db = db_, body = std::move(body)]() mutable -> Result {
            return db->withReadableDatabase(
                [&](SQLiteConnection& connection) { return body(connection, *db); });
        };
        Result value = co_await worker_->run(std::move(job));
        co_return value;
    }

    QCoro::Task<QSet<QString>> applyPullOnWorker(QString ownerID, quint64 generation,
                                                 APIWorkspacePull response);

    QDateTime now() const;
    QString localized(const char* key) const;
    bool canTell() const;
    // Publishes an inbox notice of the workspace cache.
    void tell(const QString& key, const char* titleKey, const QString& message,
              std::set<AppNoticeDeliveryChannel> channels);
    void reportSetAside(const WorkspaceDatabase::SetAside& setAside);
    void reportStorable(bool storable);
    void reportPullOutcome(const QString& ownerID, const std::optional<StuckChange>& failed);

    struct StuckPull {
        QString key;
        int failures = 0;
        bool told = false;
    };

    Environment environment_;
    std::shared_ptr<WorkspaceDatabase> db_;
    std::unique_ptr<SerialWorker> worker_;
    bool unwritableTold_ = false;
    // The change the last pulls failed at, and how often in a row.
    StuckPull stuckPull_;
};

} // namespace corvel
