/*
 * Drives the notes home pane through the bodies it can show: skeleton, list, placeholder, folder
 * card and messages only. The fixture's folder callback can be held at a gate or made to throw;
 * the view model publishes the outcome, the pane picks a body, and what the user clicks comes back
 * through recorded actions. List loads finish in the background, so tests wait with waitForList()
 * or spinUntil() before they read the pane. Pending rows move with the manual clock, and the last
 * test saves pictures in two languages and two palettes.
 */
#include "meetingnotes/MeetingNotesViewModelFixture.h"

#include "detection/pending/PendingMeetingsModel.h"
#include "foundation/LocalizationSupport.h"
#include "meetingnotes/MeetingNoteDragPayload.h"
#include "notes/MeetingNotesStoreError.h"
#include "notices/AppNoticeCenter.h"
#include "recording/RecordingSession.h"
#include "recording/RecordingStatusModel.h"
#include "support/AccessibilityWalk.h"
#include "support/ClippedText.h"
#include "support/OffscreenScreenRun.h"
#include "support/Screenshots.h"
#include "ui/design/CorvelButton.h"
#include "ui/design/CorvelSymbolButton.h"
#include "ui/design/CorvelThemePalettes.h"
#include "ui/detail/PlaceholderPane.h"
#include "ui/shared/MeetingNotesSkeleton.h"
#include "ui/shared/RecordingStopNoticeBanner.h"
#include "ui/window/MeetingNotesFolderAccessRecoveryCard.h"
#include "ui/window/MeetingNotesHomeList.h"
#include "ui/window/MeetingNotesHomePane.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QLabel>
#include <QMimeData>
#include <QTest>

#include <gmock/gmock.h>

#include <QSemaphore>

#include <atomic>

namespace corvel::test {
namespace {

using Body = MeetingNotesHomePane::Body;
using ::testing::IsEmpty;

// The home pane over a real notes view model (a notes folder, the workspace cache synced from the
// stand-in), a real pending-meetings model and recording status, on the fixture's manual clock.
class HomePaneTest : public MeetingNotesViewModelFixture {
protected:
    // A load may still be blocked at the gate when a test stops early. The flag is cleared first
    // so that later loads pass, then permits are released for those already waiting. The pane goes
    // before the base's teardown, so it never outlives the view model it shows. The palette
    // belongs to the whole application and would otherwise carry over into the tests that follow.
    void TearDown() override {
        holdList_ = false;
        listGate_.release(16);
        pane_.reset();
        QApplication::setPalette(savedPalette_);
        MeetingNotesViewModelFixture::TearDown();
    }

    // Builds the view model over a folder callback that reads both flags on each call, so a test
    // can change how the folder behaves after the pane is open. The pane's actions do nothing but
    // record what was asked for. rowOf() and centreOf() dereference the pane made here, so they
    // must not be called before it.
    MeetingNotesHomePane& openPane(bool withWorkspace = false) {
        MeetingNotesViewModel& model = makeModel(withWorkspace, [this]() -> QString {
            if (holdList_.load()) {
                // Blocks the loading thread until a permit arrives. The test thread has to stay
                // free meanwhile, because it is the one that releases the gate.
                listGate_.acquire();
            }
            if (refuseFolder_.load()) {
                // The path named lies two levels below the recordings folder, so a test can tell
                // the refused path from the nearest folder that exists.
                throw MeetingNotesStoreError::permissionDenied(recordings_ +
                                                               QStringLiteral("/Locked/Deeper"));
            }
            return recordings_;
        });
        MeetingNotesHomePane::Models models;
        models.notes = &model;
        models.pendingMeetings = &pending_;
        models.recordingStatus = &status_;
        models.defaults = defaults_.get();
        models.clock = clock_.get();
        MeetingNotesHomePane::Actions actions;
        actions.openNote = [this](const QString& id) { opened_.append(id); };
        actions.openMeeting = [this](const QUuid& id) { opened_.append(id.toString(QUuid::WithoutBraces)); };
        actions.showFolder = [this](const QString& folder) { shownFolders_.append(folder); };
        actions.changeFolder = [this] { ++folderChanges_; };
        actions.startNewRecording = [this] { ++newRecordings_; };
        pane_ = std::make_unique<MeetingNotesHomePane>(models, actions);
        pane_->resize(900, 720);
        pane_->show();
        return *pane_;
    }

