/*
 * Drives a real notes window with simulated clicks and key presses, then checks what the window,
 * its view model and the focused widget report. Each test writes its notes or creates its
 * recordings through the fixture, opens the window, waits for the page it needs and only then
 * acts, because pages, audio and search answers can arrive after the call that asked for them.
 * Clicks go in through the widgets, and results are read back from the model, the player and the
 * window, so both directions of the wiring are covered. The keyboard tests also activate the
 * window first, since Qt reports no focused widget while the application has no active window.
 */
#include "WindowPlacedViewsFixture.h"

#include "support/AccessibilityWalk.h"

#include "detection/pending/PendingMeetingsModel.h"
#include "notes/MeetingNoteAudioPlayer.h"
#include "ui/design/CorvelButton.h"
#include "ui/design/SelectableSummaryTextView.h"
#include "ui/detail/EditableTitleView.h"
#include "ui/detail/MeetingDetailInlineAction.h"
#include "ui/detail/MeetingDetailTabSegment.h"
#include "ui/detail/MeetingDetailTabSwitch.h"
#include "ui/detail/PendingMeetingDetailView.h"
#include "ui/detail/SummaryTabView.h"
#include "ui/detail/TranscriptSearchBar.h"
#include "ui/detail/TranscriptTabView.h"
#include "ui/settings/SettingsNavigationRow.h"
#include "ui/settings/SettingsView.h"
#include "ui/sidebar/MeetingNotesGlobalSearchPanel.h"
#include "ui/window/AIUnavailableBanner.h"
#include "ui/window/MeetingNotesPaneDivider.h"
#include "ui/window/MeetingNotesPanes.h"
#include "ui/window/PendingMeetingPage.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

#include <functional>
#include <utility>
#include <vector>

