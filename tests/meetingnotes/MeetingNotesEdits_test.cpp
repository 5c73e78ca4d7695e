#include "MeetingNotesViewModelFixture.h"

#include "foundation/LocalizationSupport.h"

#include <QDirIterator>

#include <functional>

#include <gtest/gtest.h>

namespace corvel::test {
namespace {

// Adds lookups of model rows, journal entries and cached groups to the shared fixture. row and
// reloadAndWait go through model_, so makeModel has to run before either is used.
class MeetingNotesEditsTest : public MeetingNotesViewModelFixture {
protected:
    QString plainText(const char* key) const {
        return LocalizationSupport::localizedString(QString::fromLatin1(key), *defaults_)
            .replace(QStringLiteral("%@"), QString())
            .trimmed();
    }
    // Gives nullptr when no row has the id, so a wait tests the pointer before it reads through
    // it. Look the row up again after a reload instead of keeping the pointer, because it points
    // at an element of a list that a reload replaces.
    const MeetingNoteItem* row(const QString& id) const {
        for (const MeetingNoteItem& item : model_->notes()) {
            if (item.id() == id) {
                return &item;
            }
        }
        return nullptr;
    }
    bool reloadAndWait() {
        model_->reloadNotes();
        return waitForList();
    }
    // Counts the changes the store still holds for the service. An edit that has been pushed and
    // accepted leaves 0; one whose push failed stays and is counted.
    int journalRows() { return static_cast<int>(run(store().pendingJournal(kOwner)).size()); }
    // The groups as the cache holds them, in their order.
    QList<MeetingNoteGroup> workspaceGroups() {
        // Converted to the model's own group type, so that one predicate can judge both the cache
        // and the lists the model publishes.
        QList<MeetingNoteGroup> groups;
        for (const WorkspaceCachedGroup& group : run(store().cachedGroups(kOwner))) {
            groups.append(MeetingNoteGroup{group.id, group.name, group.position});
        }
        return groups;
    }
};

// The row id of an unlinked local note is its path. The rename rewrites the title inside a.md and
// keeps the file name, which is why the selection by id survives it.
TEST_F(MeetingNotesEditsTest, ALocalRenameRewritesTheFileAndStaysSelected) {
    const QString a = writeNote("a.md", "Old", "2026-01-01T09:00:00Z");
    writeNote("b.md", "Newer", "2026-01-02T09:00:00Z");
    MeetingNotesViewModel& model = makeModel(false);
    ASSERT_TRUE(reloadAndWait());
    model.setSelectedNoteID(a);
    ASSERT_TRUE(waitForDetail());

    model.updateSelectedNoteTitle(QStringLiteral("  Old \n")); // trims to the same title: nothing
    model.updateSelectedNoteTitle(QStringLiteral("   "));
    // The condition can't come true, so this just runs the event loop for 50 ms. A rename wrongly
    // started by one of the two calls above gets that time to begin a reload.
    spinUntil([] { return false; }, 50);
    EXPECT_FALSE(model.isLoading());

    model.updateSelectedNoteTitle(QStringLiteral(" New title "));
    // A local rename does not raise the flag, unlike the workspace rename further down, which has
    // it set as soon as the call returns.
    EXPECT_FALSE(model.isMutatingNote());
    ASSERT_TRUE(spinUntil([&] { return row(a) && row(a)->title == QStringLiteral("New title"); }));
    EXPECT_EQ(model.selectedNoteID(), a);
    // The rewritten file is read again for the open note, so the detail has to settle before its
    // title is compared with the one in the list.
    ASSERT_TRUE(waitForDetail());
    EXPECT_EQ(model.selectedDetail()->item.title, QStringLiteral("New title"));
}

// A note file names a service note the service no longer lists (deleted elsewhere): its rename
// stays in the file. Before, a title-only change was pushed, the service handed it back as a note
// change without title, start and duration, and every later pull stopped at it.
TEST_F(MeetingNotesEditsTest, ARenameOfANoteTheCacheDoesNotHoldStaysLocalAndPullsGoOn) {
    // The cache needs some other note, so that srv-gone is missing from a filled cache and not
    // just from an empty one.
    serviceNote(QStringLiteral("srv-1"), QStringLiteral("Kept"), at(10));
    syncCache();
    const QString file = writeNote("gone.md", "Old", "2026-01-01T09:00:00Z", QStringLiteral("srv-gone"));
    MeetingNotesViewModel& model = makeModel(true);
    ASSERT_TRUE(reloadAndWait());
    const QString id = QStringLiteral("workspace:srv-gone");
    ASSERT_NE(row(id), nullptr) << rowIDs().join(u',').toStdString();
    // A local URL shows that the row comes from the file, although its id has the workspace form.
    // The rename has to follow the file and not the id.
    ASSERT_TRUE(row(id)->url.isLocalFile());
    model.setSelectedNoteID(id);
    ASSERT_TRUE(waitForDetail());
    // Taken after the first sync and the reload, so that only pushes caused by the rename would
    // raise the count.
    const int pushesBefore = pushes();

    model.updateSelectedNoteTitle(QStringLiteral("New"));
    ASSERT_TRUE(spinUntil([&] { return row(id) && row(id)->title == QStringLiteral("New"); }));
    // A push would run inside a sync. Waiting until the engine is idle keeps the two checks below
    // from passing merely because they ran too early.
    ASSERT_TRUE(spinUntil([&] { return !engine().isSyncing(kOwner); }));
    EXPECT_EQ(journalRows(), 0);
    EXPECT_EQ(pushes(), pushesBefore);
    // Read from disk and not through the model, because a title changed only in memory would
    // satisfy the wait above as well.
    QFile written(file);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    EXPECT_TRUE(written.readAll().startsWith("# New\n"));
    // One pull could pass and still leave behind a state that stops the next one, so two are run.
    // A failed sync would come out of run as an exception.
    for (int pull = 0; pull < 2; ++pull) {
        EXPECT_NO_THROW(run(engine().sync()));
    }
}

// The archive is requested without waiting for the rename, so the two operations meet on one file.
// If the rename wrote to the old path after the move, a.md would exist twice: in the recordings
// folder and in Archive.
TEST_F(MeetingNotesEditsTest, RenameAndArchiveOfOneNoteLeaveOneFile) {
    const QString a = writeNote("a.md", "Old", "2026-01-01T09:00:00Z");
    MeetingNotesViewModel& model = makeModel(false);
    ASSERT_TRUE(reloadAndWait());
    model.setSelectedNoteID(a);
    ASSERT_TRUE(waitForDetail());
    model.updateSelectedNoteTitle(QStringLiteral("Renamed"));
    model.requestArchive(*model.selectedNote());
    model.confirmPendingConfirmation();
    ASSERT_TRUE(spinUntil([&] { return !model.isMutatingNote() && !model.isLoading(); }));
    // A late write by the rename sets neither flag, so it can't be awaited by name. The extra 200
    // ms let it land before the files are counted.
    spinUntil([] { return false; }, 200);
    QStringList notes;
    // Searches subfolders too, so that a copy left in the recordings folder and the one in Archive
    // would both be found. Comparing the whole list also catches a file under a new name.
    QDirIterator it(recordings_, {QStringLiteral("*.md")}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        notes.append(it.next());
    }
    EXPECT_EQ(notes, QStringList{recordings_ + QStringLiteral("/Archive/a.md")});
}

TEST_F(MeetingNotesEditsTest, AConfirmedArchiveMovesNoteAndAudioAndRefreshesOnlyTheHiddenList) {
    const QString a = writeNote("a.md", "A", "2026-01-01T09:00:00Z");
    // The recording belongs to the note by its base name: a.wav goes with a.md, and the archive
    // has to move both.
    QFile wav(recordings_ + QStringLiteral("/a.wav"));
    ASSERT_TRUE(wav.open(QIODevice::WriteOnly));
    wav.write("RIFF");
    wav.close();
    MeetingNotesViewModel& model = makeModel(false);
    ASSERT_TRUE(reloadAndWait());
    // A refresh request shows as a changed id, so the ids from before the archive are kept.
    // Afterwards the hidden list's id must differ and the main list's must be the same.
    const QUuid mainBefore = windowModel_->mainListRefreshRequestID();
    const QUuid hiddenBefore = windowModel_->hiddenListRefreshRequestID();

    model.requestArchive(*row(a));
    ASSERT_TRUE(model.pendingConfirmation());
    EXPECT_EQ(model.pendingConfirmation()->kind, MeetingNotesConfirmationKind::archive);
    // The move may be over before the confirmation returns: the flag is watched, not sampled.
    QList<bool> mutating;
    // Connected before the confirmation, since both changes may come during that call. The
    // expected record is true, then false; a second pair would mean the note was mutated twice.
    QObject::connect(&model, &MeetingNotesViewModel::isMutatingNoteChanged, &model,
                     [&] { mutating.append(model.isMutatingNote()); });
    model.confirmPendingConfirmation();
    EXPECT_FALSE(model.pendingConfirmation());
    ASSERT_TRUE(spinUntil([&] { return !model.isMutatingNote(); }));
    EXPECT_EQ(mutating, (QList<bool>{true, false}));
    EXPECT_TRUE(QFile::exists(recordings_ + QStringLiteral("/Archive/a.md")));
    EXPECT_TRUE(QFile::exists(recordings_ + QStringLiteral("/Archive/a.wav")));
    EXPECT_FALSE(QFile::exists(a));
    EXPECT_NE(windowModel_->hiddenListRefreshRequestID(), hiddenBefore);
    EXPECT_EQ(windowModel_->mainListRefreshRequestID(), mainBefore);
    // The archive also reloads the model's own list. Without this wait the old row could still be
    // there when the list is checked.
    ASSERT_TRUE(waitForList());
    EXPECT_TRUE(model.notes().isEmpty());

    // From the archive: deletion only there, and to the Trash of this user's data folder.
    model.setScope(MeetingNotesScope::Archived);
    ASSERT_TRUE(waitForList());
    // Must stop the test on failure, because first() on an empty list is not allowed.
    ASSERT_EQ(model.notes().size(), 1);
    model.requestDelete(model.notes().first());
    ASSERT_TRUE(model.pendingConfirmation());
    EXPECT_EQ(model.pendingConfirmation()->kind, MeetingNotesConfirmationKind::deleteFromArchive);
    model.confirmPendingConfirmation();
    // Waits for the reload as well as for the deletion, so that no work on these folders is still
    // running when the test ends.
    ASSERT_TRUE(spinUntil([&] { return !model.isMutatingNote() && !model.isLoading(); }));
    EXPECT_FALSE(QFile::exists(recordings_ + QStringLiteral("/Archive/a.md")));
    EXPECT_TRUE(QFile::exists(path(QStringLiteral("data/Trash/files/a.md"))));
}

TEST_F(MeetingNotesEditsTest, RequestsFollowTheScopeAndTheMutationFlag) {
    const QString a = writeNote("a.md", "A", "2026-01-01T09:00:00Z");
    MeetingNotesViewModel& model = makeModel(false);
    ASSERT_TRUE(reloadAndWait());
    // Copied, not kept as a pointer, because the item is used in several requests and is the base
    // of a changed one below.
    const MeetingNoteItem local = *row(a);
    model.requestUnarchive(local); // active scope: nothing
    model.requestDelete(local);    // local notes are deleted only from the archive
    EXPECT_FALSE(model.pendingConfirmation());

    // The same row with a workspace id is enough to be treated as a workspace note. Deleting it
    // from the active scope is then allowed, while the local row above was refused.
    MeetingNoteItem workspaceRow = local;
    workspaceRow.workspaceID = QStringLiteral("W");
    model.requestDelete(workspaceRow);
    ASSERT_TRUE(model.pendingConfirmation());
    EXPECT_EQ(model.pendingConfirmation()->kind, MeetingNotesConfirmationKind::deleteMeeting);
    EXPECT_EQ(model.pendingConfirmation()->workspaceID, QStringLiteral("W"));
    // Without a sync engine a workspace archive does nothing at all.
    model.setSelectedNoteID(a);
    model.requestArchive(workspaceRow);
    // With an engine the archive would clear the selection at once, as the next test shows. A
    // selection still in place therefore means the request stopped before its first effect.
    EXPECT_EQ(model.selectedNoteID(), a);
}

// Takes three edits through the same path: the local cache changes first, the journal keeps the
// change, and a sync carries it to the service. The last edit meets a failing service, so its
// journal entry has to stay.
TEST_F(MeetingNotesEditsTest, WorkspaceRenameArchiveAndDeleteGoThroughTheJournalToTheService) {
    serviceNote(QStringLiteral("srv-1"), QStringLiteral("Before"), at(50));
    serviceNote(QStringLiteral("srv-2"), QStringLiteral("Other"), at(40));
    syncCache();
    MeetingNotesViewModel& model = makeModel(true);
    ASSERT_TRUE(reloadAndWait());
    model.setSelectedNoteID(QStringLiteral("workspace:srv-1"));
    // The journal is empty before the edit as well as after a finished push. The count of pushes
    // tells the two apart, so the wait below asks for both.
    const int pushesBefore = pushes();

    model.updateSelectedNoteTitle(QStringLiteral("After"));
    EXPECT_TRUE(model.isMutatingNote());
    ASSERT_TRUE(spinUntil([&] { return !model.isMutatingNote(); }));
    ASSERT_TRUE(waitForList());
    ASSERT_TRUE(
        spinUntil([&] { return row("workspace:srv-1") && row("workspace:srv-1")->title == "After"; }));
    ASSERT_TRUE(spinUntil([&] { return pushes() > pushesBefore && journalRows() == 0; }));

    // Archive: at once, the selection cleared, the row gone from the active list.
    model.setSelectedNoteID(QStringLiteral("workspace:srv-2"));
    model.requestArchive(*row("workspace:srv-1"));
    // The selected note was srv-2 and the archived one srv-1: the selection is cleared all the
    // same, and before the call returns.
    EXPECT_FALSE(model.selectedNoteID());
    ASSERT_TRUE(spinUntil([&] { return !row("workspace:srv-1") && !model.isLoading(); }));

    // A deletion whose push fails still clears the selection and the detail.
    APINote other;
    other.id = QStringLiteral("srv-2");
    other.title = QStringLiteral("Other");
    other.startedAt = at(0);
    other.updatedAt = at(40);
    serviceFullNote(other);
    model.setSelectedNoteID(QStringLiteral("workspace:srv-2"));
    ASSERT_TRUE(waitForDetail());
    ASSERT_TRUE(model.selectedDetail());
    // Set up only after the detail has loaded, and just for the sync endpoint, so the deletion is
    // stored locally while its push is answered with 503.
    service_->scriptFault(
        "POST", QStringLiteral("/v1/sync"),
        standin::StandInFault::error(503, QStringLiteral("unavailable"), QStringLiteral("down")), 5);
    model.requestDelete(*row("workspace:srv-2"));
    model.confirmPendingConfirmation();
    ASSERT_TRUE(spinUntil([&] { return !model.isMutatingNote(); }));
    EXPECT_FALSE(model.selectedNoteID());
    EXPECT_FALSE(model.selectedDetail());
    // A failed push is not reported to the user, since the deletion is kept in the journal and the
    // row leaves the list anyway.
    EXPECT_FALSE(model.errorMessage()) << model.errorMessage().value_or(QString()).toStdString();
    ASSERT_TRUE(spinUntil([&] { return !row("workspace:srv-2") && !model.isLoading(); }));
    // Exactly the deletion of srv-2 is left: the rename was seen to leave the journal before, and
    // the archive must have left it too.
    EXPECT_EQ(journalRows(), 1);
}

TEST_F(MeetingNotesEditsTest, GroupsChangeAtOnceAndReachTheCache) {
    MeetingNotesViewModel& local = makeModel(false);
    // Without a workspace there is nowhere to keep a group, so a valid name gets no group either.
    EXPECT_FALSE(local.createGroup(QStringLiteral("No workspace")));

    serviceNote(QStringLiteral("srv-1"), QStringLiteral("Note"), at(50));
    syncCache();
    MeetingNotesViewModel& model = makeModel(true);
    ASSERT_TRUE(reloadAndWait());
    EXPECT_FALSE(model.createGroup(QStringLiteral("  \n")));
    // Names are cut, not refused: 70 characters go in and 60 stay. A name of white space alone, as
    // above, gives no group.
    const std::optional<MeetingNoteGroup> a = model.createGroup(QString(70, QLatin1Char('a')));
    ASSERT_TRUE(a);
    EXPECT_EQ(a->name.size(), 60);
    EXPECT_EQ(a->position, 0);
    // The id equals its own upper-case form, so it holds no lower-case letters.
    EXPECT_EQ(a->id, a->id.toUpper());
    const std::optional<MeetingNoteGroup> b = model.createGroup(QStringLiteral("B"));
    const std::optional<MeetingNoteGroup> c = model.createGroup(QStringLiteral("C"));
    EXPECT_EQ(c->position, 2);
    // Groups appear in the model at once but reach the store later. The move below starts only
    // when the store has all three.
    ASSERT_TRUE(spinUntil([&] { return run(store().cachedGroups(kOwner)).size() == 3; }));

    // With false the group goes in front of the target: A, B, C becomes C, A, B. Positions are
    // numbered anew, so C changes from 2 to 0.
    model.moveGroup(c->id, a->id, false);
    EXPECT_EQ(model.groups().at(0).id, c->id);
    EXPECT_EQ(model.groups().at(0).position, 0);
    EXPECT_EQ(model.groups().at(2).id, b->id);
    ASSERT_TRUE(spinUntil([&] {
        const QList<WorkspaceCachedGroup> cached = run(store().cachedGroups(kOwner));
        // The cache held three groups before the move too, so the size alone would end the wait at
        // once. The first id shows that the new order has arrived.
        return cached.size() == 3 && cached.first().id == c->id;
    }));

    model.assign(*row("workspace:srv-1"), b->id);
    ASSERT_TRUE(
        spinUntil([&] { return row("workspace:srv-1") && row("workspace:srv-1")->groupID == b->id; }));
    // Deletes the group that srv-1 was just assigned to, so a group in use can be deleted too,
    // without an error.
    model.deleteGroup(b->id);
    EXPECT_EQ(model.groups().size(), 2);
    ASSERT_TRUE(spinUntil([&] { return run(store().cachedGroups(kOwner)).size() == 2; }));
    ASSERT_TRUE(spinUntil([&] { return model.groups().size() == 2 && !model.isLoading(); }));
    ASSERT_TRUE(spinUntil([&] { return !engine().isSyncing(kOwner); }));
    EXPECT_FALSE(model.errorMessage());
}

// A reload reads the cache in the background while the user edits. If its older answer were
// applied afterwards, the edit would vanish from the screen until the next reload, so the model
// has to drop or outdo such an answer.
TEST_F(MeetingNotesEditsTest, AGroupReloadStartedBeforeALocalEditNeverPutsBackTheOldList) {
    MeetingNotesViewModel& model = makeModel(true);
    ASSERT_TRUE(reloadAndWait());
    const std::optional<MeetingNoteGroup> a = model.createGroup(QStringLiteral("A"));
    const std::optional<MeetingNoteGroup> b = model.createGroup(QStringLiteral("B"));
    const std::optional<MeetingNoteGroup> c = model.createGroup(QStringLiteral("C"));
    ASSERT_TRUE(a && b && c);
    ASSERT_TRUE(spinUntil([&] { return run(store().cachedGroups(kOwner)).size() == 3; }));
    ASSERT_TRUE(spinUntil([&] { return !engine().isSyncing(kOwner); }));
    // Lets reloads caused by the three creations finish, so that they don't publish lists into the
    // recording of the first case.
    spinUntil([] { return false; }, 100);

    using Groups = QList<MeetingNoteGroup>;
    const auto named = [](const Groups& groups, const QString& id) -> const MeetingNoteGroup* {
        for (const MeetingNoteGroup& group : groups) {
            if (group.id == id) {
                return &group;
            }
        }
        return nullptr;
    };
    // Pairs an edit with a test of whether a list of groups shows it. The same test is put to the
    // cache, to each published list and to the final list.
    struct Case {
        const char* name;
        std::function<void()> edit;
        std::function<bool(const Groups&)> holdsEdit;
    };
    // The cases run in turn on one model and build on each other: A, B, C is renamed to Renamed,
    // B, C, then reordered to C, Renamed, B, then cut to C, Renamed.
    const QList<Case> cases{
        {"rename", [&] { model.renameGroup(a->id, QStringLiteral("Renamed")); },
         [&](const Groups& groups) {
             const MeetingNoteGroup* group = named(groups, a->id);
             return group != nullptr && group->name == QStringLiteral("Renamed");
         }},
        {"reorder", [&] { model.moveGroup(c->id, a->id, false); },
         [&](const Groups& groups) { return !groups.isEmpty() && groups.first().id == c->id; }},
        {"delete", [&] { model.deleteGroup(b->id); },
         [&](const Groups& groups) { return named(groups, b->id) == nullptr; }},
    };
    for (const Case& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        // Records each list at the moment of its signal. An old list that is shown briefly and
        // then corrected would not be seen by a check at the end alone.
        QList<Groups> published;
        const QMetaObject::Connection recording = QObject::connect(
            &model, &MeetingNotesViewModel::groupsChanged, [&] { published.append(model.groups()); });
        // The reload reads the cache before the edit reaches it.
        model.reloadGroups();
        testCase.edit();
        // The cache has the edit first, then the sync ends, then 100 ms pass for the reloads that
        // follow. Stopping earlier could miss the very answer that puts the old list back.
        ASSERT_TRUE(spinUntil([&] { return testCase.holdsEdit(workspaceGroups()); }));
        ASSERT_TRUE(spinUntil([&] { return !engine().isSyncing(kOwner); }));
        spinUntil([] { return false; }, 100);
        // The handler writes to published by reference, so it is disconnected before that list
        // goes out of scope and the next case starts its own.
        QObject::disconnect(recording);
        // Without at least one published list the loop below would pass without having checked
        // anything.
        ASSERT_FALSE(published.isEmpty());
        for (const Groups& groups : published) {
            EXPECT_TRUE(testCase.holdsEdit(groups));
        }
        EXPECT_TRUE(testCase.holdsEdit(model.groups()));
    }
    EXPECT_FALSE(model.errorMessage());
}

// The creation is on its way when the deletion is made. The cache must not take the group back
// from the pull that follows, although the service still counts it as existing at that time.
TEST_F(MeetingNotesEditsTest, AGroupDeletedWhileItsCreationIsPushedStaysDeleted) {
    MeetingNotesViewModel& model = makeModel(true);
    ASSERT_TRUE(reloadAndWait());
    // The service takes the new group but its answer is held, so the deletion's sync joins that one.
    workspace_.setPushAnswer(standin::StandInWorkspace::PushAnswer::hold);
    const std::optional<MeetingNoteGroup> group = model.createGroup(QStringLiteral("Short-lived"));
    ASSERT_TRUE(group);
    // Deleting before the push has arrived would test something else: the service might then never
    // hear of the group.
    ASSERT_TRUE(spinUntil([&] { return workspace_.heldPushes() == 1; }));
    model.deleteGroup(group->id);
    EXPECT_TRUE(model.groups().isEmpty());
    ASSERT_TRUE(spinUntil([&] { return run(store().cachedGroups(kOwner)).isEmpty(); }));

    // The pull after the held push brings the group back as the service has it.
    workspace_.setPushAnswer(standin::StandInWorkspace::PushAnswer::normal);
    workspace_.releaseHeldPushes();
    ASSERT_TRUE(spinUntil([&] { return !engine().isSyncing(kOwner); }));
    // The pull may still start a reload after the engine is idle, so some time passes before the
    // loading flag is asked.
    spinUntil([] { return false; }, 100);
    ASSERT_TRUE(spinUntil([&] { return !model.isLoading(); }));
    EXPECT_TRUE(run(store().cachedGroups(kOwner)).isEmpty());
    EXPECT_TRUE(model.groups().isEmpty());

    syncCache(); // the next sync takes the deletion to the service
    const standin::StandInWorkspace::Entity* served =
        workspace_.entity(kOwner, QStringLiteral("group"), group->id);
    ASSERT_NE(served, nullptr);
    // The service keeps a deleted group as an entity with a flag. The entity has to be there,
    // which shows that the creation had arrived, and be marked deleted.
    EXPECT_TRUE(served->deleted);
    EXPECT_TRUE(run(store().cachedGroups(kOwner)).isEmpty());
    EXPECT_EQ(journalRows(), 0);
    // Reads the groups from the cache once more, so that the empty list is shown to be what is
    // stored and not just what the model remembered.
    model.reloadGroups();
    spinUntil([] { return false; }, 100);
    EXPECT_TRUE(model.groups().isEmpty());
}

} // namespace
} // namespace corvel::test
