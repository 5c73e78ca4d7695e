/*
 * Drives a real window with key presses and checks which widget ends up with the focus, what a
 * screen reader is told, and which widgets the focus crossed on the way. A test first brings the
 * window to a settled, active state, places the focus itself, and then creates a
 * FocusAnnouncements recorder, so that the recorder sees the step under test and not the
 * preparation. Page and tab changes may finish on later turns of the event loop, so the checks
 * follow a spinUntil or a short wait. The announcement text is compared where the platform
 * delivers it, the focus path everywhere.
 */
#include "WindowPlacedViewsFixture.h"

#include "support/FocusAnnouncements.h"

#include "audio/PermissionStatusModel.h"
#include "detection/pending/PendingMeetingsModel.h"
#include "notes/MeetingNoteAudioPlayer.h"
#include "recording/RecordingTimerModel.h"
#include "ui/design/CorvelButton.h"
#include "ui/design/SelectableSummaryTextView.h"
#include "ui/detail/MeetingDetailTabSegment.h"
#include "ui/detail/MeetingDetailTabSwitch.h"
#include "ui/detail/SpeakerTranscriptTable.h"
#include "ui/detail/SummaryTabView.h"
#include "ui/detail/TranscriptTabView.h"
#include "ui/sidebar/MeetingNotesAccountMenu.h"
#include "ui/sidebar/MeetingNotesNavigationSidebar.h"
#include "ui/sidebar/MeetingNotesRecordingButton.h"
#include "ui/sidebar/SidebarBrandButton.h"
#include "ui/sidebar/SidebarLibraryList.h"
#include "ui/sidebar/SidebarLibraryModel.h"
#include "ui/window/MeetingNoteDetailContent.h"
#include "ui/window/MeetingNotesHomeList.h"
#include "ui/window/MeetingNotesPaneDivider.h"
#include "ui/window/MeetingNotesPanes.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>

#include <QAbstractButton>
#include <QApplication>
#include <QLineEdit>
#include <QTest>

namespace corvel::test {
namespace {

// Where the window puts the keys when what held them goes away or a place opens, and what a screen
// reader hears of it: only shown controls that hold the focus, never the divider that happened to come
// next in the chain.
class WindowFocusLandingTest : public WindowPlacedViewsFixture {
protected:
    // The placed window with the sidebar's record button (capture allowed).
    MeetingNotesView& openWithRecordButton() {
        seedSignedInSession();
        // The environment is completed before sessionServices() and the view's constructor read
        // it, so the timer and the permissions have to be set between these two steps.
        MeetingNotesWindowEnvironment env = placedEnvironment(true);
        env.recordingTimer = &timer_;
        env.permissions = &permissions_;
        view_ = std::make_unique<MeetingNotesView>(
            std::make_unique<MeetingNotesWindowSession>(env.sessionServices()), env);
        view_->resize(1200, 760);
        view_->show();
        // The function returns a reference, and the ASSERT macros can only leave a function that
        // returns void. A wait that fails here is therefore recorded as a failure while the test
        // goes on.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(view_.get()));
        EXPECT_TRUE(waitForSignedIn());
        EXPECT_TRUE(spinUntil([this] { return !view_->notesModel().isLoading(); }));
        activate(*view_);
        return *view_;
    }

    // Qt reports a focus widget only for an active window, so without this step hasFocus() and
    // QApplication::focusWidget() would fail for reasons that have nothing to do with the test.
    // setActiveWindow tells Qt directly, which helps where no window manager answers
    // activateWindow.
    static void activate(MeetingNotesView& view) {
        view.activateWindow();
        QApplication::setActiveWindow(&view);
        EXPECT_TRUE(QTest::qWaitForWindowActive(&view));
    }

    // The names are read from the dividers themselves rather than written out, so the comparison
    // holds whatever language the window is shown in.
    static QStringList dividerNames(const MeetingNotesView& view) {
        return {view.panes()->sidebarDivider()->accessibleName(),
                view.panes()->assistantDivider()->accessibleName()};
    }

