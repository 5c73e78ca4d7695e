/*
 * Checks how the store opens its database file: upgrading older tables, leaving a current file
 * alone, setting aside a file it cannot use and creating a missing folder. The tests shape the
 * file through raw connections while the store is closed, then let the next store call open it.
 * Results are read back through the store, through raw queries and from the statements and threads
 * the fixture records. Closing the store before touching the file, and closing the raw connection
 * before reopening, is what keeps each arrangement exact.
 */
#include "WorkspaceStoreFixture.h"

#include "support/LogCapture.h"

#include <QDirIterator>
#include <QFile>

namespace corvel::test {
namespace {

class WorkspaceSchemaTest : public WorkspaceStoreFixture {
protected:
    // Files beside the database whose names begin with `prefix`.
    QStringList keptFiles(const QString& prefix) const {
        return QDir(path(QStringLiteral("support"))).entryList({prefix + QLatin1Char('*')}, QDir::Files);
    }
};

// A workspace_notes table as it stood before the named column was added. Columns came in the order
// pinned, archived, group_id, so the first shape lacks three of them, the second two and the last
// one.
struct OlderShape {
    const char* name;
    const char* createNotes;
};

TEST_F(WorkspaceSchemaTest, OlderNoteTablesGainTheMissingColumnsInOrderAndKeepTheirRows) {
    const OlderShape shapes[] = {
        {"before pinned", "CREATE TABLE workspace_notes (owner_id TEXT NOT NULL, id TEXT NOT NULL, client_id "
                          "TEXT, title TEXT NOT NULL, "
                          "started_at REAL NOT NULL, duration_seconds REAL NOT NULL, updated_at REAL NOT "
                          "NULL, has_summary INTEGER NOT "
                          "NULL DEFAULT 0, deleted INTEGER NOT NULL DEFAULT 0, full_note BLOB, last_accessed "
                          "REAL NOT NULL, PRIMARY "
                          "KEY(owner_id, id))"},
        {"before archived", "CREATE TABLE workspace_notes (owner_id TEXT NOT NULL, id TEXT NOT NULL, "
                            "client_id TEXT, title TEXT NOT NULL, "
                            "started_at REAL NOT NULL, duration_seconds REAL NOT NULL, updated_at REAL NOT "
                            "NULL, has_summary INTEGER NOT "
                            "NULL DEFAULT 0, deleted INTEGER NOT NULL DEFAULT 0, full_note BLOB, "
                            "last_accessed REAL NOT NULL, pinned "
                            "INTEGER NOT NULL DEFAULT 0, PRIMARY KEY(owner_id, id))"},
        {"before group_id",
         "CREATE TABLE workspace_notes (owner_id TEXT NOT NULL, id TEXT NOT NULL, client_id TEXT, title TEXT "
         "NOT NULL, "
         "started_at REAL NOT NULL, duration_seconds REAL NOT NULL, updated_at REAL NOT NULL, has_summary "
         "INTEGER NOT "
         "NULL DEFAULT 0, deleted INTEGER NOT NULL DEFAULT 0, full_note BLOB, last_accessed REAL NOT NULL, "
         "pinned "
         "INTEGER NOT NULL DEFAULT 0, archived INTEGER NOT NULL DEFAULT 0, PRIMARY KEY(owner_id, id))"},
    };
    for (const OlderShape& shape : shapes) {
        SCOPED_TRACE(shape.name);
        // The store must let go of the file before it is removed; the next call to store() then
        // opens the hand-made one.
        store_.reset();
        QFile::remove(databasePath());
        {
            Raw raw(databasePath());
            raw.exec(QString::fromLatin1(shape.createNotes));
            // This journal table has no revision column either, so the upgrade has to cover both
            // tables in one opening.
            raw.exec(
                QStringLiteral("CREATE TABLE workspace_wal (owner_id TEXT NOT NULL, entity TEXT NOT NULL, "
                               "entity_id TEXT NOT NULL, deleted INTEGER NOT NULL, updated_at REAL NOT NULL, "
                               "fields_json BLOB NOT NULL, PRIMARY KEY(owner_id, entity, entity_id))"));
            raw.exec(QStringLiteral(
                "INSERT INTO workspace_notes (owner_id, id, title, started_at, duration_seconds, "
                "updated_at, last_accessed) VALUES ('user-demo', 'n1', 'Kept', 10, 60, 20, 0)"));
            // The cast stores the JSON as a blob; a plain literal would be kept as text, since a
            // BLOB column converts nothing.
            raw.exec(QStringLiteral("INSERT INTO workspace_wal VALUES ('user-demo', 'note', 'n1', 0, 5, "
                                    "CAST('{\"title\":\"Kept\"}' AS BLOB))"));
        }

        // First store call since the reset, so this is where the file is opened and upgraded.
        const QList<WorkspaceCachedNote> notes = run(store().cachedNotes(kOwner));
        ASSERT_EQ(notes.size(), 1);
        EXPECT_EQ(notes[0].summary.title, QStringLiteral("Kept"));
        EXPECT_FALSE(notes[0].isPinned);
        EXPECT_EQ(notes[0].summary.archived, false);
        EXPECT_EQ(notes[0].summary.groupID, std::nullopt);
        EXPECT_EQ(run(store().pendingChanges(kOwner)).size(), 1);

        Raw raw(databasePath());
        const QStringList columns =
            raw.column(QStringLiteral("SELECT name FROM pragma_table_info('workspace_notes')"));
        // SQLite appends added columns at the end, so the last three names show the order of the
        // upgrade. For the shape before archived, pinned is already last and archived and group_id
        // follow it.
        EXPECT_EQ(
            columns.mid(columns.size() - 3),
            (QStringList{QStringLiteral("pinned"), QStringLiteral("archived"), QStringLiteral("group_id")}));
        // The hand-made file starts at SQLite's default version 0, so 1 shows that the upgrade was
        // recorded.
        EXPECT_EQ(raw.value(QStringLiteral("PRAGMA user_version")), QStringLiteral("1"));
        // The row was inserted without a revision, so 0 is the default that the added column gives
        // to existing entries.
        EXPECT_EQ(raw.value(QStringLiteral("SELECT revision FROM workspace_wal")), QStringLiteral("0"));
        EXPECT_EQ(raw.value(QStringLiteral("PRAGMA journal_mode")), QStringLiteral("wal"));
    }
}

TEST_F(WorkspaceSchemaTest, AnUpToDateFileIsOpenedWithoutRebuildingTheSchema) {
    run(store().cachedNotes(kOwner));
    // Shows that the observer does see schema statements, without which the empty filters further
    // down would prove nothing.
    EXPECT_FALSE(statements().filter(QStringLiteral("CREATE TABLE")).isEmpty());
    // Drops the statements of the first opening, so the checks below see only what the second one
    // ran.
    clearStatements();
    reopen();
    run(store().cachedNotes(kOwner));
    EXPECT_TRUE(statements().filter(QStringLiteral("ALTER")).isEmpty())
        << statements().join(u'\n').toStdString();
    EXPECT_TRUE(statements().filter(QStringLiteral("CREATE")).isEmpty())
        << statements().join(u'\n').toStdString();
}

// Mixes edits, reads and a cache clear so that different kinds of work reach the database. Their
// statements must share one thread, and it must not be the caller's.
TEST_F(WorkspaceSchemaTest, EveryStatementRunsOnTheStoresWorker) {
    run(store().enqueueNoteEdit(kOwner, QStringLiteral("n1"), QStringLiteral("T"), true, at(1)));
    run(store().cachedNotes(kOwner));
    run(store().enqueueGroupUpsert(kOwner, QStringLiteral("g1"), QStringLiteral("G"), 1, at(2)));
    run(store().clearCachePreservingWAL(kOwner));
    const QList<QThread*> threads = statementThreads();
    ASSERT_FALSE(threads.isEmpty());
    for (QThread* thread : threads) {
        EXPECT_NE(thread, QThread::currentThread());
        EXPECT_EQ(thread, threads.first());
    }
}

// Each case spoils the file in its own way, and then the same checks follow: an empty journal, one
// kept copy with identical bytes, one log line, one notice and a store that accepts new work.
TEST_F(WorkspaceSchemaTest, ACorruptOrNewerFileIsSetAsideWithALineAndANoticeAndAFreshFileStarts) {
    struct Case {
        const char* name;
        std::function<void()> damage;
        QString keptPrefix;
    };
    // The file starts with 8192 letters where SQLite expects its header, so it cannot be read as a
    // database at all.
    const auto writeGarbage = [this] {
        QFile file(databasePath());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(QByteArray(8192, 'x'));
    };
    // Here the header stays valid and the damage sits in the journal table, so it has to be
    // noticed beyond the mere opening of the file.
    const auto damagePage = [this] {
        run(store().enqueueNoteEdit(kOwner, QStringLiteral("n1"), QStringLiteral("T"), std::nullopt, at(1)));
        // Closing the last connection moves the write-ahead log into the main file, so the journal
        // page exists there and no newer copy in a log hides the damage.
        store_.reset();
        int rootPage = 0;
        {
            Raw raw(databasePath());
            rootPage =
                raw.value(QStringLiteral("SELECT rootpage FROM sqlite_master WHERE name = 'workspace_wal'"))
                    .toInt();
            // Page 1 holds the file header and the schema; overwriting it would repeat the first
            // case instead of damaging a table.
            ASSERT_GT(rootPage, 1);
        }
        QFile file(databasePath());
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        // SQLite numbers pages from 1, and they are 4096 bytes here: root page 3 would start at (3
        // - 1) * 4096 = 8192.
        file.seek(static_cast<qint64>(rootPage - 1) * 4096);
        file.write(QByteArray(4096, '\xff'));
    };
    const auto makeNewer = [this] {
        run(store().cachedNotes(kOwner));
        store_.reset();
        Raw raw(databasePath());
        // The store writes version 1, so 7 marks a sound file that belongs to a later schema. It
        // is kept under a different prefix from a corrupt one.
        raw.exec(QStringLiteral("PRAGMA user_version = 7"));
    };
    const Case cases[] = {
        {"not a database", writeGarbage, QStringLiteral("workspace.sqlite.corrupt-")},
        {"damaged page", damagePage, QStringLiteral("workspace.sqlite.corrupt-")},
        {"newer version", makeNewer, QStringLiteral("workspace.sqlite.newer-")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        store_.reset();
        // Copies set aside by the previous case would otherwise be counted again; two cases share
        // the same prefix.
        for (const QString& file : QDir(path(QStringLiteral("support"))).entryList(QDir::Files))
            QFile::remove(path(QStringLiteral("support/") + file));
        // Clears the notice of the previous case, so the wait further down cannot be satisfied by
        // an old one.
        notices_.resolve(QStringLiteral("workspace-cache-set-aside"));
        c.damage();
        QFile original(databasePath());
        ASSERT_TRUE(original.open(QIODevice::ReadOnly));
        // Read before the store reopens, as the bytes to compare with the kept copy: setting aside
        // must preserve the file, not repair it.
        const QByteArray damagedBytes = original.readAll();
        original.close();

        LogCapture logs;
        reopen();
        EXPECT_EQ(run(store().pendingChanges(kOwner)), QList<APIWorkspaceChange>());
        // The kept name ends in Z, so files that carry a further suffix after it are left out of
        // the count.
        ASSERT_EQ(keptFiles(c.keptPrefix).filter(QRegularExpression(QStringLiteral("Z$"))).size(), 1);
        QFile kept(path(QStringLiteral("support/") +
                        keptFiles(c.keptPrefix).filter(QRegularExpression(QStringLiteral("Z$"))).first()));
        ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
        EXPECT_EQ(kept.readAll(), damagedBytes);
        const QStringList lines = logs.matching(QStringLiteral("workspace.cache_set_aside"));
        ASSERT_EQ(lines.size(), 1);
        EXPECT_TRUE(lines[0].contains(kept.fileName()));
        // The store works on its own thread, so the notice may arrive after the task has ended;
        // the wait lets it get here.
        ASSERT_TRUE(spinUntil([this] { return !notices_.notices().isEmpty(); }));
        EXPECT_EQ(notices_.notices().first().deduplicationKey, QStringLiteral("workspace-cache-set-aside"));
        EXPECT_FALSE(notices_.notices().first().title.startsWith(QStringLiteral("workspace_")));
        // The fresh file works.
        run(store().enqueueGroupUpsert(kOwner, QStringLiteral("g"), QStringLiteral("G"), 0, at(3)));
        EXPECT_EQ(run(store().cachedGroups(kOwner)).size(), 1);
    }
}

TEST_F(WorkspaceSchemaTest, AMissingFolderIsCreatedAndTheStoreOutlivesNothingItStarted) {
    // The fixture's SetUp made this folder, so it has to be removed for the store to find it
    // missing.
    QDir(path(QStringLiteral("support"))).removeRecursively();
    auto task = store().cachedNotes(kOwner);
    store_.reset(); // the worker finishes the queued job before it goes
    EXPECT_EQ(runSync(std::move(task)).size(), 0);
    EXPECT_TRUE(QFileInfo::exists(databasePath()));
}

} // namespace
} // namespace corvel::test
