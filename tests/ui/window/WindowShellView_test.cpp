/*
 * Drives a whole notes window through its view calls, signals, keys and mouse events, then checks
 * the page shown, the selection, the list scope and the sync traffic. Most tests write their note
 * files first, open a signed-in window and wait for it to settle before acting. Order is forced
 * rather than hoped for: blocking the global thread pool keeps file lookups pending, advancing the
 * fixture's clock ends timed waits, and spinning the event loop delivers the answers. Checks that
 * something did not happen first let the loop run, so that a late answer would show. The window
 * belongs to the fixture's view_, so references taken from it end when that pointer is reset.
 */
#include "WindowShellFixture.h"
#include "ui/NoticeBannerLook.h"

#include "foundation/LocalizationSupport.h"
#include "meetingnotes/MeetingNotesViewModel.h"
#include "notes/MeetingNoteAudioPlayer.h"
#include "platform/ApplicationActivitySource.h"
#include "prompts/NuvraSkillStore.h"
#include "prompts/NuvraSkillTemplate.h"
#include "recording/TransientNotice.h"
#include "support/Screenshots.h"
#include "ui/design/CorvelThemePalettes.h"
#include "ui/design/TransientNoticeBanner.h"
#include "ui/detail/EditableTitleView.h"
#include "ui/shared/MeetingNotesBackButton.h"
#include "ui/sidebar/MeetingNotesGlobalSearchPanel.h"
#include "ui/sidebar/MeetingNotesNavigationSidebar.h"
#include "ui/sidebar/SidebarLibraryModel.h"
#include "ui/window/MeetingNoteLoadingPane.h"
#include "ui/window/MeetingNotesConfirmationAlert.h"
#include "ui/window/MeetingNotesHomePane.h"
#include "ui/window/MeetingNotesPaneDivider.h"
#include "ui/window/MeetingNotesPanes.h"

#include <gtest/gtest.h>

#include <QAccessible>
#include <QAccessibleValueInterface>
#include <QAction>
#include <QEnterEvent>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTest>
#include <QThreadPool>

#include <sqlite3.h>

#include <algorithm>
#include <functional>

namespace corvel::test {
namespace {

using Page = MeetingNotesDetailPage::Kind;

// Keeps every thread of the global pool busy, so that a file lookup the window awaits stays pending
// until released.
class PoolHold {
public:
    // Returns only once every blocking task is running. With a maximum of 8 threads, 8 tasks each
    // add one permit to started_ and then stop at gate_. Without the final acquire, a lookup
    // started right after construction could still find a free thread and answer early.
    PoolHold() {
        QThreadPool* pool = QThreadPool::globalInstance();
        threads_ = pool->maxThreadCount();
        for (int i = 0; i < threads_; ++i) {
            pool->start([this] {
                started_.release();
                gate_.acquire();
            });
        }
        started_.acquire(threads_);
    }
    // Frees the pool even when a failed ASSERT leaves the test early; otherwise later work on the
    // global pool would wait behind the blocked tasks.
    ~PoolHold() { release(); }
    // Can be called again after the first time: threads_ drops to 0, so the destructor's later
    // call adds no permits.
    void release() {
        gate_.release(threads_);
        threads_ = 0;
    }

private:
    // Number of permits still owed to the blocked tasks; 0 once they have been let go.
    int threads_ = 0;
    // Counts the tasks that have begun to run, which tells the constructor that their threads are
    // taken.
    QSemaphore started_;
    // Starts without permits, so each task stops here until release() hands out one permit per
    // task.
    QSemaphore gate_;
};

// Helpers shared by the tests below. Those that read view_ need an open window, so openSignedIn()
// or openView() has to come first.
class WindowShellViewTest : public WindowShellFixture {
protected:
    // Looks the expected wording up by its key with the fixture's defaults_, so a test compares
    // against the localized string and does not repeat the wording itself.
    QString text(const char* key) const {
        return LocalizationSupport::localizedString(QString::fromLatin1(key), *defaults_);
    }

    // The session is seeded before the window opens, so that the window finds it while restoring
    // the account. EXPECT is used because ASSERT cannot return from a function with a result: a
    // failure here is recorded and the test goes on. The reference is valid until view_ is reset.
    MeetingNotesView& openSignedIn(bool withWorkspace = false) {
        seedSignedInSession();
        MeetingNotesView& view = openView(withWorkspace);
        EXPECT_TRUE(waitForSignedIn());
        EXPECT_TRUE(settled());
        return view;
    }

    // The list reloaded and no note is loading.
    bool settled() {
        // Both flags are needed: the list can be complete while the selected note's content is
        // still being read. The result is false if the wait runs out first.
        return spinUntil([this] {
            return !view_->notesModel().isLoading() && !view_->notesModel().isLoadingSelectedContent();
        });
    }

    // Empty when no note is selected. An equality check against a path then fails, while EXPECT_NE
    // against a path passes, so "not this note" also covers "no note at all".
    std::optional<QString> selectedPath() const {
        const std::optional<MeetingNoteItem> note = view_->notesModel().selectedNote();
        if (!note) {
            return std::nullopt;
        }
        return note->url.toLocalFile();
    }

    // Writes the file below the Archive folder, which is what makes the window treat it as
    // archived. The fixed date keeps the list order the same in every run.
    QString archivedNote(const char* name, const char* title) {
        return writeNote(QStringLiteral("Archive/") + QLatin1String(name), QString::fromLatin1(title),
                         QStringLiteral("2026-01-03T09:00:00Z"));
    }

