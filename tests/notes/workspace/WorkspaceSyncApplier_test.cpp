/*
 * Checks how answers from the sync service are written into the store. Pushes settle journal
 * entries, record conflicts and move the sync token; pulls merge notes, skills, groups and
 * recordings into their rows, or change nothing when one change cannot be applied. The helpers
 * fetch the owner's current sync generation and pass it along with the answer, as the store's
 * apply calls require. Local edits are queued through the store beforehand, so the tests can see
 * which side wins. Results are read through the store or, where a deleted row or a raw column
 * matters, straight from the file.
 */
#include "WorkspaceNotes.h"
#include "WorkspaceStoreFixture.h"

#include "notes/workspace/WorkspaceSyncApplier.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <limits>

namespace corvel::test {
namespace {

class WorkspaceSyncApplierTest : public WorkspaceStoreFixture {
protected:
    // The default time at(1000) is later than most local edits in these tests, so a pulled change
    // counts as the newer side unless a test passes a time of its own.
    static APIWorkspaceChange change(APIWorkspaceEntity entity, const QString& id,
                                     const APIJSONObject& fields, const QDateTime& updatedAt = at(1000),
                                     bool deleted = false) {
        return APIWorkspaceChange{entity, id, deleted, updatedAt, fields};
    }
    static APIJSONValue text(const char* value) { return APIJSONValue::string(QString::fromUtf8(value)); }
    // Enough fields to create a note that has no row yet. Changes to an existing note may carry
    // fewer, since the stored row fills in the rest.
    static APIJSONObject completeNote(const char* title = "Pulled") {
        return {{QStringLiteral("title"), text(title)},
                {QStringLiteral("started_at"), text("2026-01-01T09:00:00Z")},
                {QStringLiteral("duration_seconds"), APIJSONValue::number(60)}};
    }
    void pull(const QList<APIWorkspaceChange>& changes, const QString& token = QStringLiteral("t-next")) {
        // Read immediately before applying, so the answer belongs to the current generation even
        // if the test changed the store in between.
        const quint64 generation = run(store().syncGeneration(kOwner));
        run(store().applyPull(kOwner, generation, APIWorkspacePull{changes, token}));
    }
    void push(const QList<WorkspaceJournalEntry>& pushed, const APIWorkspacePush& answer) {
        const quint64 generation = run(store().syncGeneration(kOwner));
        run(store().applyPush(kOwner, generation, pushed, answer));
    }
    // A function that returns a value cannot use ASSERT, so a missing note is recorded as a
    // failure and an empty note keeps the caller running.
    WorkspaceCachedNote note(const QString& id) {
        const std::optional<WorkspaceCachedNote> found = run(store().cachedNote(kOwner, id));
        EXPECT_TRUE(found.has_value());
        return found.value_or(WorkspaceCachedNote{});
    }
};

// Four queued edits meet one answer: "applied" and "edited" are acknowledged, "conflicted" is
// reported as a conflict and "ignored" is not mentioned. The journal must end with "edited",
// because its current copy is not the one pushed, and "ignored", because nothing settled it.
TEST_F(WorkspaceSyncApplierTest, APushAnswerRemovesOnlyTheAcknowledgedCopyThatWasPushed) {
    run(store().enqueueNoteEdit(kOwner, QStringLiteral("applied"), QStringLiteral("A"), std::nullopt,
                                at(10)));
    run(store().enqueueNoteEdit(kOwner, QStringLiteral("ignored"), QStringLiteral("B"), std::nullopt,
                                at(10)));
    run(store().enqueueNoteEdit(kOwner, QStringLiteral("edited"), QStringLiteral("C"), std::nullopt, at(10)));
    run(store().enqueueNoteEdit(kOwner, QStringLiteral("conflicted"), QStringLiteral("D"), std::nullopt,
                                at(10)));
    // A completed pull has to come first; without one a push stores no token, and the check for t1
    // below would fail.
    pull({}, QStringLiteral("t0"));
    // The entries as they were sent. Applying the answer compares the journal against them, which
    // is how the later edit of "edited" is told apart.
    const QList<WorkspaceJournalEntry> pushed = run(store().pendingJournal(kOwner));
    // Edited again while the push ran, with an older date (a clock stepped back): still a newer copy.
    run(store().enqueueNoteEdit(kOwner, QStringLiteral("edited"), QStringLiteral("C2"), std::nullopt, at(5)));

    const APIWorkspaceConflict conflict{APIWorkspaceEntity::note, QStringLiteral("conflicted"),
                                        QStringLiteral("title"), at(20), QStringLiteral("rev-1")};
    // The same conflict appears twice in one answer, and the answer is applied twice, yet one
    // conflict must be stored.
    APIWorkspacePush answer{
        {QStringLiteral("applied"), QStringLiteral("edited")}, {conflict, conflict}, QStringLiteral("t1")};
    push(pushed, answer);
    // Nothing was pushed this time, so the acknowledged ids match no sent copy and the waiting
    // "edited" entry has to stay.
    push({}, answer); // the same preserved revision again

    QStringList left;
    for (const APIWorkspaceChange& change : run(store().pendingChanges(kOwner)))
        left.append(change.id);
    EXPECT_EQ(left, (QStringList{QStringLiteral("edited"), QStringLiteral("ignored")}));
    EXPECT_EQ(run(store().conflicts(kOwner)), QList<APIWorkspaceConflict>{conflict});
    EXPECT_EQ(run(store().syncToken(kOwner)), QStringLiteral("t1"));

    // Neither an acknowledgement nor a conflict is needed for the token to move from t1 to t2.
    push({}, APIWorkspacePush{{}, {}, QStringLiteral("t2")});
    EXPECT_EQ(run(store().syncToken(kOwner)), QStringLiteral("t2"))
        << "an empty answer still stores its token";
}

// The journal entry is settled as usual, but the token is withheld. Keeping t1 would make the next
// pull start there and miss whatever the service already held.
TEST_F(WorkspaceSyncApplierTest, APushBeforeAnyCompletedPullStoresNoTokenSoTheNextPullAsksForEverything) {
    run(store().enqueueGroupUpsert(kOwner, QStringLiteral("g1"), QStringLiteral("Team"), 1, at(10)));
    push(run(store().pendingJournal(kOwner)),
         APIWorkspacePush{{QStringLiteral("g1")}, {}, QStringLiteral("t1")});

    EXPECT_TRUE(run(store().pendingChanges(kOwner)).isEmpty());
    EXPECT_EQ(run(store().syncToken(kOwner)), std::nullopt);
}

TEST_F(WorkspaceSyncApplierTest, APullThatCannotBeAppliedChangesNothingItsTokenIncluded) {
    // Sets up a name and a token that must both survive each failing pull below.
    pull({change(APIWorkspaceEntity::group, QStringLiteral("g1"), {{QStringLiteral("name"), text("Kept")}})},
         QStringLiteral("t-before"));
    struct Case {
        const char* name;
        APIWorkspaceChange poison;
        WorkspaceStoreError::Kind kind;
    };
    // A new note needs its duration and a full start time; a date without a time counts as
    // missing. No n9 row exists that could supply them.
    APIJSONObject noDuration = completeNote();
    noDuration.remove(QStringLiteral("duration_seconds"));
    APIJSONObject badStart = completeNote();
    badStart.insert(QStringLiteral("started_at"), text("2026-01-01"));
    const Case cases[] = {
        {"note without a duration", change(APIWorkspaceEntity::note, QStringLiteral("n9"), noDuration),
         WorkspaceStoreError::Kind::incompleteNoteChange},
        {"note with a date-only start", change(APIWorkspaceEntity::note, QStringLiteral("n9"), badStart),
         WorkspaceStoreError::Kind::incompleteNoteChange},
        {"skill without a prompt",
         change(APIWorkspaceEntity::skill, QStringLiteral("s9"), {{QStringLiteral("name"), text("N")}}),
         WorkspaceStoreError::Kind::incompleteSkillChange},
        {"group without a name",
         change(APIWorkspaceEntity::group, QStringLiteral("g9"),
                {{QStringLiteral("position"), APIJSONValue::number(1)}}),
         WorkspaceStoreError::Kind::incompleteGroupChange},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const quint64 generation = run(store().syncGeneration(kOwner));
        // The valid change to g1 comes before the bad one, so a store that wrote changes one by
        // one would leave the name "Lost" behind. Seeing "Kept" shows that the whole pull is
        // undone.
        const std::optional<WorkspaceStoreError> error = storeError(
            store().applyPull(kOwner, generation,
                              APIWorkspacePull{{change(APIWorkspaceEntity::group, QStringLiteral("g1"),
                                                       {{QStringLiteral("name"), text("Lost")}}),
                                                c.poison},
                                               QStringLiteral("t-after")}));
        ASSERT_TRUE(error);
        EXPECT_EQ(error->kind(), c.kind);
        // The error names the entity that could not be applied, not the valid one before it.
        EXPECT_EQ(error->payload(), c.poison.id);
        EXPECT_EQ(run(store().syncToken(kOwner)), QStringLiteral("t-before"));
        ASSERT_EQ(run(store().cachedGroups(kOwner)).size(), 1);
        EXPECT_EQ(run(store().cachedGroups(kOwner))[0].name, QStringLiteral("Kept"));
    }
}

// Three pulls in turn show the three things a field can do: be absent and keep the stored value,
// be null and clear it, or carry a value and replace it.
TEST_F(WorkspaceSyncApplierTest, PulledNoteFieldsMergeOverTheStoredRow) {
    APINote stored = sampleNote(QStringLiteral("n1"), at(0));
    stored.groupID = QStringLiteral("g-old");
    run(store().cacheFullNote(kOwner, stored));

    // Carries a title and nothing else, which is enough because the row already exists. The full
    // note has to take the new title as well, or list and detail would disagree.
    pull({change(APIWorkspaceEntity::note, QStringLiteral("n1"),
                 {{QStringLiteral("title"), text("New title")}}, at(77))});
    WorkspaceCachedNote merged = note(QStringLiteral("n1"));
    EXPECT_EQ(merged.summary.title, QStringLiteral("New title"));
    EXPECT_EQ(merged.summary.clientID, stored.clientID) << "an absent client_id keeps the stored one";
    EXPECT_EQ(merged.summary.groupID, QStringLiteral("g-old"));
    EXPECT_EQ(merged.summary.updatedAt, at(77)) << "without updated_at the change's own time stamps the row";
    EXPECT_EQ(merged.summary.hasSummary, true);
    ASSERT_TRUE(merged.fullNote);
    EXPECT_EQ(merged.fullNote->title, QStringLiteral("New title"));
    EXPECT_TRUE(merged.fullNote->summary.has_value());

    // Null is an instruction here, unlike the absent fields of the pull before: both ids are
    // removed. The change also brings its own updated_at, which takes precedence over the change's
    // time.
    pull({change(APIWorkspaceEntity::note, QStringLiteral("n1"),
                 {{QStringLiteral("client_id"), APIJSONValue::null()},
                  {QStringLiteral("group_id"), APIJSONValue::null()},
                  {QStringLiteral("has_summary"), text("true")},
                  {QStringLiteral("updated_at"), text("2026-01-02T00:00:00.500Z")}})});
    merged = note(QStringLiteral("n1"));
    EXPECT_EQ(merged.summary.clientID, std::nullopt);
    EXPECT_EQ(merged.summary.groupID, std::nullopt);
    EXPECT_EQ(merged.summary.hasSummary, true) << "a string is no flag";
    // Midnight of 2 January is 1767225600 + 86400 = 1767312000 seconds, and the .500 adds 500 ms,
    // so fractions of a second are kept.
    EXPECT_EQ(merged.summary.updatedAt, QDateTime::fromMSecsSinceEpoch(1767312000500, Qt::UTC));

    // Clearing the flag must also drop the summary inside the cached full note; otherwise row and
    // body would contradict each other.
    pull({change(APIWorkspaceEntity::note, QStringLiteral("n1"),
                 {{QStringLiteral("has_summary"), APIJSONValue::boolean(false)}})});
    merged = note(QStringLiteral("n1"));
    EXPECT_EQ(merged.summary.hasSummary, false);
    ASSERT_TRUE(merged.fullNote);
    EXPECT_FALSE(merged.fullNote->summary.has_value());
}

TEST_F(WorkspaceSyncApplierTest, ArchivedAcceptsTheUsualSpellingsOfAFlag) {
    struct Case {
        APIJSONValue value;
        bool expected;
    };
    // Booleans, numbers and the words true, false, 1 and 0 in either case are read as flags, with
    // -0.0 equal to 0. The last three values are no flag, so they leave the stored one, which the
    // loop sets to true beforehand.
    const Case cases[] = {
        {APIJSONValue::boolean(true), true},
        {APIJSONValue::number(1), true},
        {text("1"), true},
        {text("TRUE"), true},
        {APIJSONValue::boolean(false), false},
        {APIJSONValue::number(0), false},
        {APIJSONValue::number(-0.0), false},
        {text("0"), false},
        {text("False"), false},
        {text("yes"), true},
        {APIJSONValue::null(), true},
        {APIJSONValue::array({}), true},
    };
    // The pulls in the loop carry a single field, so the row has to exist before them.
    pull({change(APIWorkspaceEntity::note, QStringLiteral("n1"), completeNote())});
    for (const Case& c : cases) {
        SCOPED_TRACE(QJsonDocument(QJsonArray{c.value.toJson()}).toJson().toStdString());
        // Start from archived, so a value that keeps the stored flag reads true.
        pull({change(APIWorkspaceEntity::note, QStringLiteral("n1"),
                     {{QStringLiteral("archived"), APIJSONValue::boolean(true)}})});
        pull({change(APIWorkspaceEntity::note, QStringLiteral("n1"),
                     {{QStringLiteral("archived"), c.value}})});
        EXPECT_EQ(note(QStringLiteral("n1")).summary.archived, c.expected);
    }
}

TEST_F(WorkspaceSyncApplierTest, DeletionsAndRevivals) {
    // Deleting a note that was never cached must not leave a tombstone row behind.
    pull({change(APIWorkspaceEntity::note, QStringLiteral("absent"), {}, at(5), true)});
    Raw raw(databasePath());
    EXPECT_EQ(raw.value(QStringLiteral("SELECT COUNT(*) FROM workspace_notes")), QStringLiteral("0"));

    // Fixes the access time that caching the note writes to its row: at(30) is 1767225630.
    clock_->setNow(at(30));
    run(store().cacheFullNote(kOwner, sampleNote(QStringLiteral("n1"), at(0))));
    pull({change(APIWorkspaceEntity::group, QStringLiteral("g1"), {{QStringLiteral("name"), text("G")}})});
    run(store().enqueueNoteGroupAssignment(kOwner, QStringLiteral("n1"), QStringLiteral("g1"), at(31)));
    // Removing a group also takes its notes out of it, here one whose assignment is still in the
    // local journal.
    pull({change(APIWorkspaceEntity::group, QStringLiteral("g1"), {}, at(40), true)});
    EXPECT_EQ(note(QStringLiteral("n1")).summary.groupID, std::nullopt);

    // Made at at(41), while the pull below is dated at(1000), so the service's copy is newer than
    // the deletion and brings the note back.
    run(store().enqueueDeletion(kOwner, APIWorkspaceEntity::note, QStringLiteral("n1"), at(41)));
    // Moves the clock so that a revival which stamped the row anew would show 1767225690 and not
    // the earlier access time.
    clock_->setNow(at(90));
    pull({change(APIWorkspaceEntity::note, QStringLiteral("n1"), completeNote("Back"))});
    EXPECT_EQ(note(QStringLiteral("n1")).summary.title, QStringLiteral("Back"));
    EXPECT_EQ(raw.value(QStringLiteral("SELECT last_accessed FROM workspace_notes WHERE id = 'n1'")),
              QStringLiteral("1767225630.0"))
        << "a revived row keeps its last access";

    // A pull that brings a copy made before a deletion still waiting in the journal revives nothing.
    run(store().enqueueDeletion(kOwner, APIWorkspaceEntity::note, QStringLiteral("n1"), at(2000)));
    // This time the pulled copy is from at(1500) and the deletion from at(2000), so the deletion
    // wins.
    pull({change(APIWorkspaceEntity::note, QStringLiteral("n1"), completeNote("Stale"), at(1500))});
    // Joins the flag and the title in one string: "1Back" means still deleted and not overwritten
    // by "Stale".
    EXPECT_EQ(raw.value(QStringLiteral("SELECT deleted || title FROM workspace_notes WHERE id = 'n1'")),
              QStringLiteral("1Back"));
}

TEST_F(WorkspaceSyncApplierTest, SkillsGroupsAndRecordingsMergeByTheirOwnRules) {
    // The second change has neither prompt nor colour, yet it is accepted because it merges over
    // the row that the first one wrote in the same pull.
    pull({change(APIWorkspaceEntity::skill, QStringLiteral("s1"),
                 {{QStringLiteral("name"), text("N")},
                  {QStringLiteral("prompt"), text("P")},
                  {QStringLiteral("color"), text("teal")}}),
          change(APIWorkspaceEntity::skill, QStringLiteral("s1"), {{QStringLiteral("name"), text("N2")}})});
    EXPECT_EQ(run(store().cachedSkills(kOwner)).value(0).color, QStringLiteral("teal"));
    // An explicit null removes the colour, while the name, which is absent here, stays N2.
    pull({change(APIWorkspaceEntity::skill, QStringLiteral("s1"),
                 {{QStringLiteral("color"), APIJSONValue::null()}})});
    EXPECT_EQ(run(store().cachedSkills(kOwner)).value(0).color, std::nullopt);
    EXPECT_EQ(run(store().cachedSkills(kOwner)).value(0).name, QStringLiteral("N2"));

    struct PositionCase {
        std::optional<APIJSONValue> position;
        qint64 expected;
    };
    // Fractions are cut towards zero, so -2.9 becomes -2 where rounding down would give -3. A
    // value too large for 64 bits stops at the maximum, and a missing position counts as 0.
    const PositionCase positions[] = {
        {std::nullopt, 0},
        {APIJSONValue::number(2.9), 2},
        {APIJSONValue::number(-2.9), -2},
        {APIJSONValue::number(1e300), std::numeric_limits<qint64>::max()},
    };
    int index = 0;
    for (const PositionCase& c : positions) {
        // A fresh id for each case, so a missing position cannot inherit one from an earlier row.
        const QString id = QStringLiteral("g%1").arg(index++);
        APIJSONObject fields{{QStringLiteral("name"), text("G")}};
        if (c.position)
            fields.insert(QStringLiteral("position"), *c.position);
        pull({change(APIWorkspaceEntity::group, id, fields)});
        // Groups of earlier cases stay in the cache, so the one under test is picked out by its
        // id.
        for (const WorkspaceCachedGroup& group : run(store().cachedGroups(kOwner))) {
            if (group.id == id) {
                EXPECT_EQ(group.position, c.expected) << id.toStdString();
            }
        }
    }

    const QUuid clientID = QUuid::fromString(QStringLiteral("7A1B2C3D-4E5F-4A6B-8C7D-9E0F1A2B3C4D"));
    // Dismissed before the pull brings the recording, so the incoming dismissed = false meets a
    // local decision that must outlast it.
    run(store().dismissCachedRecording(kOwner, clientID));
    const APIJSONObject recording{{QStringLiteral("client_id"), text("7A1B2C3D-4E5F-4A6B-8C7D-9E0F1A2B3C4D")},
                                  {QStringLiteral("state"), text("ready")},
                                  {QStringLiteral("dismissed"), APIJSONValue::boolean(false)},
                                  {QStringLiteral("recoverable"), APIJSONValue::boolean(false)},
                                  {QStringLiteral("audio_available"), APIJSONValue::boolean(true)},
                                  {QStringLiteral("accepted_bytes"), APIJSONValue::number(10)},
                                  {QStringLiteral("started_at"), text("2026-01-01T09:00:00Z")},
                                  {QStringLiteral("updated_at"), text("2026-01-01T10:00:00Z")}};
    // The change's own id is "ANY"; the row has to be keyed by the client_id field, and in lower
    // case, as the query below shows.
    pull({change(APIWorkspaceEntity::recording, QStringLiteral("ANY"), recording)});
    EXPECT_TRUE(run(store().cachedRecordings(kOwner)).isEmpty()) << "a local dismissal survives the update";
    Raw raw(databasePath());
    EXPECT_EQ(raw.value(QStringLiteral("SELECT client_id FROM workspace_recordings")),
              QStringLiteral("7a1b2c3d-4e5f-4a6b-8c7d-9e0f1a2b3c4d"));
    // The row keeps its snapshot although the list hides the recording. The query above has shown
    // that a row exists, so an empty result cannot pass for success here.
    EXPECT_NE(raw.value(QStringLiteral("SELECT snapshot IS NOT NULL FROM workspace_recordings")),
              QStringLiteral("0"));
    // A deletion carries no fields, so the id itself names the recording. It comes in upper case
    // and still has to match the lower-case key.
    pull({change(APIWorkspaceEntity::recording, QStringLiteral("7A1B2C3D-4E5F-4A6B-8C7D-9E0F1A2B3C4D"), {},
                 at(1), true)});
    EXPECT_EQ(raw.value(QStringLiteral("SELECT COUNT(*) FROM workspace_recordings")), QStringLiteral("0"));
}

} // namespace
} // namespace corvel::test