    // Looks for a divider in two records. An empty list of names passes the first check, so the
    // focus path is checked as well: it catches a divider that held the focus for a moment even if
    // nothing was announced.
    static void expectNoDividerHeard(const FocusAnnouncements& heard, const MeetingNotesView& view) {
        for (const QString& divider : dividerNames(view)) {
            EXPECT_FALSE(heard.names().contains(divider))
                << heard.names().join(QStringLiteral(" | ")).toStdString();
        }
        // What would be heard, on every platform: the keys never pass by a divider on their way.
        for (const QWidget* const passed : heard.focusPath()) {
            // qobject_cast gives null for a widget of another class, so a result that is not null
            // means the focus really was on a divider.
            EXPECT_EQ(qobject_cast<const MeetingNotesPaneDivider*>(passed), nullptr)
                << "the keys passed by " << passed->accessibleName().toStdString();
        }
    }

    RecordingTimerModel timer_;
    PermissionStatusModel permissions_{true, true, true};
};

// The same button widget starts and stops a recording, so the test keeps one pointer and expects
// the focus to be on it at both stages: after the pending page opens, and after that page gives
// way to the note.
TEST_F(WindowFocusLandingTest, StartingARecordingLeavesTheKeysOnTheButtonThatStopsIt) {
    // Written before the window opens, so that the list load which openWithRecordButton waits for
    // can already find the note.
    const QString note = writeSummarizedNote();
    MeetingNotesView& view = openWithRecordButton();
    auto* const sidebar = view.findChild<MeetingNotesNavigationSidebar*>();
    ASSERT_NE(sidebar, nullptr);
    ASSERT_NE(sidebar->recordingButton(), nullptr);
    CorvelButton* const record = sidebar->recordingButton()->recordButton();
    ASSERT_TRUE(record->isVisible() && record->isEnabled());
    // Focused before the recorder exists, so the test's own move does not count as something
    // heard.
    record->setFocus(Qt::TabFocusReason);

    // The recording's meeting is selected and its page opens beside the button.
    FocusAnnouncements heard;
    recordMeeting();
    ASSERT_TRUE(spinUntil([&view] { return view.detailPage() == Page::pendingMeeting; }));
    // Handles the events already queued. A focus move posted by the page change would otherwise
    // happen after the check, and the check would pass too early.
    QTest::qWait(0);
    EXPECT_EQ(QApplication::focusWidget(), record);
    EXPECT_THAT(heard.faults(), ::testing::IsEmpty());
    expectNoDividerHeard(heard, view);

    // Stopped, the meeting's page later turns into its note by itself: the keys stay on the button
    // that now starts the next recording instead of jumping to the note's title.
    heard.clear();
    view.openNote(note, true);
    ASSERT_TRUE(spinUntil([&view] { return view.detailPage() == Page::note; }));
    QTest::qWait(0);
    EXPECT_EQ(QApplication::focusWidget(), record);
    // Stricter than the first stage: the path must be empty, so the keys may not leave the button
    // even for a moment and come back.
    EXPECT_THAT(heard.focusPath(), ::testing::IsEmpty());
    expectNoDividerHeard(heard, view);
}

// Both ways out of the group editor are tried in one window. Return must put the focus on the row
// of the group just made, Escape on the groups heading, since there is no new row to go to. In
// both cases the library list holds the focus and its current row tells where the user is.
TEST_F(WindowFocusLandingTest, AGroupSavedWithReturnTakesTheKeysOnItsRow) {
    seedSignedInSession();
    MeetingNotesView& view = openView(true);
    ASSERT_TRUE(waitForSignedIn());
    ASSERT_TRUE(spinUntil([&view] { return !view.notesModel().isLoading(); }));
    activate(view);
    auto* const sidebar = view.findChild<MeetingNotesNavigationSidebar*>();
    ASSERT_NE(sidebar, nullptr);

    struct Case {
        const char* what;
        Qt::Key key;
        bool saves;
    };
    for (const Case& step :
         {Case{"Return saves", Qt::Key_Return, true}, Case{"Escape leaves", Qt::Key_Escape, false}}) {
        SCOPED_TRACE(step.what);
        sidebar->beginCreatingGroup();
        QLineEdit* const field = sidebar->groupNameField();
        ASSERT_NE(field, nullptr);
        ASSERT_TRUE(spinUntil([field] { return field->isVisible(); }));
        ASSERT_TRUE(field->hasFocus());
        QTest::keyClicks(field, QStringLiteral("Planning"));
        // The ids are collected anew in each round, just before the key. The group saved by Return
        // is still there when Escape is tried, and since groups are told apart by id and not by
        // name, typing "Planning" twice does no harm.
        const QSet<QString> before = [&view] {
            QSet<QString> ids;
            for (const MeetingNoteGroup& group : view.notesModel().groups()) {
                ids.insert(group.id);
            }
            return ids;
        }();

        FocusAnnouncements heard;
        QTest::keyClick(field, step.key);
        QTest::qWait(0);
        // The heading is the expected row unless a group was saved. For Return, the one id missing
        // from the earlier set replaces it: an id of "g1" would give the key "group:g1". If the
        // key is still the heading's after that, no group was made and the test stops.
        QString expectedKey = QStringLiteral("groupsHeading");
        if (step.saves) {
            for (const MeetingNoteGroup& group : view.notesModel().groups()) {
                if (!before.contains(group.id)) {
                    expectedKey = QStringLiteral("group:") + group.id;
                }
            }
            ASSERT_NE(expectedKey, QStringLiteral("groupsHeading")) << "no group was made";
        }
        SidebarLibraryList* const list = sidebar->library();
        EXPECT_EQ(QApplication::focusWidget(), list);
        // Focus on the list alone would not show which row the user is on, so the current row is
        // compared with the row the model gives for the expected key.
        EXPECT_EQ(list->currentIndex().row(), sidebar->libraryModel()->rowOfKey(expectedKey));
        EXPECT_THAT(heard.faults(), ::testing::IsEmpty());
        expectNoDividerHeard(heard, view);
        // Leaves out just the comparison of spoken text, which needs a platform that delivers
        // announcements; the focus checks above have already run.
        if (!FocusAnnouncements::isListening()) {
            continue;
        }
        ASSERT_FALSE(heard.heard().isEmpty());
        // The last thing heard has to be the row's own accessible text, taken from the model, and
        // not the name of the list around it.
        EXPECT_EQ(
            heard.heard().constLast().name,
            list->model()->index(list->currentIndex().row(), 0).data(Qt::AccessibleTextRole).toString());
    }
}

// Follows a summary link by keyboard alone: Tab selects the link, Return switches to the
// transcript tab, and the focus must arrive in the transcript table with the linked turn as its
// current one.
TEST_F(WindowFocusLandingTest, ALinkFollowedFromTheSummaryTakesTheKeysToTheTurnItPlays) {
    const QString note = writeSummarizedNote();
    MeetingNotesView& view = openPlaced();
    activate(view);
    ASSERT_TRUE(openNotePage(view, note));
    // The link leads to a turn that is played, so the note's audio has to be ready before the link
    // is followed.
    ASSERT_TRUE(spinUntil([&] { return view.audioPlayer().isAudioAvailable(); }));
    SummaryTabView* const summary = noteContent()->summaryTab();
    ASSERT_NE(summary, nullptr);
    SelectableSummaryTextView* const text = summary->textView();
    // Tab can only reach links that are already in the text, so the text has to be complete first.
    ASSERT_TRUE(spinUntil([text] { return text->isComplete(); }));
    text->setFocus(Qt::TabFocusReason);
    // Tab walks the summary's links; Return follows the one it is on.
    QTest::keyClick(text, Qt::Key_Tab);
    ASSERT_TRUE(text->hasFocus());
    // The link that Tab reaches is shown as a text selection. Without one, Return would have no
    // link to follow and the later checks would fail for the wrong reason.
    ASSERT_TRUE(text->textCursor().hasSelection()) << "Tab reached no link";

    FocusAnnouncements heard;
    QTest::keyClick(text, Qt::Key_Return);
    ASSERT_EQ(view.notesModel().selectedTab(), MeetingNoteDetailTab::Transcript);
    TranscriptTabView* const transcript = noteContent()->transcriptTab();
    ASSERT_NE(transcript, nullptr);
    SpeakerTranscriptTable* const table = transcript->content()->table();
    ASSERT_TRUE(spinUntil([table] { return table->hasFocus(); }));
    // Compared as an optional, so a table that has the focus but no current turn fails here
    // instead of passing for some default turn.
    EXPECT_EQ(table->currentTurn(), std::optional<qsizetype>(2)) << "the turn at 125 s";
    if (FocusAnnouncements::isListening()) {
        // The announcement can come after the focus has moved, and other names may be heard before
        // it. The wait looks for the expected beginning, and the exact text is then compared with
        // the name the table gives that control.
        ASSERT_TRUE(spinUntil([&heard] {
            return !heard.heard().isEmpty() &&
                   heard.heard().constLast().name.startsWith(QStringLiteral("Play from"));
        }));
        EXPECT_EQ(heard.heard().constLast().name, table->timeControlName(table->rowModel()->turnRow(2)));
    }
    EXPECT_THAT(heard.faults(), ::testing::IsEmpty());
    expectNoDividerHeard(heard, view);
}

// Keys that move the user about the window: each lands where it says, and the keys pass by no divider on
// the way (a reader would hear "Sidebar width" first).
TEST_F(WindowFocusLandingTest, OpeningANoteAndSwitchingItsTabsPassByNoDivider) {
    writeSummarizedNote();
    MeetingNotesView& view = openPlaced();
    activate(view);
    auto* const home = view.findChild<MeetingNotesHomeList*>();
    ASSERT_NE(home, nullptr);
    ASSERT_TRUE(spinUntil([home] { return home->model()->rowCount() >= 1; }));
    // The window can hold more than one tab switch, so the one on screen is looked up at each
    // call. The result is null while none is visible, which can happen in the middle of a page
    // change.
    const auto shownSegment = [&view](MeetingNoteDetailTab tab) -> QWidget* {
        for (const MeetingDetailTabSwitch* const tabs : view.findChildren<MeetingDetailTabSwitch*>()) {
            if (tabs->isVisible()) {
                return tabs->segment(tab);
            }
        }
        return nullptr;
    };

    // Return on the note's row of the home list opens it on its title.
    QModelIndex row;
    // Stops at the first row whose accessible text contains the title. The title is searched for
    // within the text because the row may say more than that.
    for (int at = 0; at < home->model()->rowCount() && !row.isValid(); ++at) {
        const QModelIndex index = home->model()->index(at, 0);
        if (index.data(Qt::AccessibleTextRole).toString().contains(QStringLiteral("Quarterly review"))) {
            row = index;
        }
    }
    ASSERT_TRUE(row.isValid());
    home->setFocus(Qt::TabFocusReason);
    home->setCurrentIndex(row);
    {
        // The block ends this recorder before the tabs are tried, so opening the note is judged on
        // its own focus path.
        FocusAnnouncements heard;
        QTest::keyClick(home, Qt::Key_Return);
        ASSERT_TRUE(spinUntil([&view] { return view.detailPage() == Page::note; }));
        ASSERT_TRUE(spinUntil([] {
            return QApplication::focusWidget() != nullptr &&
                   QApplication::focusWidget()->accessibleName() == QStringLiteral("Edit title");
        }));
        expectNoDividerHeard(heard, view);
    }

    // Space on a tab shows it, the keys on the same tab of the page now shown.
    for (const MeetingNoteDetailTab tab : {MeetingNoteDetailTab::Transcript, MeetingNoteDetailTab::Summary}) {
        // Transcript comes first and Summary second, so the second press has to bring back a tab
        // that the first one left.
        SCOPED_TRACE(static_cast<int>(tab));
        QWidget* const pressed = shownSegment(tab);
        ASSERT_NE(pressed, nullptr);
        pressed->setFocus(Qt::TabFocusReason);
        FocusAnnouncements heard;
        QTest::keyClick(pressed, Qt::Key_Space);
        ASSERT_TRUE(spinUntil([&view, tab] { return view.notesModel().selectedTab() == tab; }));
        ASSERT_TRUE(spinUntil([&] {
            // The null check comes first because a missing segment and a missing focus widget are
            // both null and would otherwise count as equal.
            return shownSegment(tab) != nullptr && QApplication::focusWidget() == shownSegment(tab);
        }));
        expectNoDividerHeard(heard, view);
    }
}

// Tab goes down the sidebar as it reads: the groups heading's new-group button, and the editor it
// opens, come where they show, at the top of the library and before its rows, not after the account
// button at the foot; Shift+Tab walks the same way back.
TEST_F(WindowFocusLandingTest, TabWalksTheSidebarTopToBottomWithTheGroupControlsBeforeTheLibrary) {
    seedSignedInSession();
    MeetingNotesView& view = openView(true);
    ASSERT_TRUE(waitForSignedIn());
    ASSERT_TRUE(spinUntil([&view] { return !view.notesModel().isLoading(); }));
    activate(view);
    auto* const sidebar = view.findChild<MeetingNotesNavigationSidebar*>();
    ASSERT_NE(sidebar, nullptr);
    auto* const newGroup = sidebar->findChild<QAbstractButton*>(QStringLiteral("newGroupButton"));
    ASSERT_NE(newGroup, nullptr);
    ASSERT_NE(sidebar->accountMenu(), nullptr);
    ASSERT_TRUE(spinUntil([newGroup] { return newGroup->isVisible(); }));

    // The sidebar's stops, walked with the keys from its first one.
    const auto walk = [sidebar](Qt::Key key) {
        QList<QWidget*> stops;
        // The walk ends when the focus is lost, leaves the sidebar or returns to a stop already
        // listed. The limit of 40 steps only bounds it. The last key press usually takes the focus
        // out of the sidebar, so callers set the focus again before the next walk.
        for (int step = 0; step < 40; ++step) {
            QWidget* const focused = QApplication::focusWidget();
            if (focused == nullptr || !sidebar->isAncestorOf(focused) || stops.contains(focused)) {
                break;
            }
            stops.append(focused);
            QTest::keyClick(focused, key);
        }
        return stops;
    };
    const QList<QWidget*> order = view.panes()->tabOrder();
    ASSERT_FALSE(order.isEmpty());
    QWidget* const first = order.constFirst();
    // The walk begins at the window's first Tab stop. If that lay outside the sidebar, the walk
    // would end at once with an empty list.
    ASSERT_TRUE(sidebar->isAncestorOf(first));

    struct Case {
        const char* what;
        bool editing;
    };
    for (const Case& state : {Case{"the heading", false}, Case{"the group editor open", true}}) {
        SCOPED_TRACE(state.what);
        // The controls expected in a row, in Tab order. With the editor closed this is the
        // new-group button alone; with it open, the name field, the save button and the cancel
        // button follow.
        QList<QWidget*> groupControls{newGroup};
        if (state.editing) {
            sidebar->beginCreatingGroup();
            QLineEdit* const field = sidebar->groupNameField();
            ASSERT_NE(field, nullptr);
            ASSERT_TRUE(spinUntil([field] { return field->isVisible(); }));
            // Tab skips disabled controls, so a name is entered before the save button is expected
            // among the stops.
            QTest::keyClicks(field, QStringLiteral("Planning"));
            QWidget* const editor = field->parentWidget();
            groupControls << field << editor->findChild<QWidget*>(QStringLiteral("saveGroupButton"))
                          << editor->findChild<QWidget*>(QStringLiteral("cancelGroupButton"));
        }
        first->setFocus(Qt::TabFocusReason);
        const QList<QWidget*> down = walk(Qt::Key_Tab);
        QStringList heard;
        for (const QWidget* const stop : down) {
            heard.append(stop->accessibleName());
        }
        const qsizetype at = down.indexOf(newGroup);
        // indexOf gives -1 for a button the walk never reached, and the slice taken next needs a
        // real position.
        ASSERT_GE(at, 0) << heard.join(QStringLiteral(" | ")).toStdString();
        // The slice is one longer than the controls, so that it also takes in the library right
        // behind them: 2 stops with the editor closed, 5 with it open. A foreign stop in between
        // breaks the match.
        EXPECT_EQ(down.mid(at, groupControls.size() + 1), groupControls + QList<QWidget*>{sidebar->library()})
            << heard.join(QStringLiteral(" | ")).toStdString();
        EXPECT_LT(down.indexOf(sidebar->brandButton()), at);
        EXPECT_GT(down.indexOf(sidebar->accountMenu()), down.indexOf(sidebar->library()));
        EXPECT_EQ(down.constLast(), sidebar->accountMenu()) << "the account button closes the sidebar";

        sidebar->accountMenu()->setFocus(Qt::BacktabFocusReason);
        QList<QWidget*> up = walk(Qt::Key_Backtab);
        // The way back starts at the account button, so it is reversed before comparing. Equality
        // then demands the same stops in the same order, with none skipped in one direction.
        std::reverse(up.begin(), up.end());
        EXPECT_EQ(up, down);
    }
}

// Moving a list's current row must not be announced when that list lacks the focus. The home list
// is hidden behind the settings page here, and the sidebar's library is then walked in the same
// way.
TEST_F(WindowFocusLandingTest, TheHomeListIsNotHeardWhileAnotherPageShows) {
    writeSummarizedNote(QStringLiteral("one.md"), QStringLiteral("One"));
    writeSummarizedNote(QStringLiteral("two.md"), QStringLiteral("Two"));
    MeetingNotesView& view = openPlaced();
    activate(view);
    auto* const home = view.findChild<MeetingNotesHomeList*>();
    ASSERT_NE(home, nullptr);
    // With two rows there is a real change of current row to make; a single row might already be
    // the current one.
    ASSERT_TRUE(spinUntil([home] { return home->model()->rowCount() >= 2; }));

    view.selectSettings(QStringLiteral("account"));
    ASSERT_TRUE(spinUntil([&view] { return view.detailPage() == Page::settings; }));
    ASSERT_FALSE(home->isVisible());
    // What a list's refresh does to its current row while the page is away (a recording's time, a
    // pending meeting's state).
    FocusAnnouncements heard;
    for (int row = 0; row < home->model()->rowCount(); ++row) {
        // Setting the current index does not give the list the focus, so this changes the row just
        // as a model refresh would.
        home->setCurrentIndex(home->model()->index(row, 0));
    }
    auto* const sidebar = view.findChild<MeetingNotesNavigationSidebar*>();
    ASSERT_NE(sidebar, nullptr);
    for (int row = 0; row < sidebar->libraryModel()->rowCount(); ++row) {
        sidebar->library()->setCurrentIndex(sidebar->libraryModel()->index(row));
    }
    EXPECT_THAT(heard.names(), ::testing::IsEmpty()) << "neither list holds the focus";
}

} // namespace
} // namespace corvel::test