    // Runs the event loop for a short while: late answers have their chance to arrive.
    static void drain() {
        // The condition never holds, so the loop runs for the full limit of 100. Use this before
        // checking that something did not happen; for something expected, wait on the condition
        // itself.
        spinUntil([] { return false; }, 100);
    }
};

// ---- routing -----------------------------------------------------------------------------------

TEST_F(WindowShellViewTest, ASelectionWaitsForTheAccountAndOpensOnlyForItsOwner) {
    const QString mine = writeNote("mine.md", "Mine", "2026-01-01T09:00:00Z");
    const QString theirs = writeNote("theirs.md", "Theirs", "2026-01-02T09:00:00Z");
    seedSignedInSession();
    // Requested before there is a window, so windowModel_ has to keep the request until one opens
    // and the account is known.
    windowModel_->requestSelection(mine, false, kOwner);

    // The window opens while the session is still being restored: nobody is known yet, so the request
    // waits, and the account's owner takes it.
    EXPECT_EQ(account().status().kind(), AccountModel::Status::Kind::checking);
    openView(false);
    ASSERT_TRUE(waitForSignedIn());
    ASSERT_TRUE(spinUntil([&] { return selectedPath() == mine; }));

    // A request for another account is dropped when taken.
    windowModel_->requestSelection(theirs, false, QStringLiteral("someone-else"));
    // A dropped request produces no event to wait for, so the loop simply gets time in which a
    // wrong selection could appear.
    drain();
    EXPECT_EQ(selectedPath(), mine);
    // Nothing is left to consume: the request for the other account was removed when taken, and
    // did not stay behind for a later moment.
    EXPECT_FALSE(windowModel_->consumePendingSelection(kOwner, true));
}

// The request must be used up while Settings show. Going home afterwards is the real check,
// because a request that was merely postponed would select the note at that point.
TEST_F(WindowShellViewTest, ANotesOnlySelectionIsDroppedWhileSettingsShow) {
    const QString note = writeNote("note.md", "Note", "2026-01-01T09:00:00Z");
    MeetingNotesView& view = openSignedIn();
    view.selectDestination(MeetingNotesDestination::Settings);
    EXPECT_EQ(view.detailPage(), Page::settings);

    // The second argument is true here and false in the test above: it limits the request to the
    // notes destination, so the open Settings page makes it void.
    windowModel_->requestSelection(note, true, kOwner);
    drain();
    view.showHome();
    drain();
    EXPECT_FALSE(view.notesModel().selectedNoteID());
    EXPECT_EQ(view.detailPage(), Page::home);
}

TEST_F(WindowShellViewTest, OfTwoQuickOpensOnlyTheSecondSelects) {
    const QString first = writeNote("first.md", "First", "2026-01-01T09:00:00Z");
    const QString second = writeNote("second.md", "Second", "2026-01-02T09:00:00Z");
    MeetingNotesView& view = openSignedIn();
    // Records each selection change along the way. The final state alone could not reveal that the
    // first note was selected briefly and then replaced.
    QList<std::optional<QString>> selections;
    QObject::connect(&view.notesModel(), &MeetingNotesViewModel::selectedNoteIDChanged, &view,
                     [&] { selections.append(view.notesModel().selectedNoteID()); });

    // Taken before both opens, so neither lookup can answer until the second request has already
    // superseded the first.
    PoolHold hold;
    view.showNote(first);
    view.showNote(second);
    hold.release();
    ASSERT_TRUE(spinUntil([&] { return selectedPath() == second; }));
    // The first lookup may answer after the second note is selected; this gives that answer time
    // to do harm before the checks.
    drain();
    EXPECT_EQ(selectedPath(), second);
    EXPECT_FALSE(selections.contains(std::optional<QString>(first)));
}

TEST_F(WindowShellViewTest, AnArchivedNoteSwitchesTheListToTheArchiveFirst) {
    const QString archived = archivedNote("old.md", "Old");
    MeetingNotesView& view = openSignedIn();
    // The list starts on the live notes, where this note does not appear, so the scope has to
    // change for the selection to succeed.
    view.showNote(archived);
    ASSERT_TRUE(spinUntil([&] { return selectedPath() == archived; }));
    EXPECT_EQ(view.notesModel().scope(), MeetingNotesScope::Archived);

    // Home returns to the live list.
    view.showHome();
    EXPECT_EQ(view.notesModel().scope(), MeetingNotesScope::Active);
    EXPECT_FALSE(view.notesModel().selectedNoteID());
}

// Each round starts an open whose lookup is held back, moves elsewhere, and only then lets the
// lookup answer. The answer must not pull the user back to the note.
TEST_F(WindowShellViewTest, AMoveWhileTheOpenWaitsDropsIt) {
    const QString note = writeNote("note.md", "Note", "2026-01-01T09:00:00Z");
    const QString other = writeNote("other.md", "Other", "2026-01-02T09:00:00Z");
    MeetingNotesView& view = openSignedIn();

    // One way of leaving: name labels a failure, act performs the move, and page is where the
    // window must stand once everything has settled.
    struct Move {
        const char* name;
        std::function<void()> act;
        Page page;
    };
    const Move moves[] = {
        {"settings", [&] { view.selectDestination(MeetingNotesDestination::Settings); }, Page::settings},
        {"another note", [&] { view.openNote(other, false); }, Page::note},
        {"the archive", [&] { view.notesModel().setScope(MeetingNotesScope::Archived); }, Page::home},
        {"home", [&] { view.showHome(); }, Page::home},
    };
    for (const Move& move : moves) {
        // Undoes the previous round. After "the archive", for example, the scope is back on the
        // live list and no note is selected, so the rounds do not depend on each other.
        view.showHome();
        ASSERT_TRUE(settled()) << move.name;
        // Declared inside the loop, so each round blocks the pool anew and the destructor frees it
        // if an assertion ends the test.
        PoolHold hold;
        view.showNote(note);
        move.act();
        hold.release();
        drain();
        // Needed for "another note" in particular: its content can be read only after the pool is
        // free, and the page becomes Page::note once that read is done.
        ASSERT_TRUE(settled()) << move.name;
        // Rows without a selection pass as well, since an empty path differs from the note's;
        // "another note" passes because the other file is selected.
        EXPECT_NE(selectedPath(), note) << move.name;
        EXPECT_EQ(view.detailPage(), move.page) << move.name;
    }
}

TEST_F(WindowShellViewTest, AWindowClosedWhileAnOpenWaitsIsNotReachedByIt) {
    const QString note = writeNote("note.md", "Note", "2026-01-01T09:00:00Z");
    MeetingNotesView& view = openSignedIn();
    PoolHold hold;
    view.showNote(note);
    // The window has to go before the pool is released, or the answer would still find it alive.
    // The local reference view must not be used from here on. The test has no final expectation:
    // it passes if handling the late answer does not bring the process down.
    view_.reset();
    hold.release();
    drain(); // the lookup's answer arrives for a window that is gone
}

TEST_F(WindowShellViewTest, SigningOutReturnsToTheNotesPageBehindTheWelcomeGate) {
    MeetingNotesView& view = openSignedIn();
    EXPECT_EQ(view.gates()->currentWidget(), view.panes());
    // Leaves the notes page on purpose, so that the return to the Notes destination after signing
    // out is a visible change and not the state the window was already in.
    view.selectSettings(QStringLiteral("account"));
    EXPECT_EQ(view.destination(), MeetingNotesDestination::Settings);

    run(account().signOut());
    ASSERT_TRUE(spinUntil([&] { return view.destination() == MeetingNotesDestination::Notes; }));
    EXPECT_EQ(view.gate().kind, MeetingNotesWindowGate::Kind::welcome);
    EXPECT_EQ(view.gate().welcomeStep, WelcomeStep::signIn);
    // The gate stack must show something other than the panes, so the account's pages are covered
    // and not just switched to another destination.
    EXPECT_NE(view.gates()->currentWidget(), view.panes());
    EXPECT_FALSE(view.hasAIEnhancement());
}

TEST_F(WindowShellViewTest, ASelectedPendingMeetingWinsAndDeselectsTheNote) {
    const QString note = writeNote("note.md", "Note", "2026-01-01T09:00:00Z");
    MeetingNotesView& view = openSignedIn();
    view.openNote(note, false);
    // Puts Settings above the opened note. If the unknown meeting were accepted, the page would
    // change and the check below would catch it.
    view.selectDestination(MeetingNotesDestination::Settings);
    // No meeting listed under this id: the selection is dropped and the page stays.
    pending_->selectMeeting(QUuid::createUuid());
    EXPECT_EQ(view.detailPage(), Page::settings);
    EXPECT_FALSE(pending_->selectedMeetingID());
}

// ---- tasks -------------------------------------------------------------------------------------

TEST_F(WindowShellViewTest, TheSearchIndexIsPreparedOnceAfterTheQueryRests) {
    writeNote("note.md", "Note", "2026-01-01T09:00:00Z", std::nullopt, QStringLiteral("budget review"));
    MeetingNotesView& view = openSignedIn();
    view.presentGlobalSearch();
    view.setHomeSearch(QStringLiteral("   "));
    clock_->advance(1);
    drain();
    EXPECT_EQ(view.globalSearchIndexRuns(), 0); // a blank query prepares nothing

    // Traces the wait after typing. "b" is set at 0 and "bu" at 0.1; at 0.2 nothing has run,
    // because only 0.1 has passed since the last change. Another 0.06 makes it 0.16 since "bu",
    // and the index is prepared. Each edit therefore restarts the wait, which is longer than 0.1
    // and at most 0.16.
    view.setHomeSearch(QStringLiteral("b"));
    clock_->advance(0.1);
    view.setHomeSearch(QStringLiteral("bu"));
    clock_->advance(0.1);
    drain();
    EXPECT_EQ(view.globalSearchIndexRuns(), 0);
    clock_->advance(0.06);
    ASSERT_TRUE(spinUntil([&] { return view.globalSearchIndexRuns() == 1; }));
    // A long rest with the same query must not prepare the index a second time.
    clock_->advance(5);
    drain();
    EXPECT_EQ(view.globalSearchIndexRuns(), 1);

    // Presenting again keeps the query; dismissing clears it.
    view.presentGlobalSearch();
    EXPECT_EQ(view.homeSearch(), QStringLiteral("bu"));
    view.dismissGlobalSearch();
    EXPECT_EQ(view.homeSearch(), QString());
    EXPECT_FALSE(view.globalSearchOverlay()->isVisible());
}

TEST_F(WindowShellViewTest, ThePeriodicSyncStartsAgainWhenANewRecordingAwaitsItsSummary) {
    MeetingNotesView& view = openSignedIn(true);
    // Opening a window with a workspace starts syncing by itself. The test waits for the store to
    // belong to the account and for the sync to end, drains, and waits again in case a further
    // sync began meanwhile; otherwise the pull count taken below could still change on its own.
    ASSERT_TRUE(spinUntil([&] { return view.skillStore().activeWorkspaceOwnerID() == kOwner; }));
    ASSERT_TRUE(spinUntil([&] { return !engine().isSyncing(kOwner); }));
    drain();
    ASSERT_TRUE(spinUntil([&] { return !engine().isSyncing(kOwner); }));
    const int before = pulls();

    // Half-way through the minute's wait a stopped recording starts looking for its summary: the loop
    // starts again and looks every ten seconds, long before the old wait would have ended.
    clock_->advance(30);
    drain();
    EXPECT_EQ(pulls(), before);
    status_->beginSummaryDiscovery(QUuid::createUuid(), kOwner, clock_->uptime());
    // Lets the loop restart and begin its shorter wait before the clock moves; time advanced
    // earlier would not count towards that wait.
    drain();
    // Just past the ten-second interval. Together with the 30 seconds before it this is 40.5,
    // still short of the full minute, so the one extra pull cannot come from the old wait.
    clock_->advance(10.5);
    ASSERT_TRUE(spinUntil([&] { return pulls() == before + 1; }));
}

TEST_F(WindowShellViewTest, AnAccountWhoseNotesNeverArrivedShowsTheSyncErrorInsteadOfNoMeetings) {
    // Every pull fails while the window opens and syncs: none of the account's pulls ever completed.
    service_->scriptFault(
        "GET", QStringLiteral("/v1/sync"),
        standin::StandInFault::error(503, QStringLiteral("unavailable"), QStringLiteral("down")), 1000);
    // The fault is already scripted at this point, so the very first pull meets it too and no
    // successful pull can slip in before the failures.
    MeetingNotesView& view = openSignedIn(true);
    ASSERT_TRUE(spinUntil([&] { return view.notesModel().errorMessage().has_value(); }));
    ASSERT_TRUE(spinUntil([&] { return !engine().isSyncing(kOwner); }));
    ASSERT_TRUE(settled());
    EXPECT_EQ(view.detailPage(), Page::home);
    auto* const home = view.findChild<MeetingNotesHomePane*>();
    ASSERT_NE(home, nullptr);
    // The home page shows its messages without the list or its empty state: after failed pulls an
    // empty list would be a claim that nobody has verified.
    EXPECT_EQ(home->body(), MeetingNotesHomePane::Body::messagesOnly);
    EXPECT_TRUE(home->errorLine()->isVisibleTo(&view));
    EXPECT_EQ(home->errorLine()->text(), *view.notesModel().errorMessage());
    // Gathers only labels that are not hidden. A label with the empty title may exist on the page
    // as long as the user cannot see it.
    QStringList shown;
    for (const QLabel* label : home->findChildren<QLabel*>()) {
        if (label->isVisibleTo(&view)) {
            shown.append(label->text());
        }
    }
    EXPECT_FALSE(shown.contains(text("meeting_notes_empty_title")));
    service_->clearFaults();
}

TEST_F(WindowShellViewTest, TheSidebarSaysNoMeetingsOnlyOnceAPullOfTheAccountHasCompleted) {
    const standin::StandInFault down =
        standin::StandInFault::error(503, QStringLiteral("unavailable"), QStringLiteral("down"));
    service_->scriptFault("GET", QStringLiteral("/v1/sync"), down, 1000);
    MeetingNotesView& view = openSignedIn(true);
    ASSERT_TRUE(spinUntil([&] { return view.notesModel().errorMessage().has_value(); }));
    ASSERT_TRUE(spinUntil([&] { return !engine().isSyncing(kOwner); }));
    ASSERT_TRUE(settled());
    auto* const sidebar = view.findChild<MeetingNotesNavigationSidebar*>();
    ASSERT_NE(sidebar, nullptr);
    const SidebarLibraryModel& library = *sidebar->libraryModel();
    const QString emptyTitle = text("meeting_notes_empty_title");
    // Reads the text of every row, so the check covers the empty title wherever it might stand and
    // not just the row with the expected key.
    const auto libraryTexts = [&library] {
        QStringList texts;
        for (int row = 0; row < library.rowCount(); ++row) {
            texts.append(library.data(library.index(row), Qt::DisplayRole).toString());
        }
        return texts;
    };

    // None of the account's pulls ever completed: its notes may exist and simply never arrived. The
    // meetings section keeps its heading and claims nothing, here as on the home page.
    for (int attempt = 0; attempt < 2; ++attempt) {
        // Labels failures with the round. Round 0 checks the state after the window's own failed
        // sync, and the sync at its end fails again; round 1 checks that a repeated failure
        // changes nothing.
        SCOPED_TRACE(attempt);
        ASSERT_TRUE(view.notesModel().showsFirstPullFailure());
        EXPECT_GE(library.rowOfKey(QStringLiteral("meetingsHeading")), 0);
        // A row index of -1 means the model has no such row.
        EXPECT_EQ(library.rowOfKey(QStringLiteral("emptyText")), -1);
        EXPECT_FALSE(libraryTexts().contains(emptyTitle));
        runSync(view.notesModel().syncWorkspace());
        ASSERT_TRUE(settled());
    }

    // The first pull that completes finds the account empty: now the empty text is true.
    service_->clearFaults();
    // The same call as in the loop, now answered. One completed pull is enough to turn "unknown"
    // into "empty", which also clears the error message.
    runSync(view.notesModel().syncWorkspace());
    ASSERT_TRUE(settled());
    EXPECT_FALSE(view.notesModel().errorMessage().has_value());
    EXPECT_GE(library.rowOfKey(QStringLiteral("emptyText")), 0);
    EXPECT_TRUE(libraryTexts().contains(emptyTitle));

    // A later failure says nothing about the account's meetings: the known empty list stays.
    service_->scriptFault("GET", QStringLiteral("/v1/sync"), down);
    runSync(view.notesModel().syncWorkspace());
    ASSERT_TRUE(settled());
    // One pull has completed by now, so this failure is no longer a first-pull failure, and the
    // empty text that is known to be true may stay.
    EXPECT_FALSE(view.notesModel().showsFirstPullFailure());
    EXPECT_TRUE(libraryTexts().contains(emptyTitle));
    service_->clearFaults();
}

TEST_F(WindowShellViewTest, ClosingDuringTheSyncResumesNothingAndANewWindowStartsAfresh) {
    MeetingNotesView& view = openSignedIn(true);
    ASSERT_TRUE(spinUntil([&] { return view.skillStore().activeWorkspaceOwnerID() == kOwner; }));
    ASSERT_TRUE(spinUntil([&] { return !engine().isSyncing(kOwner); }));
    drain();
    ASSERT_TRUE(spinUntil([&] { return !engine().isSyncing(kOwner); }));
    // Widths that differ from the starting ones, 250 and 370. The new window at the end must show
    // the starting widths, which proves that they belong to a window and are not carried over.
    view.panes()->setSidebarWidth(300);
    view.panes()->setAssistantWidth(280);
    // Taken after the syncs have ended, so any pull counted later must come from the closed
    // window's loop.
    const int pullsBefore = pulls();

    view_->close();
    view_.reset();
    // The periodic loop was waiting for its next turn: nothing of the closed window runs then.
    clock_->advance(301);
    // Moving the clock only makes a wait due; the loop has to run before a leftover of the closed
    // window could act on it.
    drain();
    EXPECT_EQ(pulls(), pullsBefore);

    MeetingNotesView& reopened = openView(true);
    EXPECT_EQ(reopened.panes()->sidebarWidth(), 250);
    EXPECT_EQ(reopened.panes()->assistantWidth(), 370);
    EXPECT_FALSE(reopened.audioPlayer().isAudioAvailable());
}

// ---- alerts ------------------------------------------------------------------------------------

TEST_F(WindowShellViewTest, EachConfirmationAsksWithItsOwnTextsAndTheTitleAsWritten) {
    MeetingNotesView& view = openSignedIn();
    // title and confirm are localization keys, not texts; role is the button role expected on the
    // confirm button. The two deletions expect DestructiveRole, archiving and unarchiving
    // AcceptRole.
    struct Case {
        MeetingNotesConfirmationKind kind;
        const char* title;
        const char* confirm;
        QMessageBox::ButtonRole role;
    };
    const Case cases[] = {
        {MeetingNotesConfirmationKind::archive, "meeting_notes_archive_warning_title",
         "meeting_notes_archive_confirm", QMessageBox::AcceptRole},
        {MeetingNotesConfirmationKind::unarchive, "meeting_notes_unarchive_warning_title",
         "meeting_notes_unarchive_confirm", QMessageBox::AcceptRole},
        {MeetingNotesConfirmationKind::deleteMeeting, "meeting_notes_delete_meeting_warning_title",
         "meeting_notes_delete_meeting_confirm", QMessageBox::DestructiveRole},
        {MeetingNotesConfirmationKind::deleteFromArchive, "meeting_notes_delete_warning_title",
         "meeting_notes_delete_confirm", QMessageBox::DestructiveRole},
    };
    QStringList messages;
    for (const Case& c : cases) {
        // The title holds a percent sign and a placeholder on purpose. If it were fed through a
        // formatting step, "100% %@ review" would come out changed or pull in another argument.
        const MeetingNotesConfirmation confirmation{c.kind, path(QStringLiteral("x.md")),
                                                    QStringLiteral("100% %@ review"), std::nullopt};
        view.notesModel().setPendingConfirmation(confirmation);
        QMessageBox* box = view.confirmationAlert()->box();
        ASSERT_NE(box, nullptr);
        EXPECT_TRUE(box->isVisible());
        EXPECT_EQ(box->windowModality(), Qt::WindowModal);
        // With plain text, markup in a note's title is shown as written and not rendered.
        EXPECT_EQ(box->textFormat(), Qt::PlainText);
        EXPECT_EQ(box->text(), text(c.title));
        EXPECT_TRUE(box->informativeText().contains(QStringLiteral("“100% %@ review”")))
            << box->informativeText().toStdString();
        auto* confirm = box->findChild<QPushButton*>(QStringLiteral("confirm"));
        ASSERT_NE(confirm, nullptr);
        EXPECT_EQ(confirm->text(), text(c.confirm));
        EXPECT_EQ(box->buttonRole(confirm), c.role);
        messages.append(box->informativeText());

        // Escape answers like the cancel button.
        QTest::keyClick(box, Qt::Key_Escape);
        EXPECT_FALSE(view.notesModel().pendingConfirmation());
        // The box goes away through the event loop, not during the key press. The local pointer
        // box must not be used after this.
        drain();
        EXPECT_EQ(view.confirmationAlert()->box(), nullptr);
    }
    // A set drops duplicates, so a size of 4 for four cases means that no two kinds share the same
    // explanation.
    EXPECT_EQ(QSet<QString>(messages.begin(), messages.end()).size(), 4);
}

TEST_F(WindowShellViewTest, ANewerRequestReplacesTheBoxAndConfirmAnswersOnlyTheNoteShown) {
    const QString kept = writeNote("kept.md", "Kept", "2026-01-01T09:00:00Z");
    const QString archived = writeNote("gone.md", "Gone", "2026-01-02T09:00:00Z");
    MeetingNotesView& view = openSignedIn();
    MeetingNotesViewModel& model = view.notesModel();

    model.setPendingConfirmation(MeetingNotesConfirmation{MeetingNotesConfirmationKind::archive, kept,
                                                          QStringLiteral("Kept"), std::nullopt});
    // A QPointer, because the replaced box may be deleted while the loop runs; it then reads as
    // null. The check below accepts both outcomes, deleted or merely hidden.
    QPointer<QMessageBox> first = view.confirmationAlert()->box();
    model.setPendingConfirmation(MeetingNotesConfirmation{MeetingNotesConfirmationKind::archive, archived,
                                                          QStringLiteral("Gone"), std::nullopt});
    drain();
    EXPECT_TRUE(first.isNull() || !first->isVisible());
    QMessageBox* box = view.confirmationAlert()->box();
    ASSERT_NE(box, nullptr);
    EXPECT_TRUE(box->informativeText().contains(QStringLiteral("Gone")));

    // Attached after both requests, so it counts only what the click causes. A count of 2 would
    // mean the closing box answered a second time.
    QSignalSpy changes(&model, &MeetingNotesViewModel::pendingConfirmationChanged);
    box->findChild<QPushButton*>(QStringLiteral("confirm"))->click();
    // Archiving takes the file away from its old path, so its absence there shows that the
    // confirmed note was the one handled.
    ASSERT_TRUE(spinUntil([&] { return !QFile::exists(archived); }));
    drain();
    EXPECT_EQ(changes.size(), 1); // one answer, one model call
    EXPECT_TRUE(QFile::exists(kept));
}

// ---- commands ----------------------------------------------------------------------------------

TEST_F(WindowShellViewTest, WindowKeysSearchReloadAndGoHome) {
    const QString note = writeNote("note.md", "Note", "2026-01-01T09:00:00Z");
    MeetingNotesView& view = openSignedIn();
    // Shortcuts and keyboard focus need an active window, so the test waits for activation before
    // sending any key.
    view.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&view));

