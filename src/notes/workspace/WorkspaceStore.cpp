/*
 * Gives the main thread asynchronous access to the workspace cache, whose file work runs on one
 * serial worker. Each call packs copies of its arguments into a job, passes it to onDatabase or
 * onReadableDatabase and returns the task that delivers the result. A sync first takes a
 * generation number and hands it back with every push or pull it applies, so a cache cleared in
 * between refuses the late step. Around these jobs the store keeps a little state for notices:
 * whether an unwritable cache was already reported, and which pulled change keeps failing.
 */
#include "notes/workspace/WorkspaceStore.h"

#include "foundation/AppLogger.h"
#include "foundation/AsyncClock.h"
#include "foundation/LocalizationSupport.h"
#include "foundation/Text.h"
#include "foundation/UserDefaults.h"
#include "notes/workspace/WorkspaceCacheOperations.h"
#include "notes/workspace/WorkspaceSyncApplier.h"
#include "notices/AppNoticeCenter.h"

#include <QFileInfo>
#include <QMetaObject>
#include <QPointer>

namespace corvel {

namespace {

// The pulled change a pull failed at, when the service's change itself is what the cache refuses.
std::optional<WorkspaceStore::StuckChange> stuckChange(const WorkspaceStoreError& error,
                                                       const QList<APIWorkspaceChange>& changes) {
    // The starting values already describe a note, so that case only has to break; skills and
    // groups replace both the entity and the field that holds the name.
    APIWorkspaceEntity entity = APIWorkspaceEntity::note;
    QString nameField = QStringLiteral("title");
    switch (error.kind()) {
    case WorkspaceStoreError::Kind::incompleteNoteChange:
        break;
    case WorkspaceStoreError::Kind::incompleteSkillChange:
        entity = APIWorkspaceEntity::skill;
        nameField = QStringLiteral("name");
        break;
    case WorkspaceStoreError::Kind::incompleteGroupChange:
        entity = APIWorkspaceEntity::group;
        nameField = QStringLiteral("name");
        break;
    // Other errors do not point at one pulled change, so they give nothing to count.
    default:
        return std::nullopt;
    }
    // The error's payload is the ID of the refused change. It also serves as the label at first,
    // so the notice can name something even when no usable name is found.
    WorkspaceStore::StuckChange stuck{apiWorkspaceEntityRawValue(entity), error.payload(), error.payload()};
    // Runs through all changes without stopping, so the last non-blank name wins. Titles \"A\",
    // \"B\" and then a blank one for the same note give \"B\".
    for (const APIWorkspaceChange& change : changes) {
        if (change.entity != entity || change.id != error.payload())
            continue;
        if (const auto name = text::trimmedNonEmpty(change.fields.value(nameField).stringValue()))
            stuck.label = *name;
    }
    return stuck;
}

// A database at /data/cache.db gets /data/WorkspaceAudioCache. A relative database path is made
// absolute first.
QString defaultAudioDirectory(const QString& databasePath) {
    return QFileInfo(databasePath).absolutePath() + QStringLiteral("/WorkspaceAudioCache");
}

} // namespace

WorkspaceStore::WorkspaceStore(QString databasePath, std::optional<QString> audioCacheDirectory,
                               WorkspaceCachePolicy policy, Environment environment, QObject* parent)
    : QObject(parent)
    , environment_(std::move(environment))
    , worker_(std::make_unique<SerialWorker>(QStringLiteral("corvel-workspace-store"))) {
    // Must be worked out before databasePath is moved into the database below. value_or evaluates
    // its argument even when a directory was given, so the path is read in either case.
    const QString audio = audioCacheDirectory.value_or(defaultAudioDirectory(databasePath));
    // Told on the worker; the notice is raised on the main thread while the store lives (the worker
    // is stopped first thing in the destructor, so `this` outlives every call made from it).
    auto onSetAside = [this](const WorkspaceDatabase::SetAside& setAside) {
        // The queued connection posts the report to the store's own thread with a copy of
        // setAside, so the worker neither waits for it nor shares data with it.
        QMetaObject::invokeMethod(
            this, [this, setAside] { reportSetAside(setAside); }, Qt::QueuedConnection);
    };
    db_ = std::make_shared<WorkspaceDatabase>(std::move(databasePath), audio, policy, std::move(onSetAside),
                                              environment_.statementObserver);
}

WorkspaceStore::~WorkspaceStore() {
    // Runs the queued jobs and stops the thread while the store can still take their reports.
    worker_.reset();
}

// The jobs capture this value when they are created, so they carry the time of the call and not
// the time at which the worker reaches them. It also keeps the clock from being read on the
// worker.
QDateTime WorkspaceStore::now() const {
    return environment_.clock->now();
}

// Dereferences both the notice center and the defaults, so call it only after canTell() has
// returned true. Each notice gets a new ID, while the key stays the same for the same matter. An
// empty channel set still leaves the notice marked for the inbox.
void WorkspaceStore::tell(const QString& key, const char* titleKey, const QString& message,
                          std::set<AppNoticeDeliveryChannel> channels) {
    AppNotice notice;
    notice.id = QUuid::createUuid();
    notice.deduplicationKey = key;
    notice.category = AppNoticeCategory::recordingNotice;
    notice.priority = AppNoticePriority::actionable;
    notice.title = localized(titleKey);
    notice.message = message;
    notice.createdAt = now();
    notice.deliveryChannels = std::move(channels);
    notice.filesInInbox = true;
    environment_.notices->publish(notice);
}

QString WorkspaceStore::localized(const char* key) const {
    return LocalizationSupport::localizedString(QString::fromLatin1(key), *environment_.defaults);
}

// Either dependency may be absent from the environment. The callers then skip the notice but keep
// their other work, such as emitting cacheSetAside.
bool WorkspaceStore::canTell() const {
    return environment_.notices != nullptr && environment_.defaults;
}

// An incomplete journal outranks the row count: 3 rows kept with journalComplete false selects the
// partial message, filled with 3. The signal is emitted whether or not a notice could be raised.
void WorkspaceStore::reportSetAside(const WorkspaceDatabase::SetAside& setAside) {
    if (canTell()) {
        // Says what became of the edits not synced yet: none, all kept, or some unreadable.
        const char* key = !setAside.journalComplete      ? "workspace_cache_set_aside_message_partial"
                          : setAside.journalRowsKept > 0 ? "workspace_cache_set_aside_message_kept"
                                                         : "workspace_cache_set_aside_message";
        tell(QStringLiteral("workspace-cache-set-aside"), "workspace_cache_set_aside_title",
             text::fillPlaceholders(localized(key), {static_cast<qint64>(setAside.journalRowsKept)}),
             {AppNoticeDeliveryChannel::menuBar});
    }
    Q_EMIT cacheSetAside(setAside.keptPath);
}

// Raises one notice per unwritable spell. Refused, refused, writable, refused gives a notice at
// the first and the fourth report, and the writable report in between resolves the first one.
void WorkspaceStore::reportStorable(bool storable) {
    if (storable) {
        // Writable again: a later refusal is a new matter, told again.
        if (unwritableTold_ && environment_.notices != nullptr)
            environment_.notices->resolve(QString::fromLatin1(kUnwritableNoticeKey));
        unwritableTold_ = false;
        return;
    }
    // When no notice can be raised the flag stays false, so a later refusal can still be told.
    if (unwritableTold_ || !canTell())
        return;
    unwritableTold_ = true;
    tell(QString::fromLatin1(kUnwritableNoticeKey), "workspace_cache_unwritable_title",
         localized("workspace_cache_unwritable_message"), {});
}

// Counts failures in a row at the same change and tells the user once when they reach
// kStuckPullFailures. A pull that succeeds forgets the count, whichever owner it was for.
void WorkspaceStore::reportPullOutcome(const QString& ownerID, const std::optional<StuckChange>& failed) {
    if (!failed) {
        stuckPull_ = {};
        return;
    }
    // The separators keep the parts apart; without them \"ab\" followed by \"c\" would give the
    // same key as \"a\" followed by \"bc\".
    const QString key = ownerID + QLatin1Char('\n') + failed->entity + QLatin1Char('\n') + failed->id;
    // A different change starts over: the count is set to 0 here and becomes 1 on the next line.
    if (stuckPull_.key != key)
        stuckPull_ = StuckPull{key, 0, false};
    ++stuckPull_.failures;
    // Tests for at least the threshold and not for equality, so if telling was impossible when the
    // count reached it, the next failure can still do so.
    if (stuckPull_.told || stuckPull_.failures < kStuckPullFailures || !canTell())
        return;
    stuckPull_.told = true;
    AppLogger::network().error(LogLine(u"workspace.sync_stopped")
                                   .field(u"entity", failed->entity)
                                   .field(u"id", failed->id)
                                   .field(u"failures", QString::number(stuckPull_.failures)));
    tell(QStringLiteral("workspace-sync-stopped"), "workspace_sync_stopped_title",
         text::fillPlaceholders(localized("workspace_sync_stopped_message"), {failed->label}), {});
}

// MARK: reads

QCoro::Task<QList<WorkspaceCachedNote>> WorkspaceStore::cachedNotes(QString ownerID) {
    // Uses the template overload with a function that returns the list unchanged.
    return cachedNotes(std::move(ownerID), [](QList<WorkspaceCachedNote> notes) { return notes; });
}

QCoro::Task<QHash<QString, APINote>> WorkspaceStore::cachedFullNotes(QString ownerID) {
    // Takes no time along, in contrast to cachedNote, so reading the full notes in bulk does not
    // count as using them.
    return onReadableDatabase([ownerID](SQLiteConnection& c, WorkspaceDatabase&) {
        return WorkspaceCacheOperations::cachedFullNotes(c, ownerID);
    });
}

QCoro::Task<std::optional<WorkspaceCachedNote>> WorkspaceStore::cachedNote(QString ownerID, QString id) {
    // Carries the current time and goes through onDatabase, as cachedAudioPath does, while the
    // reads that need no time go through onReadableDatabase.
    return onDatabase([ownerID, id, now = now()](SQLiteConnection& c, WorkspaceDatabase&) {
        return WorkspaceCacheOperations::cachedNote(c, ownerID, id, now);
    });
}

QCoro::Task<std::optional<QString>> WorkspaceStore::noteID(QString ownerID, QString clientID) {
    return onReadableDatabase([ownerID, clientID](SQLiteConnection& c, WorkspaceDatabase&) {
        return WorkspaceCacheOperations::noteID(c, ownerID, clientID);
    });
}

QCoro::Task<std::optional<QString>> WorkspaceStore::cachedAudioPath(QString ownerID, QString noteID) {
    // The audio table stores relative paths, so the directory that the database works with has to
    // be passed along to get a local file path.
    return onDatabase([ownerID, noteID, now = now()](SQLiteConnection& c, WorkspaceDatabase& db) {
        return WorkspaceCacheOperations::cachedAudioPath(c, db.audioCacheDirectory(), ownerID, noteID, now);
    });
}

QCoro::Task<QList<WorkspaceCachedSkill>> WorkspaceStore::cachedSkills(QString ownerID) {
    return onReadableDatabase([ownerID](SQLiteConnection& c, WorkspaceDatabase&) {
        return WorkspaceCacheOperations::cachedSkills(c, ownerID);
    });
}

QCoro::Task<QList<WorkspaceCachedGroup>> WorkspaceStore::cachedGroups(QString ownerID) {
    return onReadableDatabase([ownerID](SQLiteConnection& c, WorkspaceDatabase&) {
        return WorkspaceCacheOperations::cachedGroups(c, ownerID);
    });
}

QCoro::Task<QList<APIRecordingItem>> WorkspaceStore::cachedRecordings(QString ownerID) {
    return onReadableDatabase([ownerID](SQLiteConnection& c, WorkspaceDatabase&) {
        return WorkspaceCacheOperations::cachedRecordings(c, ownerID);
    });
}

// Keeps only the change of each journal entry. applyPush needs the whole entries, so a sync has to
// read them with pendingJournal instead.
QCoro::Task<QList<APIWorkspaceChange>> WorkspaceStore::pendingChanges(QString ownerID) {
    return onReadableDatabase([ownerID](SQLiteConnection& c, WorkspaceDatabase&) {
        QList<APIWorkspaceChange> changes;
        for (const WorkspaceJournalEntry& entry : WorkspaceCacheOperations::pendingChanges(c, ownerID))
            changes.append(entry.change);
        return changes;
    });
}

QCoro::Task<QList<WorkspaceJournalEntry>> WorkspaceStore::pendingJournal(QString ownerID) {
    return onReadableDatabase([ownerID](SQLiteConnection& c, WorkspaceDatabase&) {
        return WorkspaceCacheOperations::pendingChanges(c, ownerID);
    });
}

QCoro::Task<QList<APIWorkspaceConflict>> WorkspaceStore::conflicts(QString ownerID) {
    return onReadableDatabase([ownerID](SQLiteConnection& c, WorkspaceDatabase&) {
        return WorkspaceCacheOperations::conflicts(c, ownerID);
    });
}

QCoro::Task<std::optional<QString>> WorkspaceStore::syncToken(QString ownerID) {
    return onReadableDatabase([ownerID](SQLiteConnection& c, WorkspaceDatabase&) {
        return WorkspaceCacheOperations::syncToken(c, ownerID);
    });
}

// MARK: local edits

QCoro::Task<void> WorkspaceStore::enqueueChange(QString ownerID, APIWorkspaceEntity entity, QString entityID,
                                                bool deleted, QDateTime updatedAt, APIJSONObject fields) {
    // Refused before the file is opened.
    if (entity == APIWorkspaceEntity::recording)
        throw WorkspaceStoreError::readOnlyEntity();
    // Captures copies because the job runs on the worker and must not refer to this call's
    // parameters. The same holds for the other edits below.
    auto body = [=](SQLiteConnection& c, WorkspaceDatabase&) {
        WorkspaceCacheOperations::enqueueChange(c, ownerID, entity, entityID, deleted, updatedAt, fields);
    };
    // Being a coroutine, this method delivers the readOnlyEntity error through its task, where the
    // caller meets it on co_await, and not as an exception thrown by the call itself.
    co_await onDatabase(std::move(body));
}

QCoro::Task<void> WorkspaceStore::enqueueNoteEdit(QString ownerID, QString noteID,
                                                  std::optional<QString> title, std::optional<bool> archived,
                                                  QDateTime updatedAt) {
    // Returns the job's task directly; with nothing to check beforehand and nothing to do
    // afterwards, no coroutine of its own is needed.
    return onDatabase([=](SQLiteConnection& c, WorkspaceDatabase&) {
        WorkspaceCacheOperations::enqueueNoteEdit(c, ownerID, noteID, title, archived, updatedAt);
    });
}

QCoro::Task<bool> WorkspaceStore::enqueueHeldNoteEdit(QString ownerID, QString noteID,
                                                      std::optional<QString> title,
                                                      std::optional<bool> archived, QDateTime updatedAt) {
    return onDatabase([=](SQLiteConnection& c, WorkspaceDatabase&) {
        return WorkspaceCacheOperations::enqueueHeldNoteEdit(c, ownerID, noteID, title, archived, updatedAt);
    });
}

QCoro::Task<void> WorkspaceStore::enqueueDeletion(QString ownerID, APIWorkspaceEntity entity,
                                                  QString entityID, QDateTime updatedAt) {
    // Follows the rule of enqueueChange: recordings take no journal edits. Hiding one locally goes
    // through dismissCachedRecording.
    if (entity == APIWorkspaceEntity::recording)
        throw WorkspaceStoreError::readOnlyEntity();
    auto body = [=](SQLiteConnection& c, WorkspaceDatabase& db) {
        // In contrast to the other edits, a deletion is also given the audio directory, since
        // cached audio lives outside the database.
        WorkspaceCacheOperations::enqueueDeletion(c, db.audioCacheDirectory(), ownerID, entity, entityID,
                                                  updatedAt);
    };
    co_await onDatabase(std::move(body));
}

QCoro::Task<void> WorkspaceStore::enqueueSkillUpsert(QString ownerID, QString skillID, QString name,
                                                     QString prompt, std::optional<QString> color,
                                                     QDateTime updatedAt) {
    return onDatabase([=](SQLiteConnection& c, WorkspaceDatabase&) {
        WorkspaceCacheOperations::enqueueSkillUpsert(c, ownerID, skillID, name, prompt, color, updatedAt);
    });
}

QCoro::Task<void> WorkspaceStore::enqueueGroupUpsert(QString ownerID, QString groupID, QString name,
                                                     qint64 position, QDateTime updatedAt) {
    return onDatabase([=](SQLiteConnection& c, WorkspaceDatabase&) {
        WorkspaceCacheOperations::enqueueGroupUpsert(c, ownerID, groupID, name, position, updatedAt);
    });
}

QCoro::Task<void> WorkspaceStore::enqueueNoteGroupAssignment(QString ownerID, QString noteID,
                                                             std::optional<QString> groupID,
                                                             QDateTime updatedAt) {
    return onDatabase([=](SQLiteConnection& c, WorkspaceDatabase&) {
        WorkspaceCacheOperations::enqueueNoteGroupAssignment(c, ownerID, noteID, groupID, updatedAt);
    });
}

// Carries no edit date, in contrast to the enqueue calls.
QCoro::Task<void> WorkspaceStore::dismissCachedRecording(QString ownerID, QUuid clientID) {
    return onDatabase([=](SQLiteConnection& c, WorkspaceDatabase&) {
        WorkspaceCacheOperations::dismissCachedRecording(c, ownerID, clientID);
    });
}

// The note is moved into the job to spare a second copy. The size limit is read from the
// database's policy when the job runs.
QCoro::Task<void> WorkspaceStore::cacheFullNote(QString ownerID, APINote note) {
    return onDatabase(
        [ownerID, note = std::move(note), now = now()](SQLiteConnection& c, WorkspaceDatabase& db) {
            WorkspaceCacheOperations::cacheFullNote(c, db.policy().noteLimitBytes, ownerID, note, now);
        });
}

QCoro::Task<void> WorkspaceStore::clearCachePreservingWAL(QString ownerID) {
    return onDatabase([ownerID](SQLiteConnection& c, WorkspaceDatabase& db) {
        // Raised before the rows are cleared, so a sync step under way is shut out even if the
        // clearing fails halfway. If a sync holds generation 4 and this raises it to 5, its pull
        // is refused and cannot refill the cleared cache with old data.
        db.raiseGeneration(ownerID);
        WorkspaceCacheOperations::clearCachePreservingWAL(c, db.audioCacheDirectory(), ownerID);
    });
}

// MARK: sync steps

QCoro::Task<quint64> WorkspaceStore::syncGeneration(QString ownerID) {
    // Opens the file, so that one set aside is set aside before the sync takes its generation.
    return onDatabase([ownerID](SQLiteConnection&, WorkspaceDatabase& db) { return db.generation(ownerID); });
}

// Finds out whether the cache accepts writes by rewriting the owner's journal. A failure leaves
// through the co_await and skips the report; reportSyncFailure is the place where a refusal gets
// reported.
QCoro::Task<void> WorkspaceStore::requireStorable(QString ownerID) {
    // The store may be destroyed during the wait, so after the co_await its members are reached
    // only through this pointer.
    const QPointer<WorkspaceStore> self(this);
    auto rewriting = onDatabase([ownerID](SQLiteConnection& c, WorkspaceDatabase&) {
        WorkspaceCacheOperations::rewriteJournal(c, ownerID);
    });
    co_await std::move(rewriting);
    if (self)
        self->reportStorable(true);
}

QCoro::Task<void> WorkspaceStore::reportSyncFailure(QString ownerID, std::exception_ptr failure) {
    // Rethrowing is the way to learn the type behind an exception_ptr. Only a store error that
    // means the file cannot be written goes on; anything else ends here quietly.
    try {
        std::rethrow_exception(failure);
    } catch (const WorkspaceStoreError& error) {
        if (!WorkspaceDatabase::isUnwritable(error))
            co_return;
    } catch (...) {
        co_return;
    }
    const QPointer<WorkspaceStore> self(this);
    // Only an edit that waits makes the refusal matter: with none, nothing is lost meanwhile.
    auto reading = pendingJournal(ownerID);
    bool editsWait = false;
    try {
        editsWait = !(co_await std::move(reading)).isEmpty();
    } catch (...) {
        // Not even readable: no edit can be said to wait.
    }
    // Both conditions are needed: a refusal with an empty or unreadable journal stays silent, and
    // the store may have gone while the journal was being read.
    if (editsWait && self)
        self->reportStorable(false);
}

QCoro::Task<void> WorkspaceStore::applyPush(QString ownerID, quint64 generation,
                                            QList<WorkspaceJournalEntry> pushed, APIWorkspacePush response) {
    return onDatabase([=, now = now()](SQLiteConnection& c, WorkspaceDatabase& db) {
        // Checked in the same job as the write. Jobs run one after another, so no clearing can
        // slip in between the check and the change. The pushed entries go along so that the answer
        // is matched with what was sent, not with what the journal holds by now.
        db.requireGeneration(ownerID, generation);
        WorkspaceSyncApplier::applyPush(c, ownerID, pushed, response, now);
    });
}

QCoro::Task<QSet<QString>> WorkspaceStore::applyPull(QString ownerID, quint64 generation,
                                                     APIWorkspacePull response) {
    const QPointer<WorkspaceStore> self(this);
    // Kept for naming the change that stops the pull, should one do so.
    const QList<APIWorkspaceChange> changes = response.changes;
    // The job is created while the store is certain to exist; once it is awaited, only self may be
    // used.
    auto applying = applyPullOnWorker(ownerID, generation, std::move(response));
    try {
        QSet<QString> updatedNoteIDs = co_await std::move(applying);
        // Success clears the count of failures, so only an unbroken run of them leads to a notice.
        if (self)
            self->reportPullOutcome(ownerID, std::nullopt);
        co_return updatedNoteIDs;
    } catch (const WorkspaceStoreError& error) {
        // Store errors that do not name a refused change neither raise nor reset the count, and
        // errors of other types pass by this handler altogether. The error is rethrown in each
        // case, so the caller still sees the pull fail.
        if (const std::optional<StuckChange> stuck = stuckChange(error, changes); stuck && self)
            self->reportPullOutcome(ownerID, stuck);
        throw;
    }
}

QCoro::Task<QSet<QString>> WorkspaceStore::applyPullOnWorker(QString ownerID, quint64 generation,
                                                             APIWorkspacePull response) {
    return onDatabase(
        [=, response = std::move(response), now = now()](SQLiteConnection& c, WorkspaceDatabase& db) {
            // Comes first, so a pull from an older generation is refused before anything is
            // written.
            db.requireGeneration(ownerID, generation);
            QSet<QString> updatedNoteIDs;
            for (const APIWorkspaceChange& change : response.changes) {
                // Collects live notes only, and the set merges repeats: note a twice, note b
                // deleted and a skill give just a. The IDs reach the caller only if applyPull
                // below succeeds.
                if (change.entity == APIWorkspaceEntity::note && !change.deleted)
                    updatedNoteIDs.insert(change.id);
            }
            WorkspaceSyncApplier::applyPull(c, db.audioCacheDirectory(), ownerID, response, now);
            return updatedNoteIDs;
        });
}

} // namespace corvel