    MeetingNotesViewModel& viewModel() { return *model_; }
    // Adds a meeting straight to the pending model. It needs no pane, so tests may call it before
    // or after openPane(). The start time comes from the manual clock, which makes waiting times
    // exact.
    QUuid startRecording(const QString& name) {
        const QString file = path(name);
        RecordingSession session;
        session.startedAt = clock_->now();
        session.recordURL = file;
        session.finalAudioURL = file;
        return pending_.createMeeting(session);
    }

    // Looked up on each call in the language that defaults_ holds at that moment, so the expected
    // texts do not depend on the wording.
    QString text(const char* key) const {
        return LocalizationSupport::localizedString(QString::fromLatin1(key), *defaults_);
    }

    // Rows by id.
    int rowOf(const QString& id) { return pane_->list()->listModel().rowOf(id); }
    // The point is in viewport coordinates, so clicks on it have to be sent to the list's viewport
    // and not to the list. The id's row should be known to exist, as a missing one has no
    // rectangle.
    QPoint centreOf(int row) {
        return pane_->list()->visualRect(pane_->list()->listModel().index(row)).center();
    }

    AppNoticeCenter notices_;
    // These initialisers dereference the base's clock and defaults, so the base must have made
    // both by the end of its constructor; SetUp() would be too late.
    PendingMeetingsModel pending_{*clock_, *defaults_};
    RecordingStatusModel status_{notices_, *defaults_, *clock_};
    // Atomic because the test thread writes the flag while the folder callback reads it on the
    // loading thread.
    std::atomic<bool> refuseFolder_{false};
    // While set, a list load waits for a release of the gate (the folder is slow to answer).
    std::atomic<bool> holdList_{false};
    // Starts without permits, so a held load waits until a test or TearDown() releases one.
    QSemaphore listGate_;
    std::unique_ptr<MeetingNotesHomePane> pane_;
    QStringList opened_;
    QStringList shownFolders_;
    int folderChanges_ = 0;
    int newRecordings_ = 0;
    // Taken while the fixture is built, before a test can change the palette.
    QPalette savedPalette_ = QApplication::palette();
};

TEST_F(HomePaneTest, ARefusedFolderHidesEverythingUntilARetryReadsIt) {
    writeNote("a.md", "Standup", "2026-01-01T09:00:00Z");
    refuseFolder_ = true;
    MeetingNotesHomePane& pane = openPane();
    pane.list(); // the list exists but stays behind the card
    viewModel().reloadNotes();
    // A refused load counts as finished too, so this returns true and the body can be checked.
    ASSERT_TRUE(waitForList());
    ASSERT_EQ(pane.body(), Body::folderCard);
    EXPECT_TRUE(pane.folderCard()->isVisible());
    EXPECT_FALSE(pane.list()->isVisible());
    EXPECT_FALSE(pane.errorLine()->isVisible());
    // The card names the path carried by the error, not the recordings folder the model was asked
    // for.
    EXPECT_EQ(pane.folderCard()->folderPath(), recordings_ + QStringLiteral("/Locked/Deeper"));
    EXPECT_TRUE(pane.folderCard()->pathLabel()->textInteractionFlags().testFlag(Qt::TextSelectableByMouse));

    // The first button shows the nearest folder that exists; the second asks for another folder.
    QTest::mouseClick(pane.folderCard()->showFolderButton(), Qt::LeftButton);
    // Going up from Locked/Deeper, the recordings folder is the first one found to exist.
    EXPECT_EQ(shownFolders_, QStringList{QDir(recordings_).absolutePath()});
    QTest::mouseClick(pane.folderCard()->changeFolderButton(), Qt::LeftButton);
    EXPECT_EQ(folderChanges_, 1);

    // Retrying while still refused keeps the card; once readable the list comes back.
    QTest::mouseClick(pane.folderCard()->retryButton(), Qt::LeftButton);
    ASSERT_TRUE(waitForList());
    EXPECT_EQ(pane.body(), Body::folderCard);
    // Cleared before the click, because the retry asks the folder callback again.
    refuseFolder_ = false;
    QTest::mouseClick(pane.folderCard()->retryButton(), Qt::LeftButton);
    ASSERT_TRUE(spinUntil([&] { return pane.body() == Body::list; }));
    // A row of 0 or more proves that the note itself is listed, not just that the list is showing.
    EXPECT_GE(rowOf(viewModel().notes().first().id()), 0);
}

TEST_F(HomePaneTest, LoadingShowsTheSkeletonThenThePlaceholderOfTheScope) {
    MeetingNotesHomePane& pane = openPane();
    QList<Body> whileLoading;
    // Connected after the pane was built. Qt calls slots in the order of their connection, so
    // whatever the pane connected to this signal in its constructor has already run when the body
    // is recorded.
    QObject::connect(&viewModel(), &MeetingNotesViewModel::isLoadingChanged, &pane, [&] {
        if (viewModel().isLoading()) {
            whileLoading.append(pane.body());
        }
    });
    holdList_ = true;
    viewModel().reloadNotes();
    // Checked without waiting: the skeleton must be up as soon as reloadNotes() returns, while the
    // load is still held.
    EXPECT_EQ(pane.body(), Body::skeleton);
    // The flag goes first, so only the load already waiting needs the permit; the one started by
    // setScope() below passes without any.
    holdList_ = false;
    listGate_.release();
    ASSERT_TRUE(waitForList());
    // One entry means that loading began once and that the skeleton was already up at that moment,
    // with no glimpse of another body.
    EXPECT_EQ(whileLoading, QList<Body>{Body::skeleton});
    EXPECT_EQ(pane.skeleton()->rowCount(), 4);
    EXPECT_EQ(pane.body(), Body::placeholder);
    EXPECT_EQ(pane.placeholder()->titleLabel()->text(), text("meeting_notes_empty_title"));
    viewModel().setScope(MeetingNotesScope::Archived);
    ASSERT_TRUE(waitForList());
    EXPECT_EQ(pane.placeholder()->titleLabel()->text(), text("meeting_notes_archive_empty_title"));
    EXPECT_EQ(pane.placeholder()->subtitleLabel()->text(), text("meeting_notes_archive_empty_subtitle"));

    // A pending meeting alone lists, under its header, instead of the placeholder.
    startRecording(QStringLiteral("rec.wav"));
    ASSERT_EQ(pane.body(), Body::list);
    const MeetingNotesHomeListModel& rows = pane.list()->listModel();
    // The header and the meeting make two rows. The scope is still Archived here, so a pending
    // meeting lists in that scope as well.
    ASSERT_EQ(rows.rowCount(), 2);
    EXPECT_EQ(rows.kind(0), MeetingNotesHomeListModel::RowKind::pendingHeader);
    EXPECT_EQ(rows.data(rows.index(0), Qt::DisplayRole).toString(), text("pending_meetings_section_title"));
}

TEST_F(HomePaneTest, AnUnreadableFolderShowsTheErrorLineAboveThePlaceholder) {
    // Any other failure of the folder is a message, not the card.
    MeetingNotesViewModel& failing = makeModel(
        false, []() -> QString { throw MeetingNotesStoreError::unavailable(QStringLiteral("disk gone")); });
    // Pending meetings, recording status and actions are left out, so the pane also has to work
    // without them.
    MeetingNotesHomePane::Models models;
    models.notes = &failing;
    models.defaults = defaults_.get();
    models.clock = clock_.get();
    // A local pane, destroyed at the end of the test body and so before the fixture tears down the
    // view model.
    MeetingNotesHomePane failingPane(models, {});
    failingPane.resize(800, 600);
    failingPane.show();
    failing.reloadNotes();
    ASSERT_TRUE(waitForList());
    EXPECT_EQ(failingPane.body(), Body::placeholder);
    EXPECT_TRUE(failingPane.errorLine()->isVisible());
    EXPECT_EQ(failingPane.errorLine()->text(), *failing.errorMessage());
    EXPECT_FALSE(failingPane.warningLine()->isVisible());
}

TEST_F(HomePaneTest, AFailedFirstDownloadStandsForTheEmptyStateUntilAPullCompletes) {
    MeetingNotesHomePane& pane = openPane(true);
    const QString emptyTitle = text("meeting_notes_empty_title");
    // Collects the texts a user could read. isVisibleTo() takes hidden parents below the pane into
    // account, so labels inside a body that is not showing drop out.
    const auto visibleTexts = [&pane] {
        QStringList texts;
        for (const QLabel* label : pane.findChildren<QLabel*>()) {
            if (label->isVisibleTo(&pane) && !label->text().isEmpty()) {
                texts.append(label->text());
            }
        }
        return texts;
    };
    // One complete round: the sync runs to its end and the list is read again, so the pane can be
    // checked straight away.
    const auto syncOnce = [this] {
        runSync(viewModel().syncWorkspace());
        return waitForList();
    };
    const standin::StandInFault down =
        standin::StandInFault::error(503, QStringLiteral("unavailable"), QStringLiteral("down"));

    // No pull of the account ever completed: its notes may exist and simply never arrived.
    service_->scriptFault("GET", QStringLiteral("/v1/sync"), down, 2);
    // The 2 given with the fault matches these two passes; the next sync meets no fault and
    // completes.
    for (int attempt = 0; attempt < 2; ++attempt) {
        SCOPED_TRACE(attempt);
        ASSERT_TRUE(syncOnce());
        ASSERT_TRUE(viewModel().errorMessage().has_value());
        // With no notes and no completed pull, the pane cannot claim that the account is empty, so
        // the message stands alone. The second pass shows that a repeated failure does not turn
        // into the empty state either.
        EXPECT_EQ(pane.body(), Body::messagesOnly);
        EXPECT_TRUE(pane.errorLine()->isVisibleTo(&pane));
        EXPECT_EQ(pane.errorLine()->text(), *viewModel().errorMessage());
        EXPECT_FALSE(pane.placeholder()->isVisibleTo(&pane));
        EXPECT_FALSE(visibleTexts().contains(emptyTitle));
    }

    // A meeting being recorded lists as usual, with the error leading the list.
    const QUuid meeting = startRecording(QStringLiteral("rec.wav"));
    EXPECT_EQ(pane.body(), Body::list);
    EXPECT_EQ(pane.list()->listModel().kind(0), MeetingNotesHomeListModel::RowKind::errorMessage);
    pending_.removeMeeting(meeting);
    // Removing the only row must lead back to the message alone and not to the placeholder,
    // because still no pull has completed.
    EXPECT_EQ(pane.body(), Body::messagesOnly);

    // The first completed pull finds the account empty: now the empty state is true.
    ASSERT_TRUE(syncOnce());
    EXPECT_FALSE(viewModel().errorMessage().has_value());
    EXPECT_EQ(pane.body(), Body::placeholder);
    EXPECT_TRUE(pane.placeholder()->isVisibleTo(&pane));
    EXPECT_FALSE(pane.errorLine()->isVisibleTo(&pane));
    EXPECT_TRUE(visibleTexts().contains(emptyTitle));

    // Later failures say nothing and leave the known empty state as it is.
    service_->scriptFault("GET", QStringLiteral("/v1/sync"), down);
    ASSERT_TRUE(syncOnce());
    // The same 503 answer now leaves no message, since an earlier pull has completed and the empty
    // list is known to be right.
    EXPECT_FALSE(viewModel().errorMessage().has_value());
    EXPECT_EQ(pane.body(), Body::placeholder);
}

TEST_F(HomePaneTest, ListRowsAreFlatWithTheErrorAboveTheWarning) {
    // The row model is used alone, without a pane or view model, so the rows follow from the
    // content set here and nothing else.
    MeetingNotesHomeListModel rows;
    MeetingNotesHomeListModel::Content content;
    content.errorMessage = QStringLiteral("error");
    content.warningMessage = QStringLiteral("warning");
    MeetingNoteItem item;
    item.url = QUrl::fromLocalFile(QStringLiteral("/n/a.md"));
    item.title = QStringLiteral("A");
    content.notes = {item};
    // Each day lists positions in content.notes: {0} is the note titled A, and {} is a day without
    // notes.
    content.days = {
        {QDateTime(QDate(2026, 1, 1), QTime(0, 0)), QStringLiteral("Today"), {0}},
        {QDateTime(QDate(2025, 12, 31), QTime(0, 0)), QStringLiteral("meeting_notes_archive"), {}}};
    rows.setContent(content, QStringLiteral("In progress"));
    using Kind = MeetingNotesHomeListModel::RowKind;
    QList<Kind> kinds;
    for (int row = 0; row < rows.rowCount(); ++row) {
        kinds.append(rows.kind(row));
    }
    // Two messages, a header with its note and a header without any make 2 + 2 + 1 = 5 rows. The
    // title "In progress" gets no row, because the content has no pending meetings.
    EXPECT_EQ(kinds, (QList<Kind>{Kind::errorMessage, Kind::warningMessage, Kind::dayHeader, Kind::note,
                                  Kind::dayHeader}));
    // A day whose title reads like a key is shown as it is; an empty day keeps its header.
    EXPECT_EQ(rows.data(rows.index(4), Qt::DisplayRole).toString(), QStringLiteral("meeting_notes_archive"));
    EXPECT_FALSE(rows.flags(rows.index(2)).testFlag(Qt::ItemIsSelectable));
    EXPECT_TRUE(rows.flags(rows.index(3)).testFlag(Qt::ItemIsDragEnabled));
    // A local note drags as its file's path.
    std::unique_ptr<QMimeData> data(rows.mimeData({rows.index(3)}));
    ASSERT_TRUE(data);
    EXPECT_EQ(MeetingNoteDragPayload::fromMimeData(*data)->noteID, QStringLiteral("/n/a.md"));
    // A header yields no data, so it cannot be dragged. For a note the caller owns the returned
    // object, hence the unique_ptr above.
    EXPECT_EQ(rows.mimeData({rows.index(2)}), nullptr);
}

TEST_F(HomePaneTest, RowsOpenAndTheirActionsReachTheirOwnNote) {
    serviceNote(QStringLiteral("srv-1"), QStringLiteral("Roadmap"), at(50));
    serviceNote(QStringLiteral("srv-2"), QStringLiteral("Budget"), at(40));
    syncCache();
    // A local note naming a server note the cache lacks still lists, under that id.
    writeNote("a.md", "Standup", "2026-01-01T09:00:00Z", QStringLiteral("srv-3"));
    MeetingNotesHomePane& pane = openPane(true);
    viewModel().reloadNotes();
    ASSERT_TRUE(waitForList());
    ASSERT_EQ(pane.body(), Body::list);
    MeetingNotesHomeList& list = *pane.list();
    const QStringList ids = rowIDs();
    // Two notes from the service and the local file: the one pointing at srv-3 must neither vanish
    // nor appear twice.
    ASSERT_EQ(ids.size(), 3);

    // A click opens the row's note and leaves the scope alone.
    const int row = rowOf(ids.at(1));
    QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, centreOf(row));
    EXPECT_EQ(opened_, QStringList{ids.at(1)});
    EXPECT_EQ(viewModel().scope(), MeetingNotesScope::Active);