    // Ctrl+K reaches the window even from a text field, which claims it for itself.
    auto* field = new QLineEdit(view.pageWidget(Page::home));
    field->show();
    field->setFocus();
    QTest::keyClick(field, Qt::Key_K, Qt::ControlModifier);
    EXPECT_TRUE(view.isGlobalSearchPresented());
    view.dismissGlobalSearch();

    // Collects the loading flag at each change. One reload gives exactly one true; a shortcut that
    // fired twice would give two.
    QList<bool> loading;
    QObject::connect(&view.notesModel(), &MeetingNotesViewModel::isLoadingChanged, &view,
                     [&] { loading.append(view.notesModel().isLoading()); });
    QTest::keyClick(&view, Qt::Key_R, Qt::ControlModifier);
    ASSERT_TRUE(settled());
    EXPECT_EQ(loading.count(true), 1);

    // A key combination that must lead home, with its name for failure messages. Each one is tried
    // from an open note and from Settings.
    struct Back {
        const char* name;
        QKeyCombination keys;
    };
    const Back backs[] = {{"Ctrl+[", QKeyCombination(Qt::ControlModifier, Qt::Key_BracketLeft)},
                          {"Alt+Left", QKeyCombination(Qt::AltModifier, Qt::Key_Left)}};
    for (const Back& back : backs) {
        view.openNote(note, false);
        ASSERT_TRUE(spinUntil([&] { return view.detailPage() == Page::note; })) << back.name;
        QTest::keyClick(&view, back.keys.key(), back.keys.keyboardModifiers());
        // Checked without waiting: the page has to change while the key press is being handled.
        EXPECT_EQ(view.detailPage(), Page::home) << back.name;

        view.selectSettings(QStringLiteral("general"));
        QTest::keyClick(&view, back.keys.key(), back.keys.keyboardModifiers());
        EXPECT_EQ(view.detailPage(), Page::home) << back.name;
    }
}

