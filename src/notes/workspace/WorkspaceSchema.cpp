/*
 * Brings a workspace cache file to the current schema version. ensure() sets the connection up,
 * reads the stored version and takes a transaction only when the file is behind; inside it the
 * tables are created first and the migrations follow. Each step tolerates objects that already
 * exist, so a file without a version can start from any mix of tables and columns. The new version
 * number is written last in the same transaction, so a file does not claim a version whose tables
 * it lacks.
 */
#include "notes/workspace/WorkspaceSchema.h"

#include "notes/workspace/SQLiteConnection.h"
#include "notes/workspace/SQLiteTransaction.h"
#include "notes/workspace/WorkspaceStoreError.h"

#include <sqlite3.h>

#include <chrono>
#include <string>
#include <thread>

namespace corvel {

namespace {

// The columns archived and group_id are not listed here; createTables adds them to new and old
// files alike. pinned is listed, so its ALTER runs only for a table that was created without it.
constexpr const char* kCreateNotes =
    "CREATE TABLE IF NOT EXISTS workspace_notes ("
    "owner_id TEXT NOT NULL, id TEXT NOT NULL, client_id TEXT, title TEXT NOT NULL, "
    "started_at REAL NOT NULL, duration_seconds REAL NOT NULL, updated_at REAL NOT NULL, "
    "has_summary INTEGER NOT NULL DEFAULT 0, deleted INTEGER NOT NULL DEFAULT 0, full_note BLOB, "
    "last_accessed REAL NOT NULL, pinned INTEGER NOT NULL DEFAULT 0, PRIMARY KEY(owner_id, id))";
// SQLite accepts a NOT NULL column on an existing table only with a non-null default, and existing
// rows then read as 0. ADD COLUMN has no IF NOT EXISTS form, which is why the callers test the
// column names first.
constexpr const char* kAddPinned = "ALTER TABLE workspace_notes ADD COLUMN pinned INTEGER NOT NULL DEFAULT 0";
constexpr const char* kAddArchived =
    "ALTER TABLE workspace_notes ADD COLUMN archived INTEGER NOT NULL DEFAULT 0";
constexpr const char* kAddGroupID = "ALTER TABLE workspace_notes ADD COLUMN group_id TEXT";
constexpr const char* kCreateAudioCache = "CREATE TABLE IF NOT EXISTS workspace_audio_cache ("
                                          "owner_id TEXT NOT NULL, note_id TEXT NOT NULL, relative_path TEXT "
                                          "NOT NULL, size_bytes INTEGER NOT NULL, "
                                          "last_accessed REAL NOT NULL, PRIMARY KEY(owner_id, note_id))";
// Leads with owner_id, so one owner's rows can be walked in order of last access without sorting.
constexpr const char* kNotesIndex =
    "CREATE INDEX IF NOT EXISTS workspace_notes_lru ON workspace_notes(owner_id, last_accessed)";
constexpr const char* kAudioIndex =
    "CREATE INDEX IF NOT EXISTS workspace_audio_lru ON workspace_audio_cache(owner_id, last_accessed)";
constexpr const char* kCreateSkills =
    "CREATE TABLE IF NOT EXISTS workspace_skills ("
    "owner_id TEXT NOT NULL, id TEXT NOT NULL, name TEXT NOT NULL, prompt TEXT NOT NULL, color TEXT, "
    "updated_at REAL NOT NULL, deleted INTEGER NOT NULL DEFAULT 0, PRIMARY KEY(owner_id, id))";
constexpr const char* kCreateGroups =
    "CREATE TABLE IF NOT EXISTS workspace_groups ("
    "owner_id TEXT NOT NULL, id TEXT NOT NULL, name TEXT NOT NULL, position INTEGER NOT NULL DEFAULT 0, "
    "updated_at REAL NOT NULL, deleted INTEGER NOT NULL DEFAULT 0, PRIMARY KEY(owner_id, id))";
constexpr const char* kCreateRecordings =
    "CREATE TABLE IF NOT EXISTS workspace_recordings ("
    "owner_id TEXT NOT NULL, client_id TEXT NOT NULL, snapshot BLOB, "
    "locally_dismissed INTEGER NOT NULL DEFAULT 0, PRIMARY KEY(owner_id, client_id))";
// The key allows one row per owner, entity and entity_id, so repeated edits of one item cannot
// pile up as separate rows. The revision column comes from migrate().
constexpr const char* kCreateJournal =
    "CREATE TABLE IF NOT EXISTS workspace_wal ("
    "owner_id TEXT NOT NULL, entity TEXT NOT NULL, entity_id TEXT NOT NULL, deleted INTEGER NOT NULL, "
    "updated_at REAL NOT NULL, fields_json BLOB NOT NULL, PRIMARY KEY(owner_id, entity, entity_id))";
constexpr const char* kCreateSyncState =
    "CREATE TABLE IF NOT EXISTS workspace_sync_state (owner_id TEXT PRIMARY KEY, sync_token TEXT NOT NULL)";
constexpr const char* kCreateConflicts =
    "CREATE TABLE IF NOT EXISTS workspace_conflicts ("
    "owner_id TEXT NOT NULL, entity TEXT NOT NULL, entity_id TEXT NOT NULL, field TEXT NOT NULL, "
    "winning_updated_at REAL NOT NULL, preserved_revision_id TEXT NOT NULL, observed_at REAL NOT NULL, "
    "PRIMARY KEY(owner_id, preserved_revision_id))";
// Version 1: journal rows carry a revision that every local edit raises, so a push answer removes
// only the copy that was pushed, whatever the dates say.
constexpr const char* kAddJournalRevision =
    "ALTER TABLE workspace_wal ADD COLUMN revision INTEGER NOT NULL DEFAULT 0";
// user_version is stored in the database header and takes part in the transaction, so a rollback
// undoes it together with the tables.
constexpr const char* kSetVersion1 = "PRAGMA user_version = 1";

constexpr std::chrono::milliseconds kBusyRetryPause(10);

// Switching a new, empty file to WAL writes its header from inside a read transaction, and SQLite
// never waits to turn a read into a write (two such waits could deadlock): while another process
// holds the write lock of a file it is creating, the switch fails at once as busy, whatever the busy
// timeout says. It is waited for here as long as any other lock.
void useWriteAheadLog(SQLiteConnection& connection) {
    // A steady clock keeps the wait the same length when the system time is changed. The deadline
    // is looked at only after a failed attempt, so the switch is tried at least once.
    const auto deadline = std::chrono::steady_clock::now() +
                          std::chrono::milliseconds(SQLiteConnection::kBusyTimeoutMilliseconds);
    for (;;) {
        try {
            connection.execute("PRAGMA journal_mode = WAL");
            return;
        } catch (const WorkspaceStoreError& error) {
            // The low byte of an extended SQLite code is its primary code: SQLITE_BUSY_SNAPSHOT is
            // 517, and 517 & 0xff gives 5, which is SQLITE_BUSY. Other errors are rethrown at
            // once.
            if ((error.resultCode() & 0xff) != SQLITE_BUSY || std::chrono::steady_clock::now() >= deadline)
                throw;
        }
        std::this_thread::sleep_for(kBusyRetryPause);
    }
}

} // namespace

WorkspaceSchema::Outcome WorkspaceSchema::ensure(SQLiteConnection& connection) {
    useWriteAheadLog(connection);
    connection.execute("PRAGMA foreign_keys = ON");
    connection.execute("PRAGMA synchronous = FULL");
    int found = version(connection);
    // An up-to-date file leaves here without ever asking for the write lock.
    if (found == currentVersion)
        return Outcome::ready;
    if (found > currentVersion)
        return Outcome::newerFile;
    SQLiteTransaction transaction(connection);
    // Another process may have upgraded the file between the read and the lock.
    found = version(connection);
    // Nothing has been written yet, so leaving without a commit loses nothing.
    if (found > currentVersion)
        return Outcome::newerFile;
    // If another process finished the upgrade meanwhile, found equals currentVersion and the
    // commit below closes a transaction that changed nothing.
    if (found < currentVersion) {
        createTables(connection);
        migrate(connection);
    }
    transaction.commit();
    return Outcome::ready;
}

// A file whose version was never set reads as 0, which ensure() treats as behind.
int WorkspaceSchema::version(SQLiteConnection& connection) {
    SQLiteStatement statement = connection.prepare("PRAGMA user_version");
    statement.bind({});
    const int value = statement.step() ? static_cast<int>(statement.int64(0)) : 0;
    statement.run();
    return value;
}

QSet<QString> WorkspaceSchema::columns(SQLiteConnection& connection, const char* table) {
    const std::string sql = std::string("PRAGMA table_info(") + table + ")";
    SQLiteStatement statement = connection.prepare(sql.c_str());
    statement.bind({});
    QSet<QString> names;
    while (statement.step())
        names.insert(statement.text(1));
    return names;
}

// Order matters: each table must exist before its columns are tested or altered and before its
// index is created.
void WorkspaceSchema::createTables(SQLiteConnection& connection) {
    connection.execute(kCreateNotes);
    if (!columns(connection, "workspace_notes").contains(QStringLiteral("pinned")))
        connection.execute(kAddPinned);
    if (!columns(connection, "workspace_notes").contains(QStringLiteral("archived")))
        connection.execute(kAddArchived);
    if (!columns(connection, "workspace_notes").contains(QStringLiteral("group_id")))
        connection.execute(kAddGroupID);
    connection.execute(kCreateAudioCache);
    connection.execute(kNotesIndex);
    connection.execute(kAudioIndex);
    connection.execute(kCreateSkills);
    connection.execute(kCreateGroups);
    connection.execute(kCreateRecordings);
    connection.execute(kCreateJournal);
    connection.execute(kCreateSyncState);
    connection.execute(kCreateConflicts);
}

// Needs the journal table from createTables. The column test lets a version 0 file that already
// has revision pass instead of failing on a duplicate column. Keep the version statement last when
// adding steps.
void WorkspaceSchema::migrate(SQLiteConnection& connection) {
    if (!columns(connection, "workspace_wal").contains(QStringLiteral("revision")))
        connection.execute(kAddJournalRevision);
    connection.execute(kSetVersion1);
}

} // namespace corvel