namespace corvel::test {
namespace {

// The point of the first link in a summary's text, in its viewport.
std::optional<QPoint> placedFirstLinkPoint(const SelectableSummaryTextView& text) {
    // Walks the text block by block and fragment by fragment, and stops at the first fragment
    // whose format is an anchor. The result is in viewport coordinates, so a click with it must be
    // sent to the text's viewport, not to the text view itself. In the fixture's summary this
    // finds the link in the second bullet.
    const QTextDocument* document = text.document();
    for (QTextBlock block = document->begin(); block.isValid(); block = block.next()) {
        for (auto fragment = block.begin(); !fragment.atEnd(); ++fragment) {
            if (fragment.fragment().charFormat().isAnchor()) {
                // QTextCursor takes a non-const document. The cast is only for that: the cursor is
                // moved and measured with, and nothing is edited through it.
                QTextCursor cursor(const_cast<QTextDocument*>(document));
                // One past the fragment's start puts the cursor between the link's first and
                // second characters, as in "T|he budget". At the start itself the rectangle would
                // sit on the link's edge, where a click could fall on what comes before it.
                cursor.setPosition(fragment.fragment().position() + 1);
                return text.cursorRect(cursor).center();
            }
        }
    }
    return std::nullopt;
}

// Which column of the window holds a widget.
enum class PlacedRegion { sidebar, divider, detail, assistant, other };

// Climbs from the widget to the window until it meets one of the three columns. The dividers are
// compared first and by identity, so they are reported as dividers whatever their parents are.
// With both dividers present, a null widget skips the loop and comes out as other, which lets
// callers pass the focused widget unchecked.
PlacedRegion placedRegionOf(const QWidget* widget, const MeetingNotesPanes& panes) {
    if (widget == static_cast<const QWidget*>(panes.sidebarDivider()) ||
        widget == static_cast<const QWidget*>(panes.assistantDivider())) {
        return PlacedRegion::divider;
    }
    // The climb starts at the widget itself, so a column that holds the focus directly counts as
    // its own region.
    for (const QWidget* at = widget; at != nullptr; at = at->parentWidget()) {
        if (at == panes.sidebar()) {
            return PlacedRegion::sidebar;
        }
        if (at == panes.detail()) {
            return PlacedRegion::detail;
        }
        if (at == panes.assistant()) {
            return PlacedRegion::assistant;
        }
    }
    return PlacedRegion::other;
}

class WindowPlacedViewsTest : public WindowPlacedViewsFixture {};

// ---- note content ------------------------------------------------------------------------------

TEST_F(WindowPlacedViewsTest, TheNotePageShowsTheChosenTabAndTheLeftTabStartsAfresh) {
    // Written before the window opens, so the file is already there for the first load, which
    // openPlaced waits for.
    const QString note = writeSummarizedNote();
    MeetingNotesView& view = openPlaced();
    ASSERT_TRUE(openNotePage(view, note));
    MeetingNotesViewModel& model = view.notesModel();
    ASSERT_EQ(model.selectedTab(), MeetingNoteDetailTab::Summary);
    MeetingNoteDetailContent* content = noteContent();
    ASSERT_NE(content, nullptr);
    ASSERT_NE(content->summaryTab(), nullptr);
    // Only the chosen tab has a view; the accessor of the other one returns null. The test
    // therefore asks the content for a tab again after each switch instead of keeping the earlier
    // pointer.
    EXPECT_EQ(content->transcriptTab(), nullptr);
    EXPECT_EQ(content->summaryTab()->content(), SummaryTabView::Content::summary);
    EXPECT_FALSE(content->summaryTab()->inputs().processingPhase);
    ASSERT_TRUE(content->summaryTab()->inputs().meetingEndedAt);

    // The tab row's switch (summary tab only) moves to the transcript.
    auto* row = view.pageWidget(Page::note)->findChild<QWidget*>(QStringLiteral("MeetingNotesDetailTabBar"));
    ASSERT_NE(row, nullptr);
    EXPECT_TRUE(row->isVisible());
    // Its copy action confirms the copy of the summary.
    auto* copy = row->findChild<MeetingDetailInlineAction*>(QStringLiteral("copySummary"));
    ASSERT_NE(copy, nullptr);
    ASSERT_TRUE(copy->isVisible());
    EXPECT_EQ(copy->accessibleName(), text("meeting_notes_copy_summary"));
    QTest::mouseClick(copy, Qt::LeftButton);
    EXPECT_TRUE(copy->isConfirmingCopy());
    auto* rowSwitch = row->findChild<MeetingDetailTabSwitch*>();
    ASSERT_NE(rowSwitch, nullptr);
    ASSERT_TRUE(rowSwitch->isVisible());
    QTest::mouseClick(rowSwitch->segment(MeetingNoteDetailTab::Transcript), Qt::LeftButton);
    EXPECT_EQ(model.selectedTab(), MeetingNoteDetailTab::Transcript);
    // The row hides because the transcript tab carries a tab switch of its own, used further down
    // to go back.
    EXPECT_FALSE(row->isVisible());
    TranscriptTabView* transcript = content->transcriptTab();
    ASSERT_NE(transcript, nullptr);
    EXPECT_EQ(content->summaryTab(), nullptr);
    // The three turns were rendered to Markdown by the fixture and are read back from the file
    // here. Ana speaks twice, with Ben in between, and her two turns stay separate.
    EXPECT_EQ(transcript->detail().speakerTurns.size(), 3);
    ASSERT_NE(transcript->copyButton(), nullptr);
    EXPECT_EQ(transcript->backButton(), nullptr);
    EXPECT_TRUE(transcript->isVisible());

    // A search typed here is gone once the tab was left and shown again.
    QTest::keyClicks(transcript->searchBar()->field(), QStringLiteral("budget"));
    EXPECT_EQ(transcript->search().text, QStringLiteral("budget"));
    ASSERT_NE(transcript->tabSwitch(), nullptr);
    QTest::mouseClick(transcript->tabSwitch()->segment(MeetingNoteDetailTab::Summary), Qt::LeftButton);
    EXPECT_EQ(model.selectedTab(), MeetingNoteDetailTab::Summary);
    ASSERT_NE(content->summaryTab(), nullptr);
    EXPECT_TRUE(row->isVisible());
    // This switch goes through the model instead of a click, so the content must also follow a tab
    // change that no segment started.
    model.setSelectedTab(MeetingNoteDetailTab::Transcript);
    ASSERT_NE(content->transcriptTab(), nullptr);
    // Both the applied search and the text in the field are checked, since either could keep
    // "budget" while the other is empty.
    EXPECT_TRUE(content->transcriptTab()->search().text.isEmpty());
    EXPECT_TRUE(content->transcriptTab()->searchBar()->field()->text().isEmpty());

    // The window's walk finds a name on every control of both tabs.
    const QList<WidgetFault> faults = accessibilityFaults(view);
    EXPECT_TRUE(faults.isEmpty()) << ::testing::PrintToString(faults);
}

// Clicks the same link three times: with audio that covers its moment, again after returning to
// the summary, and once more with audio that is too short. The refused click comes last so that
// there is an earlier target to compare with.
TEST_F(WindowPlacedViewsTest, ASummaryLinkOpensTheTranscriptAtItsTurnAndPlaysFromThere) {
    const QString note = writeSummarizedNote();
    MeetingNotesView& view = openPlaced();
    ASSERT_TRUE(openNotePage(view, note));
    // The audio loads separately from the page. The click has to wait for it, because the test
    // then reads the player's position.
    ASSERT_TRUE(spinUntil([&] { return view.audioPlayer().isAudioAvailable(); }));
    SummaryTabView* summary = noteContent()->summaryTab();
    ASSERT_NE(summary, nullptr);
    SelectableSummaryTextView* text = summary->textView();
    const std::optional<QPoint> link = placedFirstLinkPoint(*text);
    ASSERT_TRUE(link);

    QTest::mouseClick(text->viewport(), Qt::LeftButton, {}, *link);
    EXPECT_EQ(view.notesModel().selectedTab(), MeetingNoteDetailTab::Transcript);
    ASSERT_TRUE(view.summaryEvidenceTarget());
    EXPECT_EQ(view.summaryEvidenceTarget()->time, 125);
    EXPECT_EQ(view.audioPlayer().currentTime(), 125);
    TranscriptTabView* transcript = noteContent()->transcriptTab();
    ASSERT_NE(transcript, nullptr);
    // The link's 125 s falls in the third turn, which runs from 120 to 175 s, hence index 2. The
    // turns before it cover 0 to 55 and 60 to 115.
    EXPECT_EQ(transcript->activeTurnIndex(), 2);

    // Back on the summary the same link is a new target: the transcript centres its turn again.
    const QUuid first = view.summaryEvidenceTarget()->id;
    view.notesModel().setSelectedTab(MeetingNoteDetailTab::Summary);
    // The summary's view went away while the transcript was shown, so the text view and the link's
    // point are both taken afresh. The old point belonged to the layout of the earlier view.
    text = noteContent()->summaryTab()->textView();
    QTest::mouseClick(text->viewport(), Qt::LeftButton, {}, *placedFirstLinkPoint(*text));
    ASSERT_TRUE(view.summaryEvidenceTarget());
    EXPECT_NE(view.summaryEvidenceTarget()->id, first);
    EXPECT_EQ(view.notesModel().selectedTab(), MeetingNoteDetailTab::Transcript);

    // Audio shorter than the link's moment (the note says 600 s, the file holds 100): the window
    // refuses it and the summary stays.
    view.notesModel().setSelectedTab(MeetingNoteDetailTab::Summary);
    // The whole target is kept, not just its time: another accepted click would carry the same 125
    // s but a new id, and only the id would give it away.
    const std::optional<SummaryEvidenceTarget> before = view.summaryEvidenceTarget();
    // Must be set before the audio is loaded again, because the fixture's engine factory reads the
    // length at the moment it makes an engine.
    engineLength_ = 100;
    view.audioPlayer().load(std::nullopt);
    view.loadAudioForSelectedNote();
    // Seeing 100 here shows that the short audio has replaced the 600 s one. A click before that
    // could still be judged against the old length and be accepted.
    ASSERT_TRUE(spinUntil([&] { return view.audioPlayer().duration() == 100; }));
    text = noteContent()->summaryTab()->textView();
    QTest::mouseClick(text->viewport(), Qt::LeftButton, {}, *placedFirstLinkPoint(*text));
    EXPECT_EQ(view.summaryEvidenceTarget(), before);
    EXPECT_EQ(view.notesModel().selectedTab(), MeetingNoteDetailTab::Summary);
    // 125 s lies beyond the 100 s of audio, so the refused link must not have moved the player
    // there.
    EXPECT_NE(view.audioPlayer().currentTime(), 125);
}

TEST_F(WindowPlacedViewsTest, WithoutAIFeaturesTheBannerOpensTheGeneralSettings) {
    const QString note = writeSummarizedNote();
    MeetingNotesView& view = openPlaced(false);
    // No session is seeded and the environment has no account, yet the gate must still let the
    // normal layout through; without it there would be no note page to carry the banner.
    ASSERT_EQ(view.gate().kind, MeetingNotesWindowGate::Kind::layout);
    ASSERT_TRUE(openNotePage(view, note));
    auto* banner = view.pageWidget(Page::note)->findChild<AIUnavailableBanner*>();
    ASSERT_NE(banner, nullptr);
    EXPECT_TRUE(banner->isVisible());
    EXPECT_EQ(banner->title()->text(), text("meeting_notes_ai_unavailable_title"));
    EXPECT_EQ(banner->settingsButton()->accessibleName(), text("open_settings_button"));
    // Between the header and the tab row.
    auto* row = view.pageWidget(Page::note)->findChild<QWidget*>(QStringLiteral("MeetingNotesDetailTabBar"));
    ASSERT_NE(row, nullptr);
    // The banner and the row may have different parents, so both origins are mapped to the window
    // before they are compared. The smaller y is the higher one on screen.
    EXPECT_LT(banner->mapTo(view.window(), QPoint()).y(), row->mapTo(view.window(), QPoint()).y());

    // The summary tab has no retry and no AI cards without AI features.
    ASSERT_NE(noteContent()->summaryTab(), nullptr);
    EXPECT_FALSE(noteContent()->summaryTab()->inputs().hasAIEnhancement);

    // Leaves the settings on another category first. The "general" read at the end can then only
    // come from the banner's button, not from a category that was already selected.
    view.selectSettings(QStringLiteral("notifications"));
    view.openNote(view.notesModel().notes().first().id(), true);
    ASSERT_TRUE(spinUntil([&] { return view.detailPage() == Page::note; }));
    QTest::mouseClick(banner->settingsButton(), Qt::LeftButton);
    EXPECT_EQ(view.detailPage(), Page::settings);
    EXPECT_EQ(view.settingsInitialCategory(), QStringLiteral("general"));
}

// ---- global search -----------------------------------------------------------------------------

TEST_F(WindowPlacedViewsTest, TheSearchPanelEditsTheWindowQueryAndOpensWhatItFinds) {
    // The two notes share the same transcript and summary and differ only in title. "hiring"
    // appears in neither shared text, so a single result means the title was matched.
    writeSummarizedNote(QStringLiteral("first.md"), QStringLiteral("Roadmap planning"));
    writeSummarizedNote(QStringLiteral("second.md"), QStringLiteral("Hiring sync"));
    MeetingNotesView& view = openPlaced();
    ASSERT_TRUE(spinUntil([&] { return view.notesModel().notes().size() == 2; }));
    view.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&view));
    QTest::keyClick(&view, Qt::Key_K, Qt::ControlModifier);
    ASSERT_TRUE(view.isGlobalSearchPresented());
    auto* panel = view.globalSearchOverlay()->findChild<MeetingNotesGlobalSearchPanel*>();
    ASSERT_NE(panel, nullptr);
    // The panel may take the focus a little after it is presented, so the test spins instead of
    // checking once.
    ASSERT_TRUE(spinUntil([&] { return QApplication::focusWidget() == panel->field(); }));
    // With nothing typed, both notes are listed.
    EXPECT_EQ(panel->listedNotes().size(), 2);