TEST_F(WindowShellViewTest, EveryFocusedPageLeadsBackWithTheChevronButtonThatEasesUnderThePointer) {
    const QString note = writeNote("note.md", "Note", "2026-01-01T09:00:00Z");
    MeetingNotesView& view = openSignedIn();
    view.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&view));

    // The ways to reach the pages that carry the back button; the loop runs the same checks after
    // each.
    const std::function<void()> opens[] = {[&] { view.openNote(note, false); },
                                           [&] { view.selectSettings(QStringLiteral("general")); }};
    for (const std::function<void()>& open : opens) {
        open();
        ASSERT_TRUE(spinUntil([&] { return view.detailPage() != Page::home; }));
        // Kept for the failure messages, since the page has changed to home by the time the last
        // check runs.
        const Page page = view.detailPage();
        auto* back =
            view.currentPage()->findChild<MeetingNotesBackButton*>(QStringLiteral("MeetingNotesBackButton"));
        ASSERT_NE(back, nullptr) << static_cast<int>(page);
        ASSERT_TRUE(back->isVisible());
        EXPECT_EQ(back->title(), text("meeting_notes_all_meetings"));
        EXPECT_EQ(back->accessibleName(), text("meeting_notes_back_home"));
        EXPECT_EQ(back->toolTip(), text("meeting_notes_back_home"));

        // Under the pointer the soft background eases in (the desktop asks for no less motion here).
        EXPECT_EQ(back->backgroundColor().alpha(), 0);
        // A hand-made enter event, so the hover state does not depend on where the real pointer
        // happens to be.
        QEnterEvent enter(QPointF(4, 4), QPointF(4, 4), back->mapToGlobal(QPointF(4, 4)));
        QApplication::sendEvent(back, &enter);
        EXPECT_TRUE(back->isHovered());
        // The colour changes in steps. Reading the alpha before the easing ends could still give
        // 0.
        ASSERT_TRUE(spinUntil([&] { return !back->isEasing(); }));
        EXPECT_GT(back->backgroundColor().alpha(), 0);

        QTest::mouseClick(back, Qt::LeftButton);
        EXPECT_EQ(view.detailPage(), Page::home) << static_cast<int>(page);
    }
}