    // The ⋯ area opens the actions of that row; delete asks about that note only.
    const MeetingNoteItem& note = *list.listModel().note(row);
    // The delegate is asked where the ⋯ area of this row lies, so the click still hits it if the
    // row's layout changes.
    const QRect dots = list.rowDelegate().menuRect(list.visualRect(list.listModel().index(row)),
                                                   list.listModel().index(row));
    QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, dots.center());
    // Still the one from the first click: pressing the ⋯ area must not open the note as well.
    EXPECT_EQ(opened_.size(), 1);
    QMenu* menu = list.openMenu();
    ASSERT_NE(menu, nullptr);
    ASSERT_TRUE(note.workspaceID);
    EXPECT_EQ(menu->actions().size(), 3);
    // Found by its object name, as the visible text depends on the language.
    QAction* remove = menu->findChild<QAction*>(QStringLiteral("meeting_notes_delete_meeting"));
    ASSERT_NE(remove, nullptr);
    // Triggering only leaves a question in pendingConfirmation(). The test never answers it, so
    // the three rows used below are still there.
    remove->trigger();
    ASSERT_TRUE(viewModel().pendingConfirmation());
    EXPECT_EQ(viewModel().pendingConfirmation()->workspaceID, note.workspaceID);
    EXPECT_EQ(viewModel().pendingConfirmation()->noteTitle, note.title);
    menu->close();