    QTest::keyClicks(panel->field(), QStringLiteral("hiring"));
    EXPECT_EQ(view.homeSearch(), QStringLiteral("hiring"));
    // The query changes as the keys are typed, but the results follow later. answeredQuery names
    // the query the list belongs to; counting before it reads "hiring" could still see the two
    // notes of the empty query.
    ASSERT_TRUE(spinUntil([&] { return panel->answeredQuery() == QStringLiteral("hiring"); }));
    ASSERT_EQ(panel->listedNotes().size(), 1);
    // Return without an arrow key first opens the only result. It also has to close the panel and
    // clear the query in both places, the window and the field.
    QTest::keyClick(panel->field(), Qt::Key_Return);
    EXPECT_FALSE(view.isGlobalSearchPresented());
    EXPECT_TRUE(view.homeSearch().isEmpty());
    EXPECT_TRUE(panel->field()->text().isEmpty());
    ASSERT_TRUE(spinUntil([&] { return view.detailPage() == Page::note; }));
    EXPECT_EQ(view.notesModel().selectedNote()->title, QStringLiteral("Hiring sync"));

    // Escape closes it and empties the query.
    view.presentGlobalSearch();
    // The panel found at the first opening is used again: the overlay keeps it while closed, so
    // the emptied field checked below is the same one.
    QTest::keyClicks(panel->field(), QStringLiteral("road"));
    QTest::keyClick(panel->field(), Qt::Key_Escape);
    EXPECT_FALSE(view.isGlobalSearchPresented());
    EXPECT_TRUE(view.homeSearch().isEmpty());
    EXPECT_TRUE(panel->field()->text().isEmpty());
}