// The recording's short notice, as a recording too short to keep leaves it on the home page: its
// information symbol stands beside the first line of its text, the box holds the text and no more,
// and a reader walking the window meets the notice itself with its text.
TEST_F(WindowShellViewTest, TheRecordingsNoticeStandsBesideItsSymbolAndIsReadAsItsText) {
    MeetingNotesView& view = openSignedIn();
    ASSERT_EQ(view.detailPage(), Page::home);
    const QString message = text("recording_discarded_too_short");
    status_->setTransientNotice(TransientNotice::info(message));
    // Set inside the wait, because the banner may not exist until the notice has reached the
    // window.
    TransientNoticeBanner* banner = nullptr;
    ASSERT_TRUE(spinUntil([&] {
        banner = view.findChild<TransientNoticeBanner*>(QStringLiteral("TransientNoticeBanner"));
        return banner != nullptr && banner->isVisible();
    }));
    const CorvelThemePalettes palettes;
    // The palette belongs to the whole application, so it is saved here and put back after the
    // loops. The loops use EXPECT and no ASSERT, so a failure cannot leave the test before the
    // palette is restored.
    const QPalette saved = QApplication::palette();
    // Two widths with two palettes each make four rounds, each with its own check and screenshot.
    for (const int width : {1200, 760}) {
        view.resize(width, 760);
        for (const bool dark : {false, true}) {
            SCOPED_TRACE(testing::Message() << width << (dark ? " dark" : " light"));
            QApplication::setPalette(palettes.palette(dark));
            // The look reaches the shown widgets through posted events.
            QCoreApplication::processEvents();
            // Lives outside the condition, so that if the wait runs out, the faults of the last
            // attempt can be printed.
            QStringList faults;
            EXPECT_TRUE(spinUntil([&] {
                faults = noticeBannerLookFaults(*banner);
                return faults.isEmpty();
            })) << faults.join(QStringLiteral("; ")).toStdString();
            EXPECT_TRUE(Screenshots::save(view, QStringLiteral("window"),
                                          QStringLiteral("home-recording-notice-%1").arg(width), dark));
        }
    }
    QApplication::setPalette(saved);

    QAccessibleInterface* const notice =
        accessibleNamed(QAccessible::queryAccessibleInterface(&view), message);
    ASSERT_NE(notice, nullptr) << "a reader walking the window does not meet the notice";
    // The element a reader meets must be the banner itself. With no children, its symbol and its
    // label are not announced separately.
    EXPECT_EQ(notice->object(), banner);
    EXPECT_EQ(notice->role(), QAccessible::StaticText);
    EXPECT_EQ(notice->childCount(), 0) << "read as its text alone";
    // Accessible rectangles are in screen coordinates, so the banner's corner is mapped to the
    // screen before comparing.
    EXPECT_EQ(notice->rect(), QRect(banner->mapToGlobal(QPoint(0, 0)), banner->size()));
}

// ---- callbacks ---------------------------------------------------------------------------------