    // While a mutation runs the ⋯ area opens nothing; the context menu still does (with the same
    // items), and the keyboard reaches it with Shift+F10 as well.
    list.setMutatingNote(true);
    QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, dots.center());
    // A closed menu may still exist as an object, so a hidden one is accepted as well as none.
    EXPECT_TRUE(list.openMenu() == nullptr || !list.openMenu()->isVisible());
    QContextMenuEvent context(QContextMenuEvent::Mouse, centreOf(row),
                              list.viewport()->mapToGlobal(centreOf(row)));
    QApplication::sendEvent(list.viewport(), &context);
    // The mutating flag is still set here and stays set, so the two menus below open in spite of
    // it.
    ASSERT_NE(list.openMenu(), nullptr);
    EXPECT_EQ(list.openMenu()->actions().size(), 3);
    list.openMenu()->close();
    list.setFocus();
    // A key press has no mouse position, so the row whose menu should open has to be the current
    // one.
    list.setCurrentIndex(list.listModel().index(row));
    QTest::keyClick(&list, Qt::Key_F10, Qt::ShiftModifier);
    ASSERT_NE(list.openMenu(), nullptr);
    list.openMenu()->close();

    // Arrows pass over headers; Return opens.
    list.setCurrentIndex(list.listModel().index(rowOf(ids.at(0))));
    QTest::keyClick(&list, Qt::Key_Down);
    EXPECT_EQ(list.listModel().rowID(list.currentIndex().row()), ids.at(1));
    QTest::keyClick(&list, Qt::Key_Return);
    EXPECT_EQ(opened_.last(), ids.at(1));

    // A dragged row carries its note's id, "workspace:" and the service's id.
    for (const QString& id : ids) {
        std::unique_ptr<QMimeData> data(list.listModel().mimeData({list.listModel().index(rowOf(id))}));
        ASSERT_TRUE(data);
        const std::optional<MeetingNoteDragPayload> payload = MeetingNoteDragPayload::fromMimeData(*data);
        ASSERT_TRUE(payload);
        // Compared for each row, so the two cached notes and the local note that names a server
        // note follow the same rule.
        EXPECT_EQ(payload->noteID, id);
    }
    EXPECT_TRUE(ids.contains(QStringLiteral("workspace:srv-1")));

    // Hover follows the row's id across a reload.
    QTest::mouseMove(list.viewport(), centreOf(rowOf(ids.at(2))));
    EXPECT_EQ(list.hoveredID(), ids.at(2));
    viewModel().reloadNotes();
    ASSERT_TRUE(waitForList());
    // The mouse is not moved again after the reload, so the list has to carry the hovered id over
    // by itself.
    EXPECT_EQ(list.hoveredID(), ids.at(2));
}