// ---- pending meeting ---------------------------------------------------------------------------

TEST_F(WindowPlacedViewsTest, ThePendingPageShowsTheSelectedMeetingInOneDetailView) {
    MeetingNotesView& view = openPlaced();
    // The meeting is created after the window is open, so the window has to pick up a recording
    // that was not there when it was built.
    const QUuid first = recordMeeting(QStringLiteral("first.wav"));
    view.openPendingMeeting(first);
    ASSERT_EQ(view.detailPage(), Page::pendingMeeting);
    auto* page = view.pageWidget(Page::pendingMeeting)->findChild<PendingMeetingPage*>();
    ASSERT_NE(page, nullptr);
    PendingMeetingDetailView* detail = page->meetingDetailView();
    ASSERT_NE(detail, nullptr);
    EXPECT_TRUE(detail->isVisible());
    EXPECT_EQ(detail->meeting().id, first);

    // Live words reach the page's view.
    const QList<SpeakerTurn> turns{SpeakerTurn{QStringLiteral("Ana"), QStringLiteral("Hello all"), 0.0, 2.0}};
    // The id must be that of the meeting on the page, since live words are stored per meeting and
    // the view shows only its own.
    pending_->storeLiveTranscript(QStringLiteral("Ana: Hello all"), turns, first);
    ASSERT_TRUE(detail->meeting().transcriptContent);
    EXPECT_EQ(detail->meeting().transcriptContent->speakerTurns, turns);
    ASSERT_TRUE(detail->searchRow()->isVisible());
    QTest::keyClicks(detail->searchBar()->field(), QStringLiteral("hello"));
    EXPECT_EQ(detail->search().text, QStringLiteral("hello"));

    // Another meeting takes the same view, which empties its search.
    const QUuid second = recordMeeting(QStringLiteral("second.wav"));
    view.openPendingMeeting(second);
    // The view is reused, not rebuilt, so anything it holds for one meeting must be reset by hand.
    // Without that, "hello" typed for the first meeting would still be searching in the second.
    EXPECT_EQ(page->meetingDetailView(), detail);
    EXPECT_EQ(detail->meeting().id, second);
    EXPECT_EQ(page->meetingID(), second);
    EXPECT_TRUE(detail->search().text.isEmpty());

    // The accessibility walk on the page as shown.
    const QList<WidgetFault> faults = accessibilityFaults(view);
    EXPECT_TRUE(faults.isEmpty()) << ::testing::PrintToString(faults);
}