TEST_F(WindowShellViewTest, SidebarAndSearchActionsActOnTheStateWhenTheyRun) {
    const QString note = writeNote("note.md", "Note", "2026-01-01T09:00:00Z");
    MeetingNotesView& view = openSignedIn();
    ASSERT_TRUE(spinUntil([&] { return view.notesModel().notes().size() == 1; }));
    const MeetingNoteItem item = view.notesModel().notes().first();
    // QPointers turn null when their widget is destroyed; the last lines of the test rely on that
    // after the window is gone.
    const QPointer<MeetingNotesNavigationSidebar> sidebar = view.findChild<MeetingNotesNavigationSidebar*>();
    ASSERT_NE(sidebar, nullptr);
    const QPointer<MeetingNotesGlobalSearchPanel> search =
        view.globalSearchOverlay()->findChild<MeetingNotesGlobalSearchPanel*>();
    ASSERT_NE(search, nullptr);

    // Collapsing twice keeps the sidebar collapsed; the assistant toggle reads the preference anew.
    Q_EMIT sidebar->collapseRequested();
    Q_EMIT sidebar->collapseRequested();
    // A handler that toggled would have opened the sidebar again on the second request.
    EXPECT_TRUE(preferences_->isSidebarCollapsed());
    view.setSidebarCollapsed(false);
    view.toggleAssistantPanel();
    EXPECT_TRUE(preferences_->isAssistantPanelOpen());
    view.toggleAssistantPanel();
    EXPECT_FALSE(preferences_->isAssistantPanelOpen());

    // A note from the sidebar brings the live list back; one from a home row keeps the scope.
    view.notesModel().setScope(MeetingNotesScope::Archived);
    view.openNote(item.id(), false);
    EXPECT_EQ(view.notesModel().scope(), MeetingNotesScope::Archived);
    Q_EMIT sidebar->noteSelected(item.id());
    EXPECT_EQ(view.notesModel().scope(), MeetingNotesScope::Active);
    EXPECT_EQ(view.notesModel().selectedNoteID(), item.id());

    // Archiving a local note only asks; cancelling leaves the note where it is.
    Q_EMIT sidebar->archiveRequested(item);
    ASSERT_NE(view.confirmationAlert()->box(), nullptr);
    // The buttons are found by object name, so the test does not depend on their localized labels.
    view.confirmationAlert()->box()->findChild<QPushButton*>(QStringLiteral("cancel"))->click();
    drain();
    EXPECT_FALSE(view.notesModel().pendingConfirmation());
    EXPECT_TRUE(QFile::exists(note));

    // Settings from the sidebar start the page afresh on that category.
    const QUuid before = view.settingsNavigationRequestID();
    // A second later than the account's last answer, so that the refresh the account page starts as
    // it shows can be told apart once it is answered.
    clock_->advance(1.0);
    Q_EMIT sidebar->settingsRequested(QStringLiteral("account"));
    EXPECT_EQ(view.detailPage(), Page::settings);
    EXPECT_EQ(view.settingsInitialCategory(), QStringLiteral("account"));
    EXPECT_NE(view.settingsNavigationRequestID(), before);
    // Its request is answered before the test goes on, or it could still be in flight at the end.
    EXPECT_TRUE(spinUntil([&] {
        // The clock was moved on by one second above, so a verification time equal to now can only
        // come from the new answer; the earlier one lies a second behind. The exact comparison
        // relies on the clock standing still during the wait.
        const std::optional<CachedEntitlement>& verified = coordinator_->currentEntitlement();
        return verified.has_value() && verified->lastVerifiedAt == clock_->now();
    }));

    // A search result closes the search and opens the note.
    Q_EMIT sidebar->searchRequested();
    view.setHomeSearch(QStringLiteral("note"));
    Q_EMIT search->noteChosen(item);
    EXPECT_FALSE(view.isGlobalSearchPresented());
    EXPECT_EQ(view.homeSearch(), QString());
    EXPECT_EQ(view.destination(), MeetingNotesDestination::Notes);
    EXPECT_EQ(view.notesModel().selectedNoteID(), item.id());

    // The sidebar and the panel go with the window: nothing can reach a closed one.
    view_.reset();
    // Both widgets are destroyed together with the window, so no signal from them can arrive at a
    // view that no longer exists.
    EXPECT_TRUE(sidebar.isNull());
    EXPECT_TRUE(search.isNull());
}

// ---- panes -------------------------------------------------------------------------------------

TEST_F(WindowShellViewTest, DividersResizeByDragDoubleClickAndAssistiveSteps) {
    MeetingNotesView& view = openSignedIn();
    MeetingNotesPanes& panes = *view.panes();
    MeetingNotesPaneDivider* divider = panes.sidebarDivider();
    EXPECT_EQ(panes.sidebar()->width(), 250);
    EXPECT_EQ(divider->accessibleName(), text("meeting_notes_resize_sidebar"));
    EXPECT_EQ(divider->cursor().shape(), Qt::SplitHCursor);

    // The press is at x = 3 and the release at x = 43, so the divider moves 40 pixels and the
    // sidebar grows from 250 to 290.
    QTest::mousePress(divider, Qt::LeftButton, {}, QPoint(3, 100));
    QTest::mouseMove(divider, QPoint(43, 100));
    QTest::mouseRelease(divider, Qt::LeftButton, {}, QPoint(43, 100));
    EXPECT_EQ(panes.sidebarWidth(), 290);
    // Both values matter: sidebarWidth() is the width the panes keep, while the widget's own width
    // shows that the layout has applied it.
    EXPECT_EQ(panes.sidebar()->width(), 290);

    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(divider);
    ASSERT_NE(accessible, nullptr);
    QAccessibleValueInterface* value = accessible->valueInterface();
    ASSERT_NE(value, nullptr);
    EXPECT_EQ(value->currentValue().toInt(), 290);
    EXPECT_EQ(value->minimumStepSize().toInt(), 20);
    EXPECT_EQ(accessible->text(QAccessible::Value), QStringLiteral("290 px"));
    // Assistive tools set the width directly through this interface. The value goes to the same
    // width as a drag, so 290 becomes 310.
    value->setCurrentValue(310);
    EXPECT_EQ(panes.sidebarWidth(), 310);

    QTest::mouseDClick(divider, Qt::LeftButton, {}, QPoint(3, 100));
    EXPECT_EQ(panes.sidebarWidth(), 250);

    // Keys step the focused handle: Left narrows the sidebar.
    divider->setFocus();
    // One key press moves by the same step the value interface reports: 250 - 20 = 230.
    QTest::keyClick(divider, Qt::Key_Left);
    EXPECT_EQ(panes.sidebarWidth(), 230);

    // Collapsing slides the column out; the detail takes the width.
    view.setSidebarCollapsed(true);
    EXPECT_TRUE(panes.isSliding());
    ASSERT_TRUE(spinUntil([&] { return !panes.isSliding(); }));
    EXPECT_FALSE(panes.sidebar()->isVisible());
    EXPECT_EQ(panes.detail()->geometry().left(), 0);
    view.setSidebarCollapsed(false);
    ASSERT_TRUE(spinUntil([&] { return !panes.isSliding(); }));
    EXPECT_TRUE(panes.sidebar()->isVisible());
    // The sidebar returns with the 230 it had before collapsing, so hiding it does not overwrite
    // the chosen width.
    EXPECT_EQ(panes.sidebar()->geometry(), QRect(0, 0, 230, panes.height()));
}

TEST_F(WindowShellViewTest, TheAssistantStandsBesideAnOpenNoteWhileItsPanelIsOpen) {
    const QString note = writeNote("note.md", "Note", "2026-01-01T09:00:00Z");
    MeetingNotesView& view = openSignedIn();
    view.setAssistantPanelOpen(true);
    view.openNote(note, false);
    ASSERT_TRUE(spinUntil([&] { return view.detailPage() == Page::note; }))
        << static_cast<int>(view.detailPage()) << " "
        << view.notesModel().selectedNoteID().value_or("-").toStdString() << " "
        << view.notesModel().selectedDetail().has_value() << " " << view.notesModel().notes().size();
    MeetingNotesPanes& panes = *view.panes();
    EXPECT_TRUE(panes.assistant()->isVisible());
    EXPECT_EQ(panes.assistant()->width(), 370);
    // The detail must keep at least 520 pixels even with the sidebar and the assistant standing
    // beside it.
    EXPECT_GE(panes.detail()->width(), 520);

    view.toggleAssistantPanel();
    EXPECT_FALSE(panes.assistant()->isVisible());
    // QRect::right() is left + width - 1, so a detail that reaches the edge of panes 1000 wide
    // ends at 999.
    EXPECT_EQ(panes.detail()->geometry().right(), panes.width() - 1);
}