TEST_F(HomePaneTest, PendingStateLinesTickOnlyWhilePendingRowsShow) {
    // Recorded before the pane opens, so the refresh has to start with the first content and
    // cannot depend on a later change.
    startRecording(QStringLiteral("rec.wav"));
    MeetingNotesHomePane& pane = openPane();
    viewModel().reloadNotes();
    ASSERT_TRUE(waitForList());
    MeetingNotesHomeList& list = *pane.list();
    ASSERT_TRUE(list.isRefreshingPending());
    const QUuid id = pending_.meetings().first().id;
    pending_.updateState(PendingMeetingState::awaitingServerNote, id);
    const int row = rowOf(QStringLiteral("meeting:") + id.toString(QUuid::WithoutBraces));
    ASSERT_GE(row, 0);
    // Read from the delegate because this line is painted in the row and is no widget of its own.
    EXPECT_EQ(list.rowDelegate().pendingSubtitle(row), text("pending_meeting_awaiting_hint"));
    // Ten refresh periods on the manual clock take the meeting from the first hint to the one for
    // a long wait. Each pass waits until its own refresh has run before the clock moves on, so
    // that no advance happens while the list is still handling the one before.
    for (int tick = 0; tick < 10; ++tick) {
        clock_->advance(MeetingNotesHomeList::kPendingRefreshSeconds);
        ASSERT_TRUE(spinUntil([&] { return list.pendingRefreshes() > tick; }));
    }
    // Read at the same row number as before: a refresh changes the text of a state line without
    // moving rows.
    EXPECT_EQ(list.rowDelegate().pendingSubtitle(row), text("pending_meeting_awaiting_long_hint_short"));

    // A click opens the meeting's page.
    QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, centreOf(row));
    EXPECT_EQ(opened_, QStringList{id.toString(QUuid::WithoutBraces)});
    pending_.removeMeeting(id);
    // With the last pending row gone there is nothing left to update, so the repeated wait has to
    // end.
    EXPECT_FALSE(list.isRefreshingPending());
}