// ---- keyboard ----------------------------------------------------------------------------------

TEST_F(WindowPlacedViewsTest, TabRunsThroughSidebarThenDetailThenAssistantAndRoundAgain) {
    const QString note = writeSummarizedNote();
    MeetingNotesView& view = openPlaced();
    ASSERT_TRUE(openNotePage(view, note));
    // Opened before the walk so that the assistant's column and its divider take part in the Tab
    // order.
    view.setAssistantPanelOpen(true);
    view.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&view));
    const MeetingNotesPanes& panes = *view.panes();
    // The note opened puts the focus on its own page.
    ASSERT_NE(QApplication::focusWidget(), nullptr);
    EXPECT_EQ(placedRegionOf(QApplication::focusWidget(), panes), PlacedRegion::detail)
        << QApplication::focusWidget()->metaObject()->className();

    for (const MeetingNoteDetailTab tab : {MeetingNoteDetailTab::Summary, MeetingNoteDetailTab::Transcript}) {
        view.notesModel().setSelectedTab(tab);
        // The focus chain also holds hidden widgets and ones that Tab skips, so the loop moves on
        // to the first visible sidebar control that accepts Tab. The round is expected to end on
        // this same control.
        QWidget* start = panes.sidebar()->nextInFocusChain();
        while (start != nullptr && (!start->isVisible() || !(start->focusPolicy() & Qt::TabFocus) ||
                                    placedRegionOf(start, panes) != PlacedRegion::sidebar)) {
            start = start->nextInFocusChain();
        }
        ASSERT_NE(start, nullptr);
        start->setFocus(Qt::TabFocusReason);
        QList<PlacedRegion> regions;
        QStringList unnamed;
        QList<QWidget*> visited;
        // The limit ends the walk if the focus gets stuck. A control that never lets go would use
        // up all the steps, and the comparison with the start below would then fail instead of the
        // test hanging.
        for (int step = 0; step < 200; ++step) {
            QWidget* focused = QApplication::focusWidget();
            ASSERT_NE(focused, nullptr);
            // The summary keeps the focus while Tab walks its links: only a return to an earlier
            // control closes the round.
            if (!visited.isEmpty() && visited.last() == focused) {
                QTest::keyClick(focused, Qt::Key_Tab);
                continue;
            }
            // Leaves without another Tab, so the focus stays on the control that closed the round
            // and can be compared with the start.
            if (visited.contains(focused)) {
                break;
            }
            visited.append(focused);
            const PlacedRegion region = placedRegionOf(focused, panes);
            // Neighbouring controls of one region are merged: sidebar, sidebar, divider, detail,
            // detail becomes sidebar, divider, detail. Coming back to a region after leaving it
            // adds a second entry, so a Tab order that jumps between columns shows up in the list.
            if (regions.isEmpty() || regions.last() != region) {
                regions.append(region);
            }
            // A control passes with either an accessible name or a text of its own. A widget
            // without a text property yields an invalid value, which converts to an empty string.
            if (focused->accessibleName().trimmed().isEmpty() &&
                focused->property("text").toString().isEmpty()) {
                unnamed.append(QString::fromLatin1(focused->metaObject()->className()) + QLatin1Char(' ') +
                               focused->objectName());
            }
            QTest::keyClick(focused, Qt::Key_Tab);
        }
        // One pass: the sidebar, its divider, the note, the assistant's divider, then the assistant
        // where it has controls.
        QList<PlacedRegion> expected{PlacedRegion::sidebar, PlacedRegion::divider, PlacedRegion::detail,
                                     PlacedRegion::divider};
        // Four regions are required and a fifth is optional. The length only decides whether the
        // assistant is expected; if the fifth entry is another region, the comparison still fails.
        if (regions.size() == expected.size() + 1) {
            expected.append(PlacedRegion::assistant);
        }
        EXPECT_EQ(regions, expected) << static_cast<int>(tab);
        EXPECT_TRUE(unnamed.isEmpty()) << unnamed.join(QStringLiteral(", ")).toStdString();
        // Tab comes back round to where it started.
        EXPECT_EQ(QApplication::focusWidget(), start) << static_cast<int>(tab);
    }
}