// The greyed tab switch stands only while a note loads for an account with the AI enhancement. A
// sign-out during a held load takes it away at once (the account's note goes with the account, and
// its load with it); after a sign-in the next held load shows it again.
TEST_F(WindowShellViewTest, TheLoadingPagesGreyedTabsFollowASignOutAndASignInAroundAHeldLoad) {
    const QString note = writeNote("note.md", "Roadmap", "2026-01-01T09:00:00Z");
    MeetingNotesView& view = openSignedIn();
    auto* const loading = view.pageWidget(Page::loading)->findChild<MeetingNoteLoadingPane*>();
    ASSERT_NE(loading, nullptr);
    // Asks whether the switch is hidden in relation to its own pane, not whether it is on screen.
    // The answer therefore stays meaningful when another page is the current one, as after the
    // load has ended.
    const auto greyedShown = [loading] { return loading->greyedTabSwitch()->isVisibleTo(loading); };
    const auto loads = [&view] { return view.notesModel().isLoadingSelectedContent(); };
    // Held through a pointer so that the block can be ended and set up again within one test;
    // reset() runs the destructor, which releases the threads.
    auto hold = std::make_unique<PoolHold>();
    view.notesModel().selectNote(note);
    ASSERT_TRUE(spinUntil(loads));
    EXPECT_EQ(view.detailPage(), Page::loading);
    EXPECT_TRUE(greyedShown());

    // Remembers whether the switch was shown at any status change while the AI enhancement was
    // gone. The checks after the sign-out see only the final state and would miss such a moment.
    bool shownSignedOut = false;
    QObject::connect(&account(), &AccountModel::statusChanged, loading,
                     [&] { shownSignedOut = shownSignedOut || (!view.hasAIEnhancement() && greyedShown()); });
    run(account().signOut());
    ASSERT_TRUE(spinUntil([&] { return !view.hasAIEnhancement(); }));
    EXPECT_FALSE(greyedShown()) << "signed out";
    EXPECT_FALSE(loads()) << "the signed-out window keeps no note of the account";
    // Lets the old read finish now that its account is gone; it must not bring the note or the
    // switch back.
    hold.reset();

    run(account().signIn(QStringLiteral("demo@corvel.test"), QStringLiteral("corvel-demo")));
    // The list has to settle before the pool is blocked again, or its own work could be caught
    // behind the hold along with the note's load.
    ASSERT_TRUE(spinUntil([&] { return view.hasAIEnhancement() && settled(); }));
    hold = std::make_unique<PoolHold>();
    view.notesModel().selectNote(note);
    ASSERT_TRUE(spinUntil(loads));
    EXPECT_EQ(view.detailPage(), Page::loading);
    EXPECT_TRUE(greyedShown()) << "signed in again";
    hold.reset();
    ASSERT_TRUE(spinUntil([&] { return !loads(); }));
    EXPECT_FALSE(greyedShown()) << "the load ended";
    EXPECT_FALSE(shownSignedOut) << "the switch stood for a signed-out window";
}

TEST_F(WindowShellViewTest, TheLoadingPagesAssistantPlaceholderStandsOnlyWhileTheNoteLoads) {
    const QString note = writeNote("note.md", "Roadmap", "2026-01-01T09:00:00Z");
    MeetingNotesView& view = openSignedIn();
    view.setAssistantPanelOpen(true);
    MeetingNotesPanes& panes = *view.panes();
    auto* const loading = view.pageWidget(Page::loading)->findChild<MeetingNoteLoadingPane*>();
    ASSERT_NE(loading, nullptr);
    // True only if the column is visible and its current widget is the skeleton. The null checks
    // cover a column that is still empty, since its widgets are built on demand.
    const auto placeholderShown = [&panes] {
        auto* const column = qobject_cast<QStackedWidget*>(panes.assistant());
        return panes.assistant()->isVisible() && column != nullptr && column->currentWidget() != nullptr &&
               column->currentWidget()->objectName() == QStringLiteral("AssistantSidecarSkeleton");
    };

    // The note's file read waits in the held pool: the page loads with the placeholder beside it.
    auto hold = std::make_unique<PoolHold>();
    view.notesModel().selectNote(note);
    ASSERT_TRUE(spinUntil([&] { return view.detailPage() == Page::loading; }));
    // Confirms that the read really is pending; otherwise removing the file below would come too
    // late to make the load fail.
    ASSERT_TRUE(view.notesModel().isLoadingSelectedContent());
    EXPECT_TRUE(placeholderShown());
    EXPECT_TRUE(loading->greyedTabSwitch()->isVisibleTo(loading));

    // The file goes before the read: the load ends without the note, whose text then stands alone
    // without a pulsing placeholder beside it, the panel still open.
    ASSERT_TRUE(QFile::remove(note));
    // The read runs only now and finds no file, which ends the load without a note.
    hold.reset();
    ASSERT_TRUE(spinUntil([&] { return !view.notesModel().isLoadingSelectedContent(); }));
    ASSERT_EQ(view.detailPage(), Page::loading);
    EXPECT_TRUE(loading->isShowingFallback());
    EXPECT_FALSE(panes.assistant()->isVisible());
    EXPECT_EQ(panes.detail()->geometry().right(), panes.width() - 1);
    // The column is hidden because there is no note to stand beside, not because the user's
    // preference changed.
    EXPECT_TRUE(preferences_->isAssistantPanelOpen());
}

TEST_F(WindowShellViewTest, AWindowOpenedOnTheListBuildsEachOtherPageWhenItIsFirstShown) {
    const QString note = writeNote("note.md", "Roadmap", "2026-01-01T09:00:00Z");
    MeetingNotesView& view = openSignedIn();
    view.setAssistantPanelOpen(true);
    ASSERT_EQ(view.detailPage(), Page::home);
    // Searches all descendants by object name, so a page counts as built even while it is hidden.
    const auto built = [&view](const char* name) {
        return view.findChild<QWidget*>(QString::fromLatin1(name)) != nullptr;
    };
    // Only the list: no other page, no assistant column, no search layer.
    EXPECT_EQ(view.pages()->count(), 1);
    // The open panel preference alone must not build a column: the home page has no note to show
    // it for.
    EXPECT_EQ(view.assistantColumns()->count(), 0);
    for (const char* name :
         {"MeetingNotesNotePage", "MeetingNotesPendingMeetingPage", "MeetingNotesLoadingPage",
          "MeetingNotesSettingsPage", "MeetingNotesGlobalSearchOverlay", "AssistantSidecarView",
          "AssistantSidecarSkeleton", "PendingAssistantSidecarView"}) {
        EXPECT_FALSE(built(name)) << name;
    }

    // Opening the note builds its page (through the loading page) and the assistant beside it, which
    // show the note as if they had been there all along.
    view.notesModel().selectNote(note);
    // Waits for the content as well as the page, because the title checked below comes from the
    // loaded note.
    ASSERT_TRUE(spinUntil([&] { return view.detailPage() == Page::note && settled(); }));
    QWidget* const notePage = view.currentPage();
    ASSERT_NE(notePage, nullptr);
    EXPECT_EQ(notePage->objectName(), QStringLiteral("MeetingNotesNotePage"));
    EXPECT_TRUE(notePage->isVisible());
    const auto* title = notePage->findChild<EditableTitleView*>();
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(title->title(), QStringLiteral("Roadmap"));
    EXPECT_TRUE(built("AssistantSidecarView"));
    EXPECT_TRUE(view.panes()->assistant()->isVisible());
    EXPECT_FALSE(built("MeetingNotesSettingsPage"));
    EXPECT_FALSE(built("MeetingNotesGlobalSearchOverlay"));

    // The search and the settings come when asked for; a page shown again is the one built before.
    view.presentGlobalSearch();
    ASSERT_TRUE(built("MeetingNotesGlobalSearchOverlay"));
    EXPECT_TRUE(view.globalSearchOverlay()->isVisible());
    view.dismissGlobalSearch();
    view.selectSettings(QStringLiteral("general"));
    EXPECT_EQ(view.currentPage()->objectName(), QStringLiteral("MeetingNotesSettingsPage"));
    view.showNote(note);
    ASSERT_TRUE(spinUntil([&] { return view.detailPage() == Page::note && settled(); }));
    // Comparing the pointers shows that the page was kept and reused; a rebuilt page with the same
    // name would fail here.
    EXPECT_EQ(view.currentPage(), notePage);
}