TEST_F(HomePaneTest, TheStopBannerStartsANewRecordingOrGoesAway) {
    MeetingNotesHomePane& pane = openPane();
    EXPECT_EQ(pane.stopBanner(), nullptr);
    status_.setStopNotice(RecordingStopNotice{RecordingStopReason::sessionMaximum(3600)});
    // The cast gives null for another kind of widget, so the check below proves both that a banner
    // is there and that it is the expected one.
    auto* banner = qobject_cast<RecordingStopNoticeBanner*>(pane.stopBanner());
    ASSERT_NE(banner, nullptr);
    ASSERT_NE(banner->startNewRecordingButton(), nullptr);
    QTest::mouseClick(banner->startNewRecordingButton(), Qt::LeftButton);
    // Starting a recording leaves the notice in place here, as the dismiss button of the same
    // banner is pressed next.
    EXPECT_EQ(newRecordings_, 1);
    QTest::mouseClick(banner->dismissButton(), Qt::LeftButton);
    // The notice is held by the status model, so dismissing has to clear it there and not just
    // hide the banner.
    EXPECT_FALSE(status_.stopNotice());
    EXPECT_EQ(pane.stopBanner(), nullptr);
}

TEST_F(HomePaneTest, EveryStateIsNamedUnclippedAndShotInBothLooksAndLanguages) {
    if (!OffscreenScreenRun::current()) {
        OffscreenScreenRun::runCurrentTest({{994, 620}, 2});
    }
    MeetingNotesHomePane& pane = openPane();
    const CorvelThemePalettes palettes;
    // Looks for missing names and cut-off texts once per state, then saves the pane in the light
    // and the dark palette. The application is left in the dark one until the next call or
    // TearDown().
    const auto check = [&](const QString& name) {
        EXPECT_THAT(accessibilityFaults(pane), IsEmpty()) << name.toStdString();
        EXPECT_THAT(clippedTextFaults(pane), IsEmpty()) << name.toStdString();
        for (const bool dark : {false, true}) {
            QApplication::setPalette(palettes.palette(dark));
            // The change reaches the shown widgets through posted events.
            QCoreApplication::processEvents();
            EXPECT_TRUE(Screenshots::save(pane, QStringLiteral("home"), name, dark));
        }
    };
    // Held so that the skeleton stays up for all its pictures; otherwise the load could finish
    // between two of them.
    holdList_ = true;
    viewModel().reloadNotes();
    ASSERT_EQ(pane.body(), Body::skeleton);
    for (const char* language : {"en", "id"}) {
        // Switched on the open pane, so its texts have to follow the setting without the pane
        // being built again.
        defaults_->setString(QStringLiteral("appLanguage"), QString::fromLatin1(language));
        check(QStringLiteral("skeleton-") + QString::fromLatin1(language));
    }
    holdList_ = false;
    listGate_.release();
    ASSERT_TRUE(waitForList());
    ASSERT_EQ(pane.body(), Body::placeholder);
    for (const char* language : {"en", "id"}) {
        defaults_->setString(QStringLiteral("appLanguage"), QString::fromLatin1(language));
        check(QStringLiteral("empty-") + QString::fromLatin1(language));
    }

    // The files are written with no load running and are picked up by the reload in the loop
    // below. The long title puts the clipping check to work.
    writeNote("a.md", "Design review with a rather long title that has to stay on one line",
              "2026-01-01T09:00:00Z", std::nullopt, QStringLiteral("We agreed on the plan.\n"));
    writeNote("b.md", "Retro", "2025-12-31T15:00:00Z");
    writeNote("c.md", "Planning", "2025-12-20T10:30:00Z");
    const QUuid failed = startRecording(QStringLiteral("call.wav"));
    // One failed meeting with a message and one just recorded, so the pictures hold two different
    // kinds of pending line.
    pending_.updateState(PendingMeetingState::failed, failed, QStringLiteral("The upload was refused."));
    startRecording(QStringLiteral("rec.wav"));
    for (const char* language : {"en", "id"}) {
        defaults_->setString(QStringLiteral("appLanguage"), QString::fromLatin1(language));
        const QString suffix = QStringLiteral("-") + QString::fromLatin1(language);
        // The pass for the language before left the folder refused.
        refuseFolder_ = false;
        viewModel().reloadNotes();
        // The body alone is not enough: pending meetings by themselves already make it the list,
        // so loading must have ended too, or the picture could lack the notes.
        ASSERT_TRUE(spinUntil([&] { return !viewModel().isLoading() && pane.body() == Body::list; }));
        check(QStringLiteral("list") + suffix);

        refuseFolder_ = true;
        viewModel().reloadNotes();
        // The refusal arrives from the loading thread, so the card appears some time after
        // reloadNotes() has returned.
        ASSERT_TRUE(spinUntil([&] { return pane.body() == Body::folderCard; }));
        check(QStringLiteral("folder-card") + suffix);
    }
}

} // namespace
} // namespace corvel::test