TEST_F(WindowPlacedViewsTest, SpaceOnATabKeepsTheKeysOnThatTabAsThePageSwitchesOver) {
    const QString note = writeSummarizedNote();
    MeetingNotesView& view = openPlaced();
    ASSERT_TRUE(openNotePage(view, note));
    view.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&view));
    MeetingNotesViewModel& model = view.notesModel();
    auto* row = view.pageWidget(Page::note)->findChild<QWidget*>(QStringLiteral("MeetingNotesDetailTabBar"));
    ASSERT_NE(row, nullptr);
    auto* rowSwitch = row->findChild<MeetingDetailTabSwitch*>();
    ASSERT_NE(rowSwitch, nullptr);

    // Each tab places its own switch: the keys go over to the chosen tab's segment on the one shown.
    rowSwitch->segment(MeetingNoteDetailTab::Transcript)->setFocus(Qt::TabFocusReason);
    // The key goes to whichever widget really has the focus, so the test also depends on the
    // segment having accepted it.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
    ASSERT_EQ(model.selectedTab(), MeetingNoteDetailTab::Transcript);
    TranscriptTabView* transcript = noteContent()->transcriptTab();
    ASSERT_NE(transcript, nullptr);
    ASSERT_NE(transcript->tabSwitch(), nullptr);
    // The row's switch is hidden once the transcript shows, and a hidden widget cannot keep the
    // focus. Without the handover, the next key would go somewhere other than the tabs.
    EXPECT_EQ(QApplication::focusWidget(),
              transcript->tabSwitch()->segment(MeetingNoteDetailTab::Transcript));

    transcript->tabSwitch()->segment(MeetingNoteDetailTab::Summary)->setFocus(Qt::BacktabFocusReason);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
    ASSERT_EQ(model.selectedTab(), MeetingNoteDetailTab::Summary);
    // The row was only hidden, not rebuilt, so the switch found at the beginning is still the one
    // that gets the keys back.
    EXPECT_EQ(QApplication::focusWidget(), rowSwitch->segment(MeetingNoteDetailTab::Summary));
}

