#include "WorkspaceSyncFixture.h"

#include "foundation/AsyncResult.h"
#include "foundation/CancellationToken.h"
#include "foundation/LocalizationSupport.h"
#include "foundation/Text.h"
#include "support/LogCapture.h"

#include <QFile>

namespace corvel::test {
namespace {

class WorkspaceSyncEngineTest : public WorkspaceSyncFixture {
protected:
    // Flattens cached notes to "id=title" strings and sorts them, so expectations do not depend on
    // the order in which the store returns its rows.
    QStringList cachedTitles(const QString& owner = kOwner) {
        QStringList titles;
        for (const WorkspaceCachedNote& note : run(store().cachedNotes(owner)))
            titles.append(note.summary.id + QLatin1Char('=') + note.summary.title);
        titles.sort();
        return titles;
    }
};

TEST_F(WorkspaceSyncEngineTest, AFirstSyncPullsTheWholeWorkspaceAndTheNextOneOnlyWhatChanged) {
    serviceNote(QStringLiteral("n1"), QStringLiteral("Stand-up"), at(10));
    serviceNote(QStringLiteral("n2"), QStringLiteral("Planning"), at(11));
    workspace_.editFromAnotherDevice(
        kOwner, QStringLiteral("group"), QStringLiteral("g1"),
        QJsonObject{{QStringLiteral("name"), QStringLiteral("Team")}, {QStringLiteral("position"), 2}},
        at(12));
    // n0 comes without fields and with the final flag set. It counts among the four pulled changes
    // (n1, n2, g1, n0) but must appear neither in updatedNoteIDs nor in the cached titles.
    workspace_.editFromAnotherDevice(kOwner, QStringLiteral("note"), QStringLiteral("n0"), {}, at(13), true);

    const WorkspaceSyncResult first = run(engine().sync());
    // Without a stored token the query has no "since" part, which is what makes the service send
    // the whole workspace.
    EXPECT_EQ(service_->requestsTo("GET", QStringLiteral("/v1/sync")).value(0).query,
              QStringLiteral("entities=note,skill,group,recording"));
    EXPECT_EQ(pushes(), 0) << "nothing pending, nothing pushed";
    EXPECT_EQ(first.pushedChangeCount, 0);
    EXPECT_EQ(first.pulledChangeCount, 4);
    EXPECT_EQ(first.updatedNoteIDs, (QSet<QString>{QStringLiteral("n1"), QStringLiteral("n2")}));
    EXPECT_EQ(cachedTitles(), (QStringList{QStringLiteral("n1=Stand-up"), QStringLiteral("n2=Planning")}));
    EXPECT_EQ(run(store().cachedGroups(kOwner)).value(0).position, 2);
    // The token in the result must be the one stored, because the next sync builds its "since"
    // query from the store.
    EXPECT_EQ(run(store().syncToken(kOwner)), first.syncToken);

    serviceNote(QStringLiteral("n2"), QStringLiteral("Planning v2"), at(20));
    const WorkspaceSyncResult second = run(engine().sync());
    EXPECT_TRUE(service_->requestsTo("GET", QStringLiteral("/v1/sync"))
                    .value(1)
                    .query.startsWith(QStringLiteral("since=")));
    // Only n2 was edited after the first token, so one change comes back, and n1 has to survive in
    // the cache without being sent again.
    EXPECT_EQ(second.pulledChangeCount, 1);
    EXPECT_EQ(cachedTitles(), (QStringList{QStringLiteral("n1=Stand-up"), QStringLiteral("n2=Planning v2")}));
}

TEST_F(WorkspaceSyncEngineTest, OfflineEditsKeepOneJournalRowPerEntityAndReachTheServiceOnce) {
    serviceNote(QStringLiteral("n1"), QStringLiteral("Stand-up"), at(1));
    run(engine().sync());
    // The fault is scripted for 100 uses so that it outlasts the syncs attempted by the five queue
    // calls below; otherwise an early success would empty the journal halfway through.
    service_->scriptFault(
        "POST", QStringLiteral("/v1/sync"),
        standin::StandInFault::error(503, QStringLiteral("unavailable"), QStringLiteral("down"), true), 100);
    // The group is created and later deleted, and the note is renamed, archived and assigned to
    // the group. Later edits fold into the entity's existing row, so five calls leave two rows.
    run(engine().queueGroupUpsert(QStringLiteral("g1"), QStringLiteral("Team"), 1, at(100)));
    run(engine().queueNoteEdit(QStringLiteral("n1"), QStringLiteral("Renamed"), std::nullopt, at(101)));
    run(engine().queueNoteEdit(QStringLiteral("n1"), std::nullopt, true, at(102)));
    run(engine().queueNoteGroupAssignment(QStringLiteral("n1"), QStringLiteral("g1"), at(103)));
    run(engine().queueGroupDeletion(QStringLiteral("g1"), at(104)));
    EXPECT_EQ(run(store().pendingChanges(kOwner)).size(), 2) << "one row for the note, one for the group";
    // Edits show in the cache at once, even though no push has succeeded yet.
    EXPECT_EQ(run(store().cachedNote(kOwner, QStringLiteral("n1")))->summary.archived, true);
    // The one pull counted here is from the sync before the fault was scripted.
    EXPECT_EQ(pulls(), 1) << "a failed push means no pull";

    service_->clearFaults();
    // Starts the request counts again from zero, so the push and pull counts below cover only the
    // three overlapping syncs.
    service_->clearRequests();
    // All three are started before any is waited for, so the later two join the run of the first
    // and receive its result instead of sending requests of their own.
    auto a = startTask(engine().sync());
    auto b = startTask(engine().sync());
    auto c = startTask(engine().sync());
    ASSERT_TRUE(spinUntil([&] { return a->done() && b->done() && c->done(); }));
    ASSERT_TRUE(a->value && b->value && c->value);
    EXPECT_EQ(*a->value, *b->value);
    EXPECT_EQ(*a->value, *c->value);
    EXPECT_EQ(a->value->pushedChangeCount, 2);
    EXPECT_EQ(pushes(), 1);
    EXPECT_EQ(pulls(), 1);

    const standin::StandInWorkspace::Entity* note =
        workspace_.entity(kOwner, QStringLiteral("note"), QStringLiteral("n1"));
    ASSERT_NE(note, nullptr);
    EXPECT_EQ(note->fields.value(QStringLiteral("title")).value.toString(), QStringLiteral("Renamed"));
    EXPECT_EQ(note->fields.value(QStringLiteral("archived")).value.toBool(), true);
    // The rename, the archiving and the group assignment arrived as one merged change, not as
    // three.
    EXPECT_EQ(note->appliedPushes, 1);
    const standin::StandInWorkspace::Entity* group =
        workspace_.entity(kOwner, QStringLiteral("group"), QStringLiteral("g1"));
    ASSERT_NE(group, nullptr);
    // The group was created and deleted offline, and its single row ends as a deletion, so that is
    // what the service records.
    EXPECT_TRUE(group->deleted);
    EXPECT_TRUE(run(store().pendingChanges(kOwner)).isEmpty());
    run(engine().sync());
    EXPECT_EQ(pushes(), 1) << "nothing is pushed twice";
}

TEST_F(WorkspaceSyncEngineTest, AnEditMadeWhileThePushAnswerIsHeldGoesWithTheNextPush) {
    serviceNote(QStringLiteral("n1"), QStringLiteral("Stand-up"), at(1));
    run(engine().sync());
    workspace_.setPushAnswer(standin::StandInWorkspace::PushAnswer::hold);
    // Goes through the store, not the engine, so that no sync starts here and the one launched
    // next is the only one running.
    run(store().enqueueNoteEdit(kOwner, QStringLiteral("n1"), QStringLiteral("First"), std::nullopt, at(50)));
    auto syncing = startTask(engine().sync());
    // Once the service holds the push, the sync has already read and sent the "First" copy.
    // Editing before this point could slip the new title into the same push.
    ASSERT_TRUE(spinUntil([&] { return workspace_.heldPushes() == 1; }));
    // Same date as the pushed copy: only the revision tells the two apart.
    auto editing = startTask(
        engine().queueNoteEdit(QStringLiteral("n1"), QStringLiteral("Second"), std::nullopt, at(50)));
    // The second edit updates the same journal row and raises its revision to 2. Waiting for that
    // guarantees the edit overlaps the held push; releasing earlier could let the sync finish
    // first.
    ASSERT_TRUE(spinUntil([&] { return run(store().pendingJournal(kOwner)).value(0).revision == 2; }));
    // Switched back before the release so that the follow-up push is answered at once; left on
    // hold, the second edit's task would not finish.
    workspace_.setPushAnswer(standin::StandInWorkspace::PushAnswer::normal);
    workspace_.releaseHeldPushes();
    ASSERT_TRUE(spinUntil([&] { return syncing->done() && editing->done(); }));
    EXPECT_TRUE(syncing->value.has_value());
    EXPECT_EQ(syncing->value->pushedChangeCount, 1) << "the running sync pushed the copy it had read";
    EXPECT_EQ(pushes(), 2) << "the newer copy went with one more sync once the running one ended";
    // The answer to the first push acknowledges revision 1 only. Had it cleared the row regardless
    // of revision, "Second" would have been lost before it was sent.
    EXPECT_TRUE(run(store().pendingChanges(kOwner)).isEmpty());
    EXPECT_EQ(workspace_.entity(kOwner, QStringLiteral("note"), QStringLiteral("n1"))
                  ->fields.value(QStringLiteral("title"))
                  .value,
              QJsonValue(QStringLiteral("Second")));
    EXPECT_EQ(cachedTitles(), QStringList{QStringLiteral("n1=Second")});
}

TEST_F(WorkspaceSyncEngineTest, ARenameMadeWhileASyncIsOutOutlivesThatSyncsOlderPull) {
    // The sync is out (its push answer held) when the note is renamed; the note changed at the service
    // before that, so the sync's pull carries it. A change older than the rename leaves the renamed
    // row alone and the rename reaches the service with the next sync; a newer one wins both places.
    struct Case {
        const char* name;
        // Compared with the rename's date of 100: 60 is older, so the rename wins, and 150 is
        // newer, so the service's title wins and one conflict is reported.
        int serviceEditAt;
        const char* serviceTitle;
        const char* expectedTitle;
        int expectedConflicts;
    };
    const Case cases[] = {
        {"older service change", 60, "Stand-up", "Renamed", 0},
        {"newer service change", 150, "Theirs", "Theirs", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The service and the store carry over from one case to the next, so each case gets its
        // own ids, such as n-60 and n-150.
        const QString id = QStringLiteral("n-%1").arg(c.serviceEditAt);
        const QString group = QStringLiteral("g-%1").arg(c.serviceEditAt);
        serviceNote(id, QStringLiteral("Stand-up"), at(1));
        run(engine().sync());
        // A sync with nothing pending sends no push, so there would be nothing to hold. A group
        // change supplies one while leaving the note without any pending edit.
        run(store().enqueueGroupUpsert(kOwner, group, QStringLiteral("Team"), 1, at(40)));
        workspace_.setPushAnswer(standin::StandInWorkspace::PushAnswer::hold);
        auto syncing = startTask(engine().sync());
        ASSERT_TRUE(spinUntil([&] { return workspace_.heldPushes() == 1; }));
        // Lands after the push went out and before the pull that follows it, so this same sync
        // brings the change back. In the older case the title stays "Stand-up" and only the date
        // moves.
        serviceNote(id, QString::fromUtf8(c.serviceTitle), at(c.serviceEditAt));
        // The service's counter keeps adding up over both cases, so only the difference is
        // compared later.
        const int conflictsBefore = workspace_.conflictsReported();

        auto renaming =
            startTask(engine().queueNoteEdit(id, QStringLiteral("Renamed"), std::nullopt, at(100)));
        // The rename must be in the cache before the push is released; otherwise the pull would
        // have no local edit to weigh its change against.
        ASSERT_TRUE(spinUntil(
            [&] { return run(store().cachedNote(kOwner, id))->summary.title == QStringLiteral("Renamed"); }));
        // The running sync's answer comes; the sync that follows it for the rename is held in turn, so
        // the row is seen as the running sync's pull left it.
        workspace_.releaseHeldPushes();
        // The hold is still in force, so a held push counted after the first sync is done can only
        // be the one carrying the rename.
        ASSERT_TRUE(spinUntil([&] { return syncing->done() && workspace_.heldPushes() == 1; }));
        ASSERT_TRUE(syncing->value.has_value());
        EXPECT_EQ(run(store().cachedNote(kOwner, id))->summary.title, QString::fromUtf8(c.expectedTitle))
            << "as the running sync's pull left it";
        workspace_.setPushAnswer(standin::StandInWorkspace::PushAnswer::normal);
        workspace_.releaseHeldPushes();
        ASSERT_TRUE(spinUntil([&] { return renaming->done(); }));
        EXPECT_TRUE(renaming->value.has_value());

        EXPECT_EQ(run(store().cachedNote(kOwner, id))->summary.title, QString::fromUtf8(c.expectedTitle));
        EXPECT_EQ(workspace_.entity(kOwner, QStringLiteral("note"), id)
                      ->fields.value(QStringLiteral("title"))
                      .value,
                  QJsonValue(QString::fromUtf8(c.expectedTitle)));
        // For the newer change the pull already replaced the cached title, yet the rename was
        // still pushed, and its refusal is the one conflict counted here.
        EXPECT_EQ(workspace_.conflictsReported() - conflictsBefore, c.expectedConflicts);
        EXPECT_TRUE(run(store().pendingChanges(kOwner)).isEmpty());
        run(engine().sync());
        EXPECT_EQ(run(store().cachedNote(kOwner, id))->summary.title, QString::fromUtf8(c.expectedTitle))
            << "a later sync keeps it";
    }
}

TEST_F(WorkspaceSyncEngineTest, AConflictWithAnotherDevicesNewerEditIsRecordedOnce) {
    serviceNote(QStringLiteral("n1"), QStringLiteral("Stand-up"), at(1));
    run(engine().sync());
    // Made after the first sync, so the local cache still shows "Stand-up" when the user's own
    // edit is queued.
    serviceNote(QStringLiteral("n1"), QStringLiteral("Theirs"), at(200));
    // The queue call runs a sync itself: the edit dated 100 is pushed, loses to the one dated 200,
    // and the conflict is stored.
    run(engine().queueNoteEdit(QStringLiteral("n1"), QStringLiteral("Ours"), std::nullopt, at(100)));
    const WorkspaceSyncResult again = run(engine().sync());
    // This sync has nothing left to push, and the service has reported a single conflict in total,
    // so the count also covers a conflict recorded by an earlier sync.
    EXPECT_EQ(again.conflictCount, 1);
    EXPECT_EQ(workspace_.conflictsReported(), 1);
    EXPECT_TRUE(run(store().pendingChanges(kOwner)).isEmpty()) << "a conflict acknowledges the change";
    const QList<APIWorkspaceConflict> conflicts = run(store().conflicts(kOwner));
    ASSERT_EQ(conflicts.size(), 1);
    EXPECT_EQ(conflicts[0].field, QStringLiteral("title"));
    EXPECT_EQ(cachedTitles(), QStringList{QStringLiteral("n1=Theirs")});
}

TEST_F(WorkspaceSyncEngineTest, AFailedSyncReachesEveryWaiterAndIsLoggedOnce) {
    run(store().enqueueNoteEdit(kOwner, QStringLiteral("n1"), QStringLiteral("T"), std::nullopt, at(1)));
    service_->scriptFault(
        "POST", QStringLiteral("/v1/sync"),
        standin::StandInFault::error(503, QStringLiteral("unavailable"), QStringLiteral("down"), true));
    // Created before the syncs start so that the log line of their shared failure is captured.
    LogCapture logs;
    auto a = startTask(engine().sync());
    auto b = startTask(engine().sync());
    ASSERT_TRUE(spinUntil([&] { return a->done() && b->done(); }));
    // Both callers wait on one run, so its error has to be handed to each of them, while the
    // single log line below shows that the run itself failed once.
    EXPECT_TRUE(a->errorAs<APIError>() && b->errorAs<APIError>());
    EXPECT_EQ(logs.matching(QStringLiteral("Workspace sync deferred: ")).size(), 1);
    // The failed push ends the run before any pull, so no token is stored and the edit stays in
    // the journal for a later attempt.
    EXPECT_EQ(pulls(), 0);
    EXPECT_EQ(run(store().pendingChanges(kOwner)).size(), 1);
    EXPECT_EQ(run(store().syncToken(kOwner)), std::nullopt);
}

TEST_F(WorkspaceSyncEngineTest, SyncsAreSharedPerOwnerAndStopAtTheirOwnersSignOut) {
    serviceNote(QStringLiteral("n1"), QStringLiteral("Mine"), at(1));
    serviceNote(QStringLiteral("o1"), QStringLiteral("Theirs"), at(1), kOtherOwner);
    run(store().enqueueNoteEdit(kOwner, QStringLiteral("n1"), QStringLiteral("Mine 2"), std::nullopt, at(5)));
    workspace_.setPushAnswer(standin::StandInWorkspace::PushAnswer::hold);
    auto mine = startTask(engine().sync());
    ASSERT_TRUE(spinUntil([&] { return workspace_.heldPushes() == 1; }));

    // Changes the signed-in owner while the first owner's push is still held; the next sync call
    // must start its own run for the new owner.
    signedInOwner_ = kOtherOwner;
    // Can finish although push answers are on hold, because this owner has no pending edits and
    // therefore goes straight to the pull.
    const WorkspaceSyncResult theirs = run(engine().sync());
    EXPECT_EQ(theirs.updatedNoteIDs, QSet<QString>{QStringLiteral("o1")}) << "another owner does not join";
    EXPECT_FALSE(mine->done());

    // The first owner signs out while its push is answered late.
    run(store().clearCachePreservingWAL(kOwner));
    workspace_.releaseHeldPushes();
    ASSERT_TRUE(spinUntil([&] { return mine->done(); }));
    const std::optional<WorkspaceStoreError> error = mine->errorAs<WorkspaceStoreError>();
    ASSERT_TRUE(error);
    // The late run ends with this error instead of writing rows or a token back into the cache
    // that was just cleared, as the next two checks confirm.
    EXPECT_EQ(error->kind(), WorkspaceStoreError::Kind::ownerCleared);
    EXPECT_TRUE(run(store().cachedNotes(kOwner)).isEmpty());
    EXPECT_EQ(run(store().syncToken(kOwner)), std::nullopt);
    EXPECT_EQ(run(store().pendingChanges(kOwner)).size(), 1) << "the journal outlives the sign-out";
    EXPECT_EQ(cachedTitles(kOtherOwner), QStringList{QStringLiteral("o1=Theirs")});
}

TEST_F(WorkspaceSyncEngineTest, QueueOperationsNeedAnOwnerAndSwallowSyncFailures) {
    signedInOwner_.clear();
    try {
        run(engine().queueGroupUpsert(QStringLiteral("g1"), QStringLiteral("G"), 3, at(1)));
        ADD_FAILURE() << "expected notAuthenticated";
    } catch (const APIError& error) {
        EXPECT_EQ(error.kind(), APIError::Kind::notAuthenticated);
    }
    // The missing owner is noticed before anything is journalled, so the refused call leaves no
    // row behind.
    EXPECT_TRUE(run(store().pendingChanges(kOwner)).isEmpty());

    signedInOwner_ = kOwner;
    // The network layer resends a request whose connection dropped, so every attempt drops.
    service_->scriptFault("POST", QStringLiteral("/v1/sync"), standin::StandInFault::drop(), 10);
    StoredNuvraSkill skill;
    skill.id = QUuid::fromString(QStringLiteral("{0d9e8f7a-6b5c-4d3e-a2f1-0e9d8c7b6a59}"));
    skill.title = QStringLiteral("Recap");
    skill.prompt = QStringLiteral("Sum it up");
    skill.color = AssistantSkillColor::Teal;
    skill.updatedAt = at(9);
    // Returns normally although its sync fails on the dropped connections; the change stays
    // pending, which the checks below read back.
    run(engine().queueSkillUpsert(skill));
    const QList<APIWorkspaceChange> pending = run(store().pendingChanges(kOwner));
    ASSERT_EQ(pending.size(), 1);
    // The id is journalled in upper case and without braces, whatever form the QUuid was parsed
    // from.
    EXPECT_EQ(pending[0].id, QStringLiteral("0D9E8F7A-6B5C-4D3E-A2F1-0E9D8C7B6A59"));
    EXPECT_EQ(pending[0].updatedAt, at(9));
    // The skill's title travels under "name" and its colour as lower-case text, while the date
    // sits on the change itself and not among the fields.
    EXPECT_EQ(pending[0].fields,
              (APIJSONObject{{QStringLiteral("name"), APIJSONValue::string(QStringLiteral("Recap"))},
                             {QStringLiteral("prompt"), APIJSONValue::string(QStringLiteral("Sum it up"))},
                             {QStringLiteral("color"), APIJSONValue::string(QStringLiteral("teal"))}}));
    service_->clearFaults();
    // With the faults cleared, the sync started by this call succeeds and delivers the deletion.
    run(engine().queueSkillDeletion(skill.id, at(10)));
    EXPECT_EQ(run(store().cachedSkills(kOwner)).size(), 0)
        << "the service's deletion came back with the pull";
    EXPECT_TRUE(workspace_.entity(kOwner, QStringLiteral("skill"), pending[0].id)->deleted);
}

TEST_F(WorkspaceSyncEngineTest, ACacheSetAsideIsRefilledByTheNextSyncFromTheStart) {
    serviceNote(QStringLiteral("n1"), QStringLiteral("Stand-up"), at(1));
    serviceNote(QStringLiteral("n2"), QStringLiteral("Planning"), at(2));
    run(engine().sync());
    // The engine works on the store through a pointer, so it goes first; the store must then be
    // gone before its file is overwritten.
    engine_.reset();
    store_.reset();
    {
        // The inner scope closes the file, and with it flushes the bytes, before a new store opens
        // the same path.
        QFile file(databasePath());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(QByteArray(4096, 'z'));
    }
    service_->clearRequests();
    // engine() and store() build fresh objects after the resets, so this sync meets the ruined
    // file in a newly opened store.
    run(engine().sync());
    // The token was lost together with the cache, so the query has no "since" part and both notes
    // come back, not only later changes.
    EXPECT_EQ(service_->requestsTo("GET", QStringLiteral("/v1/sync")).value(0).query,
              QStringLiteral("entities=note,skill,group,recording"));
    EXPECT_EQ(cachedTitles(), (QStringList{QStringLiteral("n1=Stand-up"), QStringLiteral("n2=Planning")}));
}

TEST_F(WorkspaceSyncEngineTest, APoisonedPullKeepsRowsAndTokenUntilTheServiceSendsSomethingElse) {
    serviceNote(QStringLiteral("n1"), QStringLiteral("Stand-up"), at(1));
    const WorkspaceSyncResult first = run(engine().sync());
    // An entity kind outside the four that the sync asks for. The error expected below concerns
    // the note, so this change must not be what stops the pull.
    workspace_.appendRawChange(
        kOwner, QJsonObject{{QStringLiteral("entity"), QStringLiteral("folder")},
                            {QStringLiteral("id"), QStringLiteral("f")},
                            {QStringLiteral("updated_at"), QStringLiteral("2026-01-01T00:00:00Z")}});
    // A note change with only a title, for a note that is not cached, cannot make a complete row
    // and fails the pull.
    workspace_.appendRawChange(
        kOwner, QJsonObject{{QStringLiteral("entity"), QStringLiteral("note")},
                            {QStringLiteral("id"), QStringLiteral("n9")},
                            {QStringLiteral("updated_at"), QStringLiteral("2026-01-01T00:00:00Z")},
                            {QStringLiteral("fields"),
                             QJsonObject{{QStringLiteral("title"), QStringLiteral("Half")}}}});
    // The second attempt shows that the failure leaves nothing behind: with the token unmoved the
    // same changes return, and the same error and the same rows are expected.
    for (int attempt = 0; attempt < 2; ++attempt) {
        try {
            run(engine().sync());
            ADD_FAILURE() << "expected the incomplete note to fail the pull";
        } catch (const WorkspaceStoreError& error) {
            EXPECT_EQ(error.kind(), WorkspaceStoreError::Kind::incompleteNoteChange);
        }
        EXPECT_EQ(run(store().syncToken(kOwner)), first.syncToken);
        EXPECT_EQ(cachedTitles(), QStringList{QStringLiteral("n1=Stand-up")});
    }
}

// The service hands back a change the cache refuses (a note change without start and duration) first
// at every pull, which keeps its token: syncing has stopped there. The user learns it once, with the
// note's title, after the same change stopped the pull three times; before, nothing was said.
TEST_F(WorkspaceSyncEngineTest, APullStoppedAgainAndAgainAtOneChangeIsToldOnceNamingTheNote) {
    serviceNote(QStringLiteral("n1"), QStringLiteral("Stand-up"), at(1));
    run(engine().sync());
    // What a title-only edit of a note the service never listed came back as.
    run(store().enqueueChange(
        kOwner, APIWorkspaceEntity::note, QStringLiteral("n9"), false, at(5),
        APIJSONObject{{QStringLiteral("title"), APIJSONValue::string(QStringLiteral("Renamed offline"))}}));
    // Picks the notices by their deduplication key, so other messages in the inbox cannot disturb
    // the count.
    const auto told = [this] {
        QStringList messages;
        for (const AppNotice& notice : notices_.inboxNotices()) {
            if (notice.deduplicationKey == QLatin1String("workspace-sync-stopped"))
                messages.append(notice.message);
        }
        return messages;
    };
    LogCapture log;
    for (int attempt = 1; attempt <= 5; ++attempt) {
        SCOPED_TRACE(attempt);
        EXPECT_THROW(run(engine().sync()), WorkspaceStoreError);
        // With a threshold of three, attempts 1 and 2 expect no notice, attempt 3 expects the
        // first one, and attempts 4 and 5 must not add another.
        EXPECT_EQ(told().size(), attempt < WorkspaceStore::kStuckPullFailures ? 0 : 1);
    }
    // Builds the text from the same localized string, so the test does not depend on the wording
    // or on the language in use.
    const QString expected = text::fillPlaceholders(
        LocalizationSupport::localizedString(QStringLiteral("workspace_sync_stopped_message"), *defaults_),
        {QStringLiteral("Renamed offline")});
    EXPECT_EQ(told(), QStringList{expected});
    EXPECT_EQ(log.messages(QStringLiteral("Network")).filter(QStringLiteral("workspace.sync_stopped")).size(),
              1);
}

TEST_F(WorkspaceSyncEngineTest, AnEngineReleasedMidAwaitLeavesItsRunningSyncWholeAndStartsNothing) {
    serviceNote(QStringLiteral("n1"), QStringLiteral("Stand-up"), at(1));
    run(engine().sync());
    run(store().enqueueNoteEdit(kOwner, QStringLiteral("n1"), QStringLiteral("Offline"), std::nullopt,
                                at(50)));
    workspace_.setPushAnswer(standin::StandInWorkspace::PushAnswer::hold);
    auto syncing = startTask(engine().sync());
    ASSERT_TRUE(spinUntil([&] { return workspace_.heldPushes() == 1; }));
    // Journalled while the push is out: it waits on the running sync.
    auto joining = startTask(engine().queueNoteEdit(QStringLiteral("n1"), std::nullopt, true, at(51)));
    // Ensures the archiving is journalled as a newer revision while the first push is out, so that
    // push cannot carry it.
    ASSERT_TRUE(spinUntil([&] { return run(store().pendingJournal(kOwner)).value(0).revision == 2; }));
    // Released while its journal write is still on the store's worker: no sync may follow it.
    auto late = startTask(engine().queueGroupUpsert(QStringLiteral("g1"), QStringLiteral("Team"), 1, at(52)));
    // Destroys the engine with three tasks in flight: one running a sync, one waiting on that
    // sync, and one still writing to the journal.
    engine_.reset();

    // An unwanted extra push would now be answered and show up in the count, instead of sitting
    // unnoticed on hold.
    workspace_.setPushAnswer(standin::StandInWorkspace::PushAnswer::normal);
    workspace_.releaseHeldPushes();
    ASSERT_TRUE(spinUntil([&] { return syncing->done() && joining->done() && late->done(); }));
    ASSERT_TRUE(syncing->value.has_value()) << "the sync holds what it needs, not the engine";
    EXPECT_EQ(syncing->value->pushedChangeCount, 1);
    EXPECT_TRUE(joining->value.has_value());
    EXPECT_TRUE(late->value.has_value());
    // The condition cannot become true, so this merely keeps spinning until the time limit, giving
    // a stray sync the chance to show itself before pushes are counted.
    spinUntil([] { return false; }, 200);
    EXPECT_EQ(pushes(), 1) << "nothing was pushed after the engine went";
    EXPECT_EQ(cachedTitles(), QStringList{QStringLiteral("n1=Offline")});
    // The two rows are the archiving of n1 and the creation of g1, both journalled after the first
    // push had been read.
    EXPECT_EQ(run(store().pendingChanges(kOwner)).size(), 2) << "the later edits wait in the journal";
}

TEST_F(WorkspaceSyncEngineTest, AnEngineReleasedWhileItsOwnerIsAskedForSendsNothing) {
    run(store().enqueueNoteEdit(kOwner, QStringLiteral("n1"), QStringLiteral("T"), std::nullopt, at(1)));
    AsyncResult<void> ownerKnown;
    // Keeps the owner lookup suspended until setValue() is called, so that both engine calls are
    // still waiting for their owner when the engine is destroyed.
    WorkspaceSyncEngine::StringProvider slowOwner = [ownerKnown]() -> QCoro::Task<QString> {
        co_await ownerKnown;
        co_return kOwner;
    };
    auto engine = std::make_unique<WorkspaceSyncEngine>(client_, &store(), tokenProvider(), slowOwner);
    auto syncing = startTask(engine->sync());
    auto queued = startTask(engine->queueNoteDeletion(QStringLiteral("n1"), at(2)));
    // The order matters: the engine goes first, and only then does the owner become known, so both
    // tasks resume without an engine.
    engine.reset();
    ownerKnown.setValue();
    ASSERT_TRUE(spinUntil([&] { return syncing->done() && queued->done(); }));
    // The plain sync has nothing to deliver without its engine and reports cancellation, whereas
    // the queued deletion still completes its journal write.
    EXPECT_TRUE(syncing->errorAs<CancellationError>());
    EXPECT_TRUE(queued->value.has_value()) << "the deletion itself is journalled";
    spinUntil([] { return false; }, 200);
    EXPECT_EQ(pushes(), 0);
    EXPECT_EQ(pulls(), 0);
    // The deletion took over the row of the earlier title edit, so one pending change remains and
    // it is marked deleted.
    ASSERT_EQ(run(store().pendingChanges(kOwner)).size(), 1);
    EXPECT_TRUE(run(store().pendingChanges(kOwner))[0].deleted);
}

} // namespace
} // namespace corvel::test
