/*
 * Checks what the workspace store keeps in its SQLite file: the journal of unpushed edits, the
 * cached notes, groups, skills, recordings and audio, and the size limits. Tests drive the store
 * through run() and read the result back through the store or, where its calls hide a detail,
 * through a second raw connection. Raw statements also plant rows such as broken JSON; the store
 * has to have run once before that, because the inserts rely on its tables. Time comes from a
 * manual clock and at(), so dates and access times can be compared exactly.
 */
#include "WorkspaceNotes.h"
#include "WorkspaceStoreFixture.h"

#include "foundation/UserDefaults.h"
#include "notes/workspace/WorkspaceCachePolicy.h"
#include "support/LogCapture.h"

#include <QFile>

namespace corvel::test {
namespace {

class WorkspaceCacheContentsTest : public WorkspaceStoreFixture {
protected:
    // The fields are stored as a blob, so the cast gives text to compare. The filter is the entity
    // id alone, without owner or kind, so the id must occur once in the journal.
    QString fieldsOf(const QString& entityID) {
        Raw raw(databasePath());
        return raw.value(
            QStringLiteral("SELECT CAST(fields_json AS TEXT) FROM workspace_wal WHERE entity_id = '%1'")
                .arg(entityID));
    }
    // value(0) gives a default-constructed change when the list is empty, so a wrong count is
    // reported and the test goes on instead of reading past the end.
    APIWorkspaceChange onlyChange() {
        const QList<APIWorkspaceChange> changes = run(store().pendingChanges(kOwner));
        EXPECT_EQ(changes.size(), 1);
        return changes.value(0);
    }
};

TEST_F(WorkspaceCacheContentsTest, JournalMergesEditsOfOneEntityIntoOneRowWithTheLatestCallsDateAndFlag) {
    const QString note = QStringLiteral("n1");
    run(store().enqueueNoteEdit(kOwner, note, std::nullopt, std::nullopt, at(1)));
    EXPECT_TRUE(run(store().pendingChanges(kOwner)).isEmpty()) << "an edit of nothing journals nothing";

    run(store().enqueueNoteEdit(kOwner, note, QStringLiteral("Renamed"), std::nullopt, at(10)));
    // This edit carries an earlier time than the one before, 5 against 10, and 5 is what the row
    // ends with: the date follows the order of the calls, not the larger value. The title survives
    // because an absent argument leaves its field alone.
    run(store().enqueueNoteEdit(kOwner, note, std::nullopt, true, at(5)));
    APIWorkspaceChange change = onlyChange();
    EXPECT_EQ(change.updatedAt, at(5));
    EXPECT_FALSE(change.deleted);
    EXPECT_EQ(change.fields,
              (APIJSONObject{{QStringLiteral("title"), APIJSONValue::string(QStringLiteral("Renamed"))},
                             {QStringLiteral("archived"), APIJSONValue::boolean(true)}}));

    // A deletion sets the flag on the same row but leaves the merged fields in place. The group
    // assignment after it clears the flag again and writes its missing group as an explicit JSON
    // null, so leaving a group differs from not touching it.
    run(store().enqueueDeletion(kOwner, APIWorkspaceEntity::note, note, at(20)));
    change = onlyChange();
    EXPECT_TRUE(change.deleted);
    EXPECT_TRUE(change.fields.contains(QStringLiteral("title")));
    run(store().enqueueNoteGroupAssignment(kOwner, note, std::nullopt, at(30)));
    change = onlyChange();
    EXPECT_FALSE(change.deleted);
    EXPECT_EQ(change.fields.value(QStringLiteral("group_id")), APIJSONValue::null());

    const QList<WorkspaceJournalEntry> journal = run(store().pendingJournal(kOwner));
    ASSERT_EQ(journal.size(), 1);
    // Four calls count: the title, the archived flag, the deletion and the group assignment. The
    // empty edit at the start does not.
    EXPECT_EQ(journal[0].revision, 4) << "every edit raises the revision";
}

TEST_F(WorkspaceCacheContentsTest, RecordingsAreNeverJournalled) {
    // A deletion and a change enter the journal through separate calls, so each must refuse the
    // recording. The journal is read after both, to show that neither refusal left a row behind.
    for (const bool deletion : {true, false}) {
        const std::optional<WorkspaceStoreError> error =
            storeError(deletion ? store().enqueueDeletion(kOwner, APIWorkspaceEntity::recording,
                                                          QStringLiteral("r"), at(1))
                                : store().enqueueChange(kOwner, APIWorkspaceEntity::recording,
                                                        QStringLiteral("r"), false, at(1), {}));
        ASSERT_TRUE(error);
        EXPECT_EQ(error->kind(), WorkspaceStoreError::Kind::readOnlyEntity);
        EXPECT_EQ(error->errorDescription(), QStringLiteral("Recordings are read-only workspace entities."));
    }
    EXPECT_TRUE(run(store().pendingChanges(kOwner)).isEmpty());
}

TEST_F(WorkspaceCacheContentsTest, LocalEditsChangeTheCachedRowsAsTheyJournal) {
    run(store().cacheFullNote(kOwner, sampleNote(QStringLiteral("n1"), at(100))));
    run(store().cacheFullNote(kOwner, sampleNote(QStringLiteral("n2"), at(200), false)));
    run(store().enqueueGroupUpsert(kOwner, QStringLiteral("g1"), QStringLiteral("Team"), 3, at(300)));
    run(store().enqueueNoteGroupAssignment(kOwner, QStringLiteral("n1"), QStringLiteral("g1"), at(301)));
    run(store().enqueueNoteGroupAssignment(kOwner, QStringLiteral("n2"), QStringLiteral("g1"), at(302)));
    // The text is compared exactly, so key order and spacing matter. The id is stored among the
    // fields as well as in the row's own column.
    EXPECT_EQ(fieldsOf(QStringLiteral("g1")), QStringLiteral(R"({"id":"g1","name":"Team","position":3})"));

    // A cached note holds its title twice, in the summary and in the full note, so an edit has to
    // change both.
    run(store().enqueueNoteEdit(kOwner, QStringLiteral("n1"), QStringLiteral("Renamed"), true, at(400)));
    std::optional<WorkspaceCachedNote> n1 = run(store().cachedNote(kOwner, QStringLiteral("n1")));
    ASSERT_TRUE(n1 && n1->fullNote);
    EXPECT_EQ(n1->summary.title, QStringLiteral("Renamed"));
    EXPECT_EQ(n1->summary.archived, true);
    EXPECT_EQ(n1->fullNote->title, QStringLiteral("Renamed"));
    EXPECT_EQ(n1->fullNote->updatedAt, at(400));
    EXPECT_TRUE(n1->fullNote->summary.has_value());

    // Deleting a group must also take its notes out of it, or they would point at a group that is
    // no longer listed. Both notes were put in g1 above, one edited since and one not.
    run(store().enqueueDeletion(kOwner, APIWorkspaceEntity::group, QStringLiteral("g1"), at(500)));
    EXPECT_TRUE(run(store().cachedGroups(kOwner)).isEmpty());
    for (const WorkspaceCachedNote& note : run(store().cachedNotes(kOwner))) {
        EXPECT_EQ(note.summary.groupID, std::nullopt);
        EXPECT_NE(note.summary.updatedAt, at(500)) << "ungrouping leaves the note's time";
    }

    run(store().enqueueSkillUpsert(kOwner, QStringLiteral("S1"), QStringLiteral("Recap"),
                                   QStringLiteral("Sum up"), QStringLiteral("teal"), at(600)));
    // Groups and notes leave the cache as soon as they are deleted here, but a skill does not, so
    // a listed skill is no proof that no deletion is pending.
    run(store().enqueueDeletion(kOwner, APIWorkspaceEntity::skill, QStringLiteral("S1"), at(601)));
    EXPECT_EQ(run(store().cachedSkills(kOwner)).size(), 1)
        << "a skill stays listed until the deletion is pulled";

    run(store().enqueueDeletion(kOwner, APIWorkspaceEntity::note, QStringLiteral("n2"), at(700)));
    EXPECT_EQ(run(store().cachedNote(kOwner, QStringLiteral("n2"))), std::nullopt);
    // The note is hidden rather than erased: its row stays with deleted set to 1 and the full note
    // emptied. IFNULL is needed because joining text with NULL in SQL gives NULL, which would hide
    // the flag too.
    Raw raw(databasePath());
    EXPECT_EQ(
        raw.value(QStringLiteral("SELECT deleted || ',' || IFNULL(full_note, 'NULL') FROM workspace_notes "
                                 "WHERE id = 'n2'")),
        QStringLiteral("1,NULL"));
}

TEST_F(WorkspaceCacheContentsTest, AFailedDeletionKeepsTheCachedAudioAndAnAppliedOneRemovesItAfterwards) {
    // The same steps run for both ways a note can go, because each must tie the removal of the
    // audio file to the commit of its transaction.
    struct Case {
        const char* name;
        // Deletes note n1 here or by a pulled change; true when it succeeded.
        std::function<bool()> deleteNote;
    };
    const auto local = [this] {
        try {
            run(store().enqueueDeletion(kOwner, APIWorkspaceEntity::note, QStringLiteral("n1"), at(2)));
            return true;
        } catch (const WorkspaceStoreError&) {
            return false;
        }
    };
    const auto pulled = [this] {
        APIWorkspacePull pull;
        APIWorkspaceChange change;
        change.entity = APIWorkspaceEntity::note;
        change.id = QStringLiteral("n1");
        change.deleted = true;
        change.updatedAt = at(3);
        pull.changes = {change};
        pull.syncToken = QStringLiteral("t1");
        try {
            // The generation is read right before the pull is applied, so the retry after the
            // refusal gets a current one too.
            const quint64 generation = run(store().syncGeneration(kOwner));
            run(store().applyPull(kOwner, generation, pull));
            return true;
        } catch (const WorkspaceStoreError&) {
            return false;
        }
    };
    const Case cases[] = {{"local deletion", local}, {"pulled deletion", pulled}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        run(store().cacheFullNote(kOwner, sampleNote(QStringLiteral("n1"), at(100))));
        QDir().mkpath(audioDirectory());
        const QString audio = audioDirectory() + QStringLiteral("/n1.wav");
        {
            QFile file(audio);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write("RIFF");
        }
        {
            // The audio row is planted directly, with size 4 to match the bytes just written. The
            // block ends before the deletion, so this connection is out of scope when the store
            // writes.
            Raw raw(databasePath());
            raw.exec(QStringLiteral("DELETE FROM workspace_audio_cache"));
            raw.exec(QStringLiteral(
                "INSERT INTO workspace_audio_cache VALUES ('user-demo', 'n1', 'n1.wav', 4, 0)"));
            // The note's row refuses the deletion, after the audio was dealt with.
            raw.exec(QStringLiteral("CREATE TRIGGER refuse BEFORE UPDATE OF deleted ON workspace_notes "
                                    "BEGIN SELECT RAISE(ABORT, 'refused'); END"));
        }
        // RAISE(ABORT) undoes only the statement that fired the trigger. Earlier changes to the
        // audio row and the journal are undone only if the store rolls back its whole transaction,
        // and no rollback could bring back a file that was already removed.
        EXPECT_FALSE(c.deleteNote());
        EXPECT_TRUE(QFile::exists(audio)) << "the rollback kept the row, so the file stays";
        EXPECT_EQ(run(store().cachedAudioPath(kOwner, QStringLiteral("n1"))), audio);
        EXPECT_TRUE(run(store().pendingChanges(kOwner)).isEmpty());
        EXPECT_TRUE(run(store().cachedNote(kOwner, QStringLiteral("n1"))).has_value());

        Raw(databasePath()).exec(QStringLiteral("DROP TRIGGER refuse"));
        EXPECT_TRUE(c.deleteNote());
        EXPECT_FALSE(QFile::exists(audio)) << "removed once the deletion committed";
        EXPECT_EQ(run(store().cachedNote(kOwner, QStringLiteral("n1"))), std::nullopt);
        // The store is closed before its file is removed; the next call to store() then opens a
        // new database for the second case.
        store_.reset();
        QFile::remove(databasePath());
    }
}

TEST_F(WorkspaceCacheContentsTest, ReadingAFullNoteRecordsTheAccessAndAListedNoteDoesNot) {
    run(store().cacheFullNote(kOwner, sampleNote(QStringLiteral("full"), at(1))));
    {
        Raw raw(databasePath());
        raw.exec(
            QStringLiteral("INSERT INTO workspace_notes (owner_id, id, title, started_at, duration_seconds, "
                           "updated_at, last_accessed) VALUES ('user-demo', 'listed', 'L', 1, 1, 1, 7)"));
    }
    clock_->advance(50);
    run(store().cachedNote(kOwner, QStringLiteral("full")));
    run(store().cachedNote(kOwner, QStringLiteral("listed")));
    clock_->advance(50);
    const QList<WorkspaceCachedNote> listed = run(store().cachedNotes(kOwner));
    ASSERT_EQ(listed.size(), 2);
    for (const WorkspaceCachedNote& note : listed)
        EXPECT_FALSE(note.fullNote.has_value()) << "a list carries no full notes";
    const QHash<QString, APINote> full = run(store().cachedFullNotes(kOwner));
    ASSERT_EQ(full.keys(), QStringList{"full"}) << "the search read holds every full note, by id";
    EXPECT_EQ(full.value(QStringLiteral("full")).title, QStringLiteral("Note full"));
    Raw raw(databasePath());
    // The two advances tell the reads apart. The single read of "full" comes after the first 50
    // and is recorded as 1767225650; the list and search reads come after another 50 and would
    // have left 1767225700. The row without a full note keeps its planted 7.
    EXPECT_EQ(raw.column(QStringLiteral("SELECT last_accessed FROM workspace_notes ORDER BY id")),
              (QStringList{QStringLiteral("1767225650.0"), QStringLiteral("7.0")}));
}

struct EvictionCase {
    const char* name;
    // A negative value stands for a multiple of one stored note's size, which is known only once
    // the notes are written: -3 means room for three.
    qint64 limitBytes;
    QStringList pinned;
    QStringList expectedFull;
};

TEST_F(WorkspaceCacheContentsTest, FullNotesAreEvictedOldestFirstDownToTheLimit) {
    // Four notes of equal size, cached at times 1, 2, 2, 3 ("b" and "c" tie, the smaller id goes first).
    const auto fill = [this](qint64 limit, const QStringList& pinned) -> qint64 {
        store_.reset();
        QFile::remove(databasePath());
        store_ = makeStore();
        qint64 size = 0;
        // "c" is written before "b" at the same time, so a tie broken by insertion order would
        // evict "c" and fail the test.
        const QList<std::pair<QString, int>> notes{{"a", 1}, {"c", 2}, {"b", 2}, {"d", 3}};
        for (const auto& [id, time] : notes) {
            clock_->setNow(at(time));
            run(store().cacheFullNote(kOwner, sampleNote(id, at(0), true, 500)));
        }
        Raw raw(databasePath());
        size = raw.value(QStringLiteral("SELECT length(full_note) FROM workspace_notes WHERE id = 'a'"))
                   .toLongLong();
        for (const QString& id : pinned)
            raw.exec(QStringLiteral("UPDATE workspace_notes SET pinned = 1 WHERE id = '%1'").arg(id));
        // The policy is handed over when the store is made, so the filled store is closed and
        // opened again with it. A negative limit could not be worked out earlier, as it needs the
        // size measured above.
        store_.reset();
        WorkspaceCachePolicy policy;
        policy.noteLimitBytes = limit < 0 ? size * -limit : limit;
        store_ = makeStore(policy);
        return size;
    };
    // Each case adds a fifth note "e" at time 4. With room for three, two must go: "a" from time
    // 1, then "b", which ties with "c" at 2 and has the smaller id. With room for five the total
    // equals the limit, and only a total above it leads to eviction.
    const EvictionCase cases[] = {
        {"limit 0 evicts everything unpinned, the note just cached too", 0, {}, {}},
        {"a total equal to the limit evicts nothing", -5, {}, {"a", "b", "c", "d", "e"}},
        {"ties go by id", -3, {}, {"c", "d", "e"}},
        {"pinned notes alone over the limit stop the eviction", 0, {"a", "b"}, {"a", "b"}},
    };
    for (const EvictionCase& c : cases) {
        SCOPED_TRACE(c.name);
        fill(c.limitBytes, c.pinned);
        clock_->setNow(at(4));
        run(store().cacheFullNote(kOwner, sampleNote(QStringLiteral("e"), at(0), true, 500)));
        // A hash returns its keys in no fixed order, so they are sorted to match the expected
        // lists.
        QStringList full = run(store().cachedFullNotes(kOwner)).keys();
        full.sort();
        EXPECT_EQ(full, c.expectedFull);
        EXPECT_EQ(run(store().cachedNotes(kOwner)).size(), 5) << "evicted notes stay listed";
    }
}

TEST_F(WorkspaceCacheContentsTest, OneUnreadableRowHidesNothingElse) {
    run(store().cacheFullNote(kOwner, sampleNote(QStringLiteral("good"), at(2))));
    run(store().cacheFullNote(kOwner, sampleNote(QStringLiteral("bad"), at(1))));
    run(store().enqueueNoteEdit(kOwner, QStringLiteral("good"), QStringLiteral("T"), std::nullopt, at(3)));
    {
        Raw raw(databasePath());
        raw.exec(QStringLiteral(
            "UPDATE workspace_notes SET full_note = CAST('{broken' AS BLOB) WHERE id = 'bad'"));
        // Of the four journal rows two come back: the edit of "good" and group "g" with its
        // zero-length blob. "worse" holds a cut-off array, while "f" holds a valid object under a
        // kind that is not returned.
        raw.exec(QStringLiteral("INSERT INTO workspace_wal VALUES ('user-demo', 'note', 'worse', 0, 1, "
                                "CAST('[1' AS BLOB), 1)"));
        raw.exec(QStringLiteral("INSERT INTO workspace_wal VALUES ('user-demo', 'folder', 'f', 0, 1, "
                                "CAST('{}' AS BLOB), 1)"));
        raw.exec(QStringLiteral("INSERT INTO workspace_wal VALUES ('user-demo', 'group', 'g', 1, 1, "
                                "zeroblob(0), 1)"));
        // An empty object is valid JSON but does not make a recording, so this row fails on its
        // missing content and not on its syntax.
        raw.exec(QStringLiteral(
            "INSERT INTO workspace_recordings VALUES ('user-demo', 'r1', CAST('{}' AS BLOB), 0)"));
    }
    LogCapture logs;
    const QList<WorkspaceCachedNote> notes = run(store().cachedNotes(kOwner));
    ASSERT_EQ(notes.size(), 2);
    EXPECT_EQ(run(store().cachedFullNotes(kOwner)).keys(), QStringList{"good"})
        << "an undecodable full note reads as absent";
    const QList<APIWorkspaceChange> pending = run(store().pendingChanges(kOwner));
    ASSERT_EQ(pending.size(), 2);
    EXPECT_EQ(pending[1].id, QStringLiteral("good"));
    EXPECT_EQ(pending[0].fields, APIJSONObject()) << "an empty field blob reads as no fields";
    EXPECT_TRUE(run(store().cachedRecordings(kOwner)).isEmpty());
    // The lines are collected before "bad" is read once more further down, so that read cannot
    // raise the counts.
    const QStringList lines = logs.matching(QStringLiteral("workspace.row_unreadable"));
    EXPECT_EQ(lines.filter(QStringLiteral("table=workspace_notes id=bad")).size(), 1);
    EXPECT_EQ(lines.filter(QStringLiteral("table=workspace_wal id=note/worse")).size(), 1);
    EXPECT_EQ(lines.filter(QStringLiteral("table=workspace_recordings id=r1")).size(), 1);
    Raw raw(databasePath());
    EXPECT_EQ(raw.value(QStringLiteral("SELECT COUNT(*) FROM workspace_wal")), QStringLiteral("4"))
        << "bad journal rows are kept";
    const std::optional<WorkspaceCachedNote> bad = run(store().cachedNote(kOwner, QStringLiteral("bad")));
    ASSERT_TRUE(bad.has_value()) << "the row itself is still read";
    EXPECT_FALSE(bad->fullNote.has_value());
}

TEST_F(WorkspaceCacheContentsTest, CachedAudioIsFoundOnlyInsideItsFolderAndAGoneFileDropsItsRow) {
    QDir().mkpath(audioDirectory());
    QFile file(audioDirectory() + QStringLiteral("/n1.m4a"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("audio");
    file.close();
    // This file really exists, so the lookup of '../secret.txt' cannot come back empty merely
    // because nothing is there.
    QFile outside(path(QStringLiteral("support/secret.txt")));
    ASSERT_TRUE(outside.open(QIODevice::WriteOnly));
    outside.close();
    // The result does not matter; the call opens the store so that the table exists for the
    // insert.
    run(store().cachedNotes(kOwner));
    {
        Raw raw(databasePath());
        raw.exec(QStringLiteral(
            "INSERT INTO workspace_audio_cache VALUES ('user-demo', 'n1', 'n1.m4a', 5, 0), "
            "('user-demo', 'n2', 'gone.m4a', 5, 0), ('user-demo', 'n3', '../secret.txt', 5, 0)"));
    }
    EXPECT_EQ(run(store().cachedAudioPath(kOwner, QStringLiteral("n1"))), file.fileName());
    EXPECT_EQ(run(store().cachedAudioPath(kOwner, QStringLiteral("n2"))), std::nullopt);
    EXPECT_EQ(run(store().cachedAudioPath(kOwner, QStringLiteral("n3"))), std::nullopt);
    run(store().clearCachePreservingWAL(kOwner));
    EXPECT_FALSE(file.exists());
    EXPECT_TRUE(outside.exists()) << "a path leading out of the audio folder is never removed";
}

TEST_F(WorkspaceCacheContentsTest, ClearingAnOwnerKeepsItsJournalAndEveryOtherOwner) {
    // Both owners use the same ids, so clearing by id without the owner would empty the other
    // cache too and fail the counts at the end.
    for (const QString& owner : {kOwner, kOtherOwner}) {
        run(store().cacheFullNote(owner, sampleNote(QStringLiteral("n1"), at(1))));
        run(store().enqueueGroupUpsert(owner, QStringLiteral("g1"), QStringLiteral("G"), 1, at(2)));
        run(store().enqueueSkillUpsert(owner, QStringLiteral("S"), QStringLiteral("N"), QStringLiteral("P"),
                                       std::nullopt, at(3)));
        run(store().dismissCachedRecording(owner, QUuid::createUuid()));
    }
    // The note was only cached, so the journal holds just the group and the skill. Whole changes
    // are compared, so clearing may not alter their dates or fields either.
    const QList<APIWorkspaceChange> journal = run(store().pendingChanges(kOwner));
    run(store().clearCachePreservingWAL(kOwner));
    EXPECT_EQ(run(store().pendingChanges(kOwner)), journal);
    EXPECT_TRUE(run(store().cachedNotes(kOwner)).isEmpty());
    EXPECT_TRUE(run(store().cachedGroups(kOwner)).isEmpty());
    EXPECT_TRUE(run(store().cachedSkills(kOwner)).isEmpty());
    EXPECT_EQ(run(store().cachedNotes(kOtherOwner)).size(), 1);
    EXPECT_EQ(run(store().cachedGroups(kOtherOwner)).size(), 1);
    EXPECT_EQ(run(store().cachedSkills(kOtherOwner)).size(), 1);
    Raw raw(databasePath());
    EXPECT_EQ(
        raw.value(QStringLiteral("SELECT COUNT(*) FROM workspace_recordings WHERE owner_id = 'user-demo'")),
        QStringLiteral("0"));
}

TEST_F(WorkspaceCacheContentsTest, CacheLimitsComeFromTheUserDefaults) {
    struct Case {
        const char* name;
        QVariant value;
        qint64 expected;
    };
    // Limits are set in megabytes and kept in bytes. 8796093022208 megabytes would be 2^63 bytes,
    // one more than a signed 64-bit number can hold, so the result stops at 8796093022207
    // megabytes, the largest whole number that fits. Without the key the limit is 256 megabytes.
    const Case cases[] = {
        {"missing key", QVariant(), 268435456},
        {"negative", QVariant(qint64(-5)), 0},
        {"one megabyte", QVariant(qint64(1)), 1048576},
        {"beyond the 64-bit byte range", QVariant(qint64(8796093022208)), 8796093022207LL * 1048576},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        UserDefaults defaults;
        if (c.value.isValid())
            defaults.setValue(QStringLiteral("workspaceNoteCacheLimitMB"), c.value);
        EXPECT_EQ(WorkspaceCachePolicy::stored(defaults).noteLimitBytes, c.expected);
        // Only the note key is set here, so the audio limit stays at 2048 megabytes whatever the
        // case.
        EXPECT_EQ(WorkspaceCachePolicy::stored(defaults).audioLimitBytes, 2147483648LL);
    }
}

} // namespace
} // namespace corvel::test
