/*
 * Checks how the view model builds its list from local files and cached workspace notes, and how
 * it loads the selected note. A reload merges both sources into one row per note, and a selection
 * then starts a load with a timeout. Tests prepare files or service notes, make the model, reload,
 * wait for the list and only then select. Loads can be held and released, and time moves by a
 * clock the tests advance, so late answers and timeouts come in a chosen order.
 */
#include "MeetingNotesViewModelFixture.h"

#include "foundation/LocalizationSupport.h"
#include "notes/MeetingNotesStoreError.h"
#include "support/LogCapture.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

namespace corvel::test {
namespace {

class MeetingNotesListTest : public MeetingNotesViewModelFixture {
protected:
    // Looks the text up in the same defaults the fixture uses, so expected messages follow the
    // language in force and are not fixed in the tests.
    QString text(const char* key) const {
        return LocalizationSupport::localizedString(QString::fromLatin1(key), *defaults_);
    }
};

TEST_F(MeetingNotesListTest, WithoutAWorkspaceEveryLocalNoteIsListedNewestFirst) {
    const QString older = writeNote("older.md", "Older", "2026-01-01T09:00:00Z");
    const QString newer = writeNote("newer.md", "Newer", "2026-01-02T09:00:00Z");
    const QString linked = writeNote("linked.md", "Linked", "2025-12-31T09:00:00Z", QStringLiteral("srv-9"));
    MeetingNotesViewModel& model = makeModel(false);
    // Observed through its signal: a listing that is done before the reload awaits it is applied
    // at once, so the flag cannot be read in between.
    QList<bool> loading;
    QObject::connect(&model, &MeetingNotesViewModel::isLoadingChanged, &model,
                     [&] { loading.append(model.isLoading()); });
    model.reloadNotes();
    ASSERT_TRUE(waitForList());
    EXPECT_EQ(loading, (QList<bool>{true, false}));
    // Unlinked notes have their path as id, while a note with a service id gets the workspace form
    // even though no workspace is there. The dates run from January 2 over January 1 to December
    // 31.
    EXPECT_EQ(rowIDs(), (QStringList{newer, older, "workspace:srv-9"}));
    EXPECT_FALSE(model.selectedNoteID()); // the window turned automatic selection off
    EXPECT_FALSE(model.errorMessage());
    EXPECT_TRUE(model.groups().isEmpty());
}

// Selecting a note starts a timeout that no one else holds: it ends with the model instead of
// waiting on for a model that is gone (at quit it was left suspended and its memory lost).
TEST_F(MeetingNotesListTest, TheSelectionTimeoutEndsWithTheModel) {
    const QString note = writeNote("note.md", "Note", "2026-01-01T09:00:00Z");
    MeetingNotesViewModel& model = makeModel(false);
    model.reloadNotes();
    ASSERT_TRUE(waitForList());
    // Counted before the selection because other sleepers may already wait on the clock; what
    // matters is the difference of one.
    const int before = clock_->sleeperCount();
    model.setSelectedNoteID(note);
    ASSERT_TRUE(waitForDetail());
    ASSERT_EQ(clock_->sleeperCount(), before + 1) << "the timeout waits on the clock";
    // The clock is never advanced here, so the timeout can't simply run out. The count goes down
    // only if the end of the model cancels the wait.
    model_.reset();
    EXPECT_TRUE(spinUntil([this, before] { return clock_->sleeperCount() == before; }));
}

// Covers the ways a note can be known: in the cache alone, in both places, in a file whose link
// leads nowhere, in a file without a link, and archived on the service.
TEST_F(MeetingNotesListTest, MergeKeepsOneRowPerMeetingAndFiltersTheScope) {
    serviceNote(QStringLiteral("srv-1"), QStringLiteral("Service title"), at(50));
    serviceNote(QStringLiteral("srv-2"), QStringLiteral("Only cached"), at(40));
    workspace_.editFromAnotherDevice(
        kOwner, QStringLiteral("note"), QStringLiteral("srv-3"),
        QJsonObject{{QStringLiteral("title"), QStringLiteral("Archived")},
                    {QStringLiteral("started_at"), QStringLiteral("2026-01-01T07:00:00Z")},
                    {QStringLiteral("duration_seconds"), 60},
                    {QStringLiteral("archived"), true}},
        at(30));
    // Has to come after the notes are put on the service and before the model reads the cache; the
    // archived note gets there by the same sync.
    syncCache();
    writeNote("linked.md", "Local title", "2026-01-03T09:00:00Z", QStringLiteral("srv-1"));
    writeNote("dangling.md", "Dangling", "2026-01-04T09:00:00Z", QStringLiteral("srv-gone"));
    // The newest of the three files, so it would stand first in the list if it were not left out.
    writeNote("plain.md", "Not on the service", "2026-01-05T09:00:00Z");

    MeetingNotesViewModel& model = makeModel(true);
    model.reloadNotes();
    ASSERT_TRUE(waitForList());
    // The local note stands for srv-1 and carries its list data; the plain note is not listed while a
    // workspace is there; the dangling link still lists under its workspace id.
    EXPECT_EQ(rowIDs(), (QStringList{"workspace:srv-gone", "workspace:srv-1", "workspace:srv-2"}));
    // The merged row takes its URL from the file, so that the local text is opened, and its title
    // from the service. For srv-1 that means "Service title" and not "Local title".
    const MeetingNoteItem linked = model.notes()[1];
    EXPECT_TRUE(linked.url.isLocalFile());
    EXPECT_EQ(linked.title, QStringLiteral("Service title"));
    EXPECT_EQ(model.notes()[0].title, QStringLiteral("Dangling"));
    // A file whose link leads nowhere has no cached note to take such a setting from, so the row
    // is not pinned.
    EXPECT_FALSE(model.notes()[0].isPinnedForOffline);

    model.setScope(MeetingNotesScope::Archived);
    ASSERT_TRUE(waitForList());
    EXPECT_EQ(rowIDs(), QStringList{"workspace:srv-3"});
}

// A copied note file names the same server note as its original: the list keeps one row for it, the
// file listed first, and the copy is reported, never opened or rewritten through that row.
TEST_F(MeetingNotesListTest, ASecondFileWithTheSameNoteIDIsReportedAndLeftOut) {
    // Must exist before the reload, as the report is written while the list is being built.
    LogCapture log;
    serviceNote(QStringLiteral("srv-1"), QStringLiteral("Service title"), at(50));
    syncCache();
    // January 3 is later than January 2, so this file is listed first and keeps the row; the copy
    // is the one skipped.
    const QString first = writeNote("first.md", "First", "2026-01-03T09:00:00Z", QStringLiteral("srv-1"));
    const QString copy = writeNote("copy.md", "Copy", "2026-01-02T09:00:00Z", QStringLiteral("srv-1"));

    MeetingNotesViewModel& model = makeModel(true);
    model.reloadNotes();
    ASSERT_TRUE(waitForList());

    EXPECT_EQ(rowIDs(), QStringList{"workspace:srv-1"});
    EXPECT_EQ(model.notes().value(0).url, QUrl::fromLocalFile(first));
    // Compared as a whole list, so the copy must be reported exactly once and with its own path.
    EXPECT_EQ(log.messages(QStringLiteral("UI")).filter(QStringLiteral("notes.duplicate_note_id")),
              QStringList{QStringLiteral("notes.duplicate_note_id note_id=srv-1 skipped=") + copy});
}

TEST_F(MeetingNotesListTest, AnUnlistableFolderWithAnEmptyCacheBlocksTheFolder) {
    const QString folder = path(QStringLiteral("Locked"));
    // The folder is asked for through this function, so throwing from it makes the listing fail
    // without changing rights on disk. The path is captured by value because the model calls the
    // function later.
    MeetingNotesViewModel& model =
        makeModel(true, [folder]() -> QString { throw MeetingNotesStoreError::permissionDenied(folder); });
    model.reloadNotes();
    ASSERT_TRUE(waitForList());
    EXPECT_TRUE(model.notes().isEmpty());
    EXPECT_EQ(model.blockedRecordingsFolderPath(), folder);
    // The blocked folder is reported by its path alone, so no error message is shown on top of it.
    EXPECT_FALSE(model.errorMessage());
}

// With cached notes there is still something to show, so the same kind of failure becomes a
// warning and does not replace the list.
TEST_F(MeetingNotesListTest, AnUnlistableFolderWithCachedNotesShowsThemWithAWarning) {
    serviceNote(QStringLiteral("srv-1"), QStringLiteral("Cached"), at(50));
    syncCache();
    MeetingNotesViewModel& model = makeModel(
        true, []() -> QString { throw MeetingNotesStoreError::unavailable(QStringLiteral("gone")); });
    model.reloadNotes();
    ASSERT_TRUE(waitForList());
    EXPECT_EQ(rowIDs(), QStringList{"workspace:srv-1"});
    EXPECT_EQ(model.warningMessage(), text("meeting_notes_local_notes_unavailable"));
}

// Files that could not be read are listed with fallback rows only while no workspace is there; with
// one they have no note id and are left out. The warning says which of the two happened.
TEST_F(MeetingNotesListTest, TheUnreadableFilesWarningSaysWhetherTheyAreListed) {
    writeNote("good.md", "Good", "2026-01-02T09:00:00Z", QStringLiteral("srv-1"));
    QFile latin1(recordings_ + QStringLiteral("/latin1.md"));
    ASSERT_TRUE(latin1.open(QIODevice::WriteOnly));
    // In UTF-8 the byte E9 opens a sequence of three bytes, but a line feed follows it, so the
    // file can't be decoded.
    latin1.write("# Caf\xe9\n");
    latin1.close();
    // A folder whose name ends like a note's: it turns up in the listing but can't be read as a
    // file.
    ASSERT_TRUE(QDir(recordings_).mkdir(QStringLiteral("folder.md")));

    struct Case {
        bool withWorkspace;
        qsizetype rows;
        const char* warning;
    };
    // Without a workspace the good note and the two unreadable entries give 3 rows. With one, only
    // good.md has a note id, which leaves 1.
    for (const Case& c : {Case{false, 3, "meeting_notes_parse_warning"},
                          Case{true, 1, "meeting_notes_unreadable_files_unlisted"}}) {
        SCOPED_TRACE(c.warning);
        MeetingNotesViewModel& model = makeModel(c.withWorkspace);
        model.reloadNotes();
        ASSERT_TRUE(waitForList());
        EXPECT_EQ(model.notes().size(), c.rows);
        EXPECT_EQ(model.warningMessage(), text(c.warning));
    }
}

TEST_F(MeetingNotesListTest, TwoReloadsApplyOnlyTheSecond) {
    writeNote("a.md", "A", "2026-01-01T09:00:00Z");
    MeetingNotesViewModel& model = makeModel(false);
    int notesChanges = 0;
    QObject::connect(&model, &MeetingNotesViewModel::notesChanged, [&] { ++notesChanges; });
    model.reloadNotes();
    model.reloadNotes();
    ASSERT_TRUE(waitForList());
    // The second reload may finish first. The extra 50 ms give the first one time to answer, so
    // that a change it wrongly made would be counted.
    spinUntil([] { return false; }, 50);
    EXPECT_EQ(notesChanges, 1);
    EXPECT_EQ(model.notes().size(), 1);
}

TEST_F(MeetingNotesListTest, PendingSelectionBySymlinkAndByWorkspaceID) {
    const QString file = writeNote("a.md", "A", "2026-01-01T09:00:00Z");
    const QString link = path(QStringLiteral("link.md"));
    // The link lies outside the recordings folder and has another name, so comparing path texts
    // would not find the note; the link has to be resolved.
    ASSERT_TRUE(QFile::link(file, link));
    MeetingNotesViewModel& model = makeModel(false);
    model.selectNote(link); // not listed yet: remembered, and a reload starts
    ASSERT_TRUE(waitForList());
    // The remembered path is dropped once it has been used; otherwise a later reload could select
    // the same note again over the user's choice.
    EXPECT_FALSE(model.pendingSelectionPath());
    // The selection holds the row's own id, which is the path of the real file and not the link
    // that was passed in.
    EXPECT_EQ(model.selectedNoteID(), file);
    ASSERT_TRUE(waitForDetail());
    ASSERT_TRUE(model.selectedDetail());
    EXPECT_EQ(model.selectedDetail()->item.title, QStringLiteral("A"));
    EXPECT_TRUE(model.selectedMarkdown().startsWith(QStringLiteral("# A")));

    // A path with a "." component selects the same note; a row id selects too.
    model.selectNote(recordings_ + QStringLiteral("/./a.md"));
    EXPECT_EQ(model.selectedNoteID(), file);
    serviceNote(QStringLiteral("srv-1"), QStringLiteral("Cached"), at(50));
    syncCache();
    MeetingNotesViewModel& workspaceModel = makeModel(true);
    // Selected before the first reload, so this id is remembered until the list arrives, just as
    // the link was.
    workspaceModel.selectNote(QStringLiteral("workspace:srv-1"));
    ASSERT_TRUE(waitForList());
    EXPECT_EQ(workspaceModel.selectedNoteID(), QStringLiteral("workspace:srv-1"));
}

TEST_F(MeetingNotesListTest, ASelectedNoteThatDisappearsIsDeselected) {
    const QString file = writeNote("a.md", "A", "2026-01-01T09:00:00Z");
    MeetingNotesViewModel& model = makeModel(false);
    model.reloadNotes();
    ASSERT_TRUE(waitForList());
    model.setSelectedNoteID(file);
    ASSERT_TRUE(waitForDetail());
    // Removed behind the model's back: the row and the loaded detail stay until the reload finds
    // the file missing.
    ASSERT_TRUE(QFile::remove(file));
    model.reloadNotes();
    ASSERT_TRUE(waitForList());
    EXPECT_FALSE(model.selectedNoteID());
    EXPECT_FALSE(model.selectedDetail());

    writeNote("b.md", "B", "2026-01-01T09:00:00Z");
    // With nothing selected, the next reload now picks the newest note by itself, which here is
    // the only one.
    model.setAutomaticallySelectsLatestNote(true);
    model.reloadNotes();
    ASSERT_TRUE(waitForList());
    EXPECT_EQ(model.selectedNoteID(), recordings_ + QStringLiteral("/b.md"));
}

// A is selected first but answers last. Its answer has to be recognised as belonging to an earlier
// selection, or the window would show A's text while B is selected.
TEST_F(MeetingNotesListTest, TheFirstOfTwoQuickSelectionsChangesNothingWhenItAnswersLast) {
    const QString a = writeNote("a.md", "A", "2026-01-01T09:00:00Z");
    const QString b = writeNote("b.md", "B", "2026-01-02T09:00:00Z");
    MeetingNotesViewModel& model = makeModel(false);
    model.reloadNotes();
    ASSERT_TRUE(waitForList());
    holdLoads();
    model.setSelectedNoteID(a);
    // A's load has to be really waiting before the hold is lifted for new loads; otherwise it
    // might slip through and answer in the normal order.
    ASSERT_TRUE(waitForHeldLoad());
    holdLoads_ = false;
    model.setSelectedNoteID(b);
    ASSERT_TRUE(spinUntil([&] { return model.selectedDetail().has_value(); }));
    EXPECT_EQ(model.selectedDetail()->item.title, QStringLiteral("B"));
    // Connected after B is shown, so the counter starts at 0 and sees only what the release of A's
    // load brings about.
    int detailChanges = 0;
    QObject::connect(&model, &MeetingNotesViewModel::selectedDetailChanged, [&] { ++detailChanges; });
    releaseHeldLoads();
    spinUntil([] { return false; }, 100);
    EXPECT_EQ(detailChanges, 0);
    EXPECT_EQ(model.selectedDetail()->item.title, QStringLiteral("B"));
}

TEST_F(MeetingNotesListTest, ALoadHeldPastFiveSecondsShowsTheReadErrorAndItsLateDetailIsDropped) {
    const QString a = writeNote("a.md", "A", "2026-01-01T09:00:00Z");
    MeetingNotesViewModel& model = makeModel(false);
    model.reloadNotes();
    ASSERT_TRUE(waitForList());
    holdLoads();
    model.setSelectedNoteID(a);
    ASSERT_TRUE(waitForHeldLoad());
    // 4.9 seconds are just short of the limit, so nothing may have changed yet. The next 0.1
    // brings the sum to 5 and ends the wait.
    clock_->advance(4.9);
    EXPECT_TRUE(model.isLoadingSelectedContent());
    EXPECT_FALSE(model.errorMessage());
    clock_->advance(0.1);
    EXPECT_FALSE(model.isLoadingSelectedContent());
    EXPECT_EQ(model.errorMessage(), text("meeting_notes_read_error"));
    // The path and the reason take the place of the note's text, so the user can see which file
    // was meant.
    EXPECT_TRUE(model.selectedMarkdown().contains(a));
    EXPECT_TRUE(model.selectedMarkdown().contains(text("meeting_notes_load_timed_out")));
    // The load answers at last, after the timeout has already been shown, and must not bring the
    // detail back.
    clock_->advance(1);
    releaseHeldLoads();
    spinUntil([] { return false; }, 100);
    EXPECT_FALSE(model.selectedDetail());
}

TEST_F(MeetingNotesListTest, AnUnreadableNoteShowsTheReadError) {
    const QString a = writeNote("a.md", "A", "2026-01-01T09:00:00Z");
    MeetingNotesViewModel& model = makeModel(false);
    model.reloadNotes();
    ASSERT_TRUE(waitForList());
    // Removed only after the listing, so the row can still be selected while reading its file
    // fails.
    ASSERT_TRUE(QFile::remove(a));
    model.setSelectedNoteID(a);
    ASSERT_TRUE(waitForDetail());
    EXPECT_FALSE(model.selectedDetail());
    EXPECT_EQ(model.errorMessage(), text("meeting_notes_read_error"));
    EXPECT_TRUE(model.selectedMarkdown().contains(a));
}

// Leaves a note load, a list reload and a timeout open at once. Passing means that none of them
// touches the model after its end.
TEST_F(MeetingNotesListTest, ReleasingTheModelMidLoadEndsItsWorkQuietly) {
    const QString a = writeNote("a.md", "A", "2026-01-01T09:00:00Z");
    MeetingNotesViewModel& model = makeModel(false);
    model.reloadNotes();
    ASSERT_TRUE(waitForList());
    holdLoads();
    model.setSelectedNoteID(a);
    model.reloadNotes();
    ASSERT_TRUE(waitForHeldLoad());
    // The model goes first and the held load is released after it, so its continuation really runs
    // without a model. Advancing by 10 seconds does the same for the timeout of 5.
    model_.reset();
    releaseHeldLoads();
    clock_->advance(10);
    spinUntil([] { return false; }, 100);
    SUCCEED();
}

TEST_F(MeetingNotesListTest, WorkspaceNoteOpensFromTheServiceAndARefreshAnswered503KeepsIt) {
    serviceNote(QStringLiteral("srv-1"), QStringLiteral("Cached"), at(50));
    syncCache();
    APINote full;
    full.id = QStringLiteral("srv-1");
    full.title = QStringLiteral("Cached");
    full.startedAt = at(0);
    full.updatedAt = at(50);
    // A finished transcript belongs to the full note, which is fetched when the note is opened;
    // the list works from the cached data alone.
    full.transcript = APITranscript{APITranscript::Status::final, {{"Ana", "hello", 1.0, 2.0}}};
    serviceFullNote(full);
    MeetingNotesViewModel& model = makeModel(true);
    model.reloadNotes();
    ASSERT_TRUE(waitForList());
    model.setSelectedNoteID(QStringLiteral("workspace:srv-1"));
    ASSERT_TRUE(waitForDetail());
    ASSERT_TRUE(model.selectedDetail());
    EXPECT_EQ(model.selectedDetail()->item.workspaceID, QStringLiteral("srv-1"));
    EXPECT_TRUE(model.selectedMarkdown().startsWith(QStringLiteral("# Cached")));

    // Scripted after the first successful opening, so that the refresh alone meets the 503.
    service_->scriptFault(
        "GET", QStringLiteral("/v1/notes/srv-1"),
        standin::StandInFault::error(503, QStringLiteral("unavailable"), QStringLiteral("down")));
    // A copy, because the refresh may replace the detail that the model holds.
    const MeetingNoteDetail before = *model.selectedDetail();
    model.refreshNote(QStringLiteral("workspace:srv-1"));
    EXPECT_TRUE(model.selectedDetail()); // stays on screen while the fetch runs
    ASSERT_TRUE(waitForDetail());
    ASSERT_TRUE(model.selectedDetail());
    EXPECT_EQ(model.selectedDetail()->item.title, before.item.title);
    // What is shown is still usable, so a failed refresh is kept from the user.
    EXPECT_FALSE(model.errorMessage());
}

TEST_F(MeetingNotesListTest, TabsAndSummaryArrival) {
    const QString a = writeNote("a.md", "A", "2026-01-01T09:00:00Z");
    MeetingNotesViewModel& model = makeModel(false);
    EXPECT_TRUE(model.availableTabs(true).isEmpty());
    // Without an open note there are no tabs to choose from, and the selection stays on the
    // transcript.
    model.ensureValidSelectedTab(true);
    EXPECT_EQ(model.selectedTab(), MeetingNoteDetailTab::Transcript);
    model.reloadNotes();
    ASSERT_TRUE(waitForList());
    model.setSelectedNoteID(a);
    ASSERT_TRUE(waitForDetail());
    EXPECT_EQ(model.availableTabs(false), QList<MeetingNoteDetailTab>{MeetingNoteDetailTab::Transcript});
    // The note has no summary yet, so the summary tab is there only because the argument is true.
    // With false, the transcript is the only tab.
    model.ensureValidSelectedTab(true);
    EXPECT_EQ(model.selectedTab(), MeetingNoteDetailTab::Summary);

    // A summary written into the open note while the transcript tab shows raises the badge.
    model.setSelectedTab(MeetingNoteDetailTab::Transcript);
    // Writes the same file again with the same title and date, so the added summary is the one
    // difference the refresh can find.
    writeNote("a.md", "A", "2026-01-01T09:00:00Z", std::nullopt, QStringLiteral("## Summary\nDecided.\n"));
    model.refreshNote(a);
    ASSERT_TRUE(spinUntil([&] { return model.summaryArrivedUnseen(); }));
    EXPECT_EQ(model.summaryTabIndicator(), MeetingDetailTabIndicator::Arrived);
    // Opening the tab counts as having seen the summary, which takes the badge away at once.
    model.setSelectedTab(MeetingNoteDetailTab::Summary);
    EXPECT_FALSE(model.summaryArrivedUnseen());
}

} // namespace
} // namespace corvel::test