TEST_F(WindowShellViewTest, ASmallWindowGrowsToTheMinimumWhenShownAndWhenTheAppReturns) {
    // The test's own source, so it can announce the return of the app by hand. It is declared
    // before host, and locals are destroyed in reverse order, so it outlives the window that uses
    // it.
    ApplicationActivitySource activity;
    MeetingNotesWindowEnvironment env = environment(false);
    env.activity = &activity;
    QMainWindow host;
    host.setCentralWidget(
        new MeetingNotesView(std::make_unique<MeetingNotesWindowSession>(env.sessionServices()), env));
    // 900 is below the minimum width of 994, so showing the window has to widen it.
    host.resize(900, 700);
    host.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&host));
    EXPECT_GE(host.width(), 994);
    EXPECT_GE(host.minimumWidth(), 994);
    EXPECT_GE(host.minimumHeight(), 620);

    // Something shrank it behind the guard's back: becoming active again grows it, keeping its top.
    host.setMinimumSize(0, 0);
    // The minimum was lifted just before; with it still in place Qt would not let the window
    // shrink to 800 by 500.
    host.setGeometry(QRect(host.geometry().topLeft(), QSize(800, 500)));
    const int top = host.geometry().top();
    Q_EMIT activity.becameActive();
    // Checked right after the signal, without waiting: 800 grows to 994 and 500 to 620 while the
    // signal is being handled.
    EXPECT_EQ(host.size(), QSize(994, 620));
    EXPECT_EQ(host.geometry().top(), top);
}

// ---- evidence links ----------------------------------------------------------------------------

TEST_F(WindowShellViewTest, AnEvidenceLinkShowsTheTranscriptAndPlaysFromItsMoment) {
    const QString audio = path(QStringLiteral("audio.wav"));
    // Opening for writing creates an empty file, and the temporary QFile closes it at once; the
    // player just needs a path that exists.
    QFile(audio).open(QIODevice::WriteOnly);
    MeetingNotesView& view = openSignedIn();
    view.audioPlayer().load(audio);

    // Built by hand to have one turn inside the recording, 120 to 130 of 600, and one beyond its
    // end, 650 to 660.
    MeetingNoteDetail detail;
    detail.item.duration = 600;
    detail.speakerTurns = {SpeakerTurn{QStringLiteral("A"), QStringLiteral("Hello"), 120.0, 130.0},
                           SpeakerTurn{QStringLiteral("B"), QStringLiteral("Late"), 650.0, 660.0}};
    view.notesModel().setSelectedTab(MeetingNoteDetailTab::Summary);

    EXPECT_TRUE(view.openSummaryEvidenceLink(QUrl(QStringLiteral("corvel://transcript?t=125")), detail));
    EXPECT_EQ(view.notesModel().selectedTab(), MeetingNoteDetailTab::Transcript);
    ASSERT_TRUE(view.summaryEvidenceTarget());
    EXPECT_EQ(view.summaryEvidenceTarget()->time, 125);
    EXPECT_EQ(view.audioPlayer().currentTime(), 125);
    // The same link opened again must give a target with a new id, so that a repeated click counts
    // as a new request although the time is equal.
    const QUuid first = view.summaryEvidenceTarget()->id;

    EXPECT_TRUE(view.openSummaryEvidenceLink(QUrl(QStringLiteral("corvel://transcript?t=125")), detail));
    EXPECT_NE(view.summaryEvidenceTarget()->id, first);

    // Past the recording's length: nothing changes.
    view.notesModel().setSelectedTab(MeetingNoteDetailTab::Summary);
    const std::optional<SummaryEvidenceTarget> before = view.summaryEvidenceTarget();
    // 655 lies inside the second turn but past the duration of 600, so the duration decides and
    // not the presence of a matching turn.
    EXPECT_FALSE(view.openSummaryEvidenceLink(QUrl(QStringLiteral("corvel://transcript?t=655")), detail));
    EXPECT_EQ(view.summaryEvidenceTarget(), before);
    EXPECT_EQ(view.notesModel().selectedTab(), MeetingNoteDetailTab::Summary);
}

// ---- skills ------------------------------------------------------------------------------------

TEST_F(WindowShellViewTest, ASkillTheCacheRefusedIsOfferedAgainAndReachesTheService) {
    {
        MeetingNotesView& view = openSignedIn(true);
        ASSERT_TRUE(spinUntil([&] { return view.skillStore().activeWorkspaceOwnerID() == kOwner; }));
        ASSERT_TRUE(spinUntil([&] { return !engine().isSyncing(kOwner); }));

        // Another connection holds the cache's write lock: the skill's journal entry cannot be written.
        sqlite3* holder = nullptr;
        // A second connection to the same database file. BEGIN IMMEDIATE, used below, takes
        // SQLite's write lock at once, whereas a plain BEGIN would wait for the first write and
        // leave the cache writable. It fails while another writer is active, so it is retried
        // until it succeeds.
        ASSERT_EQ(sqlite3_open(databasePath().toUtf8().constData(), &holder), SQLITE_OK);
        // The window's own sync may still be writing: take the lock once it is free.
        ASSERT_TRUE(spinUntil(
            [&] { return sqlite3_exec(holder, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) == SQLITE_OK; }));
        QSignalSpy failures(&view.session(), &MeetingNotesWindowSession::skillDeliveryFailed);
        // Starts from a catalog template so that the other fields are filled in, and changes the
        // title so that the skill can be recognized in the next window.
        NuvraSkillDraft draft = NuvraSkillTemplate::catalog(*defaults_).first().draft;
        draft.title = QStringLiteral("Kept skill");
        // Saving still returns the stored skill although the cache is locked; the failed delivery
        // is reported separately through the session's signal.
        const StoredNuvraSkill skill = view.skillStore().save(draft);
        ASSERT_TRUE(spinUntil([&] { return failures.size() == 1; }));
        // Gives the lock back without having written anything, so the next window can use the
        // cache normally.
        sqlite3_exec(holder, "ROLLBACK", nullptr, nullptr, nullptr);
        sqlite3_close(holder);

        // The skill stays outside the managed ones, which is what lets a later sync offer it
        // again.
        EXPECT_FALSE(view.skillStore().managedSkillIDs(kOwner).contains(skill.id));
        ASSERT_EQ(notices_.notices().size(), 1);
        EXPECT_EQ(notices_.notices().first().title, text("nuvra_skill_sync_failed_title"));
        view_->close();
        view_.reset();
        spinUntil([] { return false; }, 50);
        // The service must not have the skill yet; otherwise the second half could pass without
        // the next window doing anything.
        EXPECT_EQ(workspace_.entity(kOwner, QStringLiteral("skill"), skill.workspaceID()), nullptr);
    }

    // The next window's sync adopts it again, and the service has it.
    MeetingNotesView& view = openView(true);
    ASSERT_TRUE(spinUntil([&] { return view.skillStore().activeWorkspaceOwnerID() == kOwner; }));
    ASSERT_TRUE(spinUntil([&] {
        // Searches by title in the new window's own store, and succeeds once the service holds an
        // entity under that skill's workspace id. Until the skill is listed and delivered the
        // condition is false and the wait goes on.
        for (const StoredNuvraSkill& skill : view.skillStore().skills()) {
            if (skill.title == QStringLiteral("Kept skill")) {
                return workspace_.entity(kOwner, QStringLiteral("skill"), skill.workspaceID()) != nullptr;
            }
        }
        return false;
    }));
}

} // namespace
} // namespace corvel::test