TEST_F(WindowPlacedViewsTest, OpeningAPagePutsTheFocusOnItsFirstControlAndNeverOnADivider) {
    const QString note = writeSummarizedNote();
    MeetingNotesView& view = openPlaced();
    view.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&view));
    const MeetingNotesPanes& panes = *view.panes();
    // Looks the title up at each call, because it is needed only after a note page has been
    // opened. Returns null when the page has no title view, which the loop checks before
    // comparing.
    const auto noteTitle = [&view]() -> QWidget* {
        const auto* title = view.pageWidget(Page::note)->findChild<EditableTitleView*>();
        return title == nullptr ? nullptr : title->titleButton();
    };
    // From wherever the keys were, the note's title takes the focus: the sidebar that opened it, a
    // divider the user had stepped onto, and nowhere at all.
    const std::vector<std::pair<const char*, std::function<void()>>> starts{
        {"sidebar", [&] { panes.sidebar()->nextInFocusChain()->setFocus(Qt::TabFocusReason); }},
        {"divider", [&] { panes.sidebarDivider()->setFocus(Qt::TabFocusReason); }},
        {"nowhere",
         [&] {
             if (QApplication::focusWidget() != nullptr) {
                 QApplication::focusWidget()->clearFocus();
             }
         }},
    };
    for (const auto& [name, start] : starts) {
        SCOPED_TRACE(name);
        // Each round goes back to the home page first. Otherwise the second and third rounds would
        // begin on the note page, and the wait for it would succeed without any page being opened.
        view.showHome();
        ASSERT_TRUE(spinUntil([&view] { return view.detailPage() == Page::home; }));
        // Runs once the home page is shown, so that the change of page cannot move the focus away
        // from the chosen start.
        start();
        ASSERT_TRUE(openNotePage(view, note));
        ASSERT_NE(noteTitle(), nullptr);
        EXPECT_EQ(QApplication::focusWidget(), noteTitle())
            << (QApplication::focusWidget() ? QApplication::focusWidget()->metaObject()->className()
                                            : "none");
        // Tells a focus that landed on a divider apart from one that merely missed the title,
        // since the check above does not stop the test.
        EXPECT_NE(placedRegionOf(QApplication::focusWidget(), panes), PlacedRegion::divider);
    }

    // Settings open on the chosen page's row, the one current row.
    view.selectSettings(QStringLiteral("account"));
    ASSERT_TRUE(spinUntil([&view] { return view.detailPage() == Page::settings; }));
    const auto* settings = view.pageWidget(Page::settings)->findChild<SettingsView*>();
    ASSERT_NE(settings, nullptr);
    EXPECT_EQ(QApplication::focusWidget(), settings->row(SettingsCategory::account));
}

TEST_F(WindowPlacedViewsTest, TheSearchGivesTheKeysBackWhereTheyWereWhenItCloses) {
    MeetingNotesView& view = openPlaced();
    view.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&view));
    const MeetingNotesPanes& panes = *view.panes();
    QWidget* start = panes.sidebar()->nextInFocusChain();
    // Any visible control that accepts Tab will do here, so unlike in the Tab walk its region is
    // not checked.
    while (start != nullptr && !(start->isVisible() && (start->focusPolicy() & Qt::TabFocus))) {
        start = start->nextInFocusChain();
    }
    ASSERT_NE(start, nullptr);
    start->setFocus(Qt::TabFocusReason);
    view.presentGlobalSearch();
    // Waits until the focus is really inside the overlay. If the search closed earlier, the start
    // control might never have lost the focus and the final check would prove nothing.
    ASSERT_TRUE(spinUntil([&view] {
        return QApplication::focusWidget() != nullptr &&
               view.globalSearchOverlay()->isAncestorOf(QApplication::focusWidget());
    }));
    view.dismissGlobalSearch();
    // Checked at once, without spinning: the focus must be back by the time the dismissing call
    // returns.
    EXPECT_EQ(QApplication::focusWidget(), start)
        << (QApplication::focusWidget() ? QApplication::focusWidget()->metaObject()->className() : "none");
}

} // namespace
} // namespace corvel::test
