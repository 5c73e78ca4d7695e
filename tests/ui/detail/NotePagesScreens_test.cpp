/*
 * Builds the note pages in one language and look, then checks their accessible names, clipped
 * text, keyboard focus and screenshots. A NotePageShots object sets the application's palette and
 * the language, buildAll() opens seven pages in a fixed order, and the tests walk the resulting
 * list. The pages borrow the rig and the live transcript model, so they are closed before those go
 * and before the old palette returns.
 */
#include "transcription/RecordingTranscriptModel.h"
#include "ui/design/CorvelThemePalettes.h"
#include "ui/detail/PendingMeetingDetailView.h"
#include "ui/detail/SummaryTabView.h"
#include "ui/detail/TranscriptAudioPlayerView.h"
#include "ui/detail/TranscriptSearchBar.h"
#include "ui/detail/TranscriptTabView.h"

#include "NotePagesRig.h"

#include "support/AccessibilityWalk.h"
#include "support/ClippedText.h"
#include "support/OffscreenScreenRun.h"
#include "support/Screenshots.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QLineEdit>
#include <QSlider>
#include <QTest>

namespace corvel {
namespace {

using notepages::NotePagesRig;
using ::testing::IsEmpty;

// One page of each kind in one language and look, shown and settled; the palette is restored after.
class NotePageShots {
public:
    // The old palette is saved in the initializer list, before the body replaces it. The language
    // overrides the English that the rig sets for itself.
    NotePageShots(const QString& language, bool dark)
        : saved_(QApplication::palette()) {
        QApplication::setPalette(CorvelThemePalettes().palette(dark));
        rig.defaults.setString(QStringLiteral("appLanguage"), language);
    }
    // Pages are closed first, so they are not restyled when the palette changes back and do not
    // outlast the rig and model they refer to.
    ~NotePageShots() {
        pages.clear();
        QApplication::setPalette(saved_);
    }
    NotePageShots(const NotePageShots&) = delete;
    NotePageShots& operator=(const NotePageShots&) = delete;

    // Takes ownership of the page and returns a plain pointer, valid until pages is cleared. The
    // name becomes part of the screenshot's file name.
    QWidget* show(const QString& name, std::unique_ptr<QWidget> page) {
        page->resize(900, 640);
        // Makes the page paint the palette's window colour itself, as it is shown here without the
        // window that would normally lie behind it.
        page->setAutoFillBackground(true);
        page->setBackgroundRole(QPalette::Window);
        page->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(page.get())) << name.toStdString();
        QWidget* shown = page.get();
        pages.emplace_back(name, std::move(page));
        return shown;
    }

    // Meant to be called once per object, since each call appends its pages to the list. Later
    // inputs are copies of earlier ones with a few fields changed, so a change to an early one
    // carries over.
    void buildAll() {
        // Loading has to come first: lastEngine is null until the player has asked for an engine.
        // The 95 s set next fall in turn 1, which runs from 60 to 115 s.
        rig.player.load(rig.audioFile());
        rig.lastEngine->position = 95;
        rig.player.pause();
        auto tab = std::make_unique<TranscriptTabView>(
            NotePagesRig::note(QStringLiteral("n1"), 12), rig.player, std::nullopt, [] {},
            QList<MeetingNoteDetailTab>{MeetingNoteDetailTab::Summary, MeetingNoteDetailTab::Transcript},
            MeetingNoteDetailTab::Transcript, [](MeetingNoteDetailTab) {}, [] {}, std::nullopt,
            TranscriptSearchState{}, rig.environment);
        // Taken before the tab is moved into show(), as the search below still needs the tab's own
        // type.
        TranscriptTabView* const transcript = tab.get();
        show(QStringLiteral("transcript-tab"), std::move(tab));
        transcript->searchBar()->focusSearch();
        // Matches turns 0, 5 and 10 of the twelve, so the page is shown with a search under way.
        transcript->searchBar()->field()->setText(QStringLiteral("budget"));

        SummaryTabView::Inputs summary;
        summary.documentID = QStringLiteral("n1");
        summary.hasAIEnhancement = true;
        summary.summary =
            QStringLiteral("## Decisions\n- Ship the budget review on Friday\n- Keep the roadmap\n\n"
                           "## Next steps\n1. Ana drafts the plan\n2. Ben books the room");
        show(QStringLiteral("summary"), std::make_unique<SummaryTabView>(summary, rig.environment));
        // Drops the text as well as setting the flag, so the page has no summary to show beside
        // the failure.
        SummaryTabView::Inputs failed = summary;
        failed.summary.reset();
        failed.summaryFailed = true;
        failed.onRetrySummary = [] {};
        show(QStringLiteral("summary-failed"), std::make_unique<SummaryTabView>(failed, rig.environment));
        // Copied from the failed page, so it has no summary text and still carries the retry
        // callback; the flags turn it into one being written, 100 seconds after the meeting ended.
        SummaryTabView::Inputs writing = failed;
        writing.summaryFailed = false;
        writing.summaryGenerating = true;
        writing.meetingEndedAt = rig.clock.now().addSecs(-100);
        writing.onReadTranscript = [] {};
        show(QStringLiteral("summary-writing"), std::make_unique<SummaryTabView>(writing, rig.environment));

        PendingMeeting recording;
        recording.id = QUuid::createUuid();
        recording.title = QStringLiteral("Design review");
        recording.sessionAudioURL = QUrl::fromLocalFile(rig.audioFile(QStringLiteral("live.wav")));
        PendingMeetingTranscript text;
        text.speakerTurns = NotePagesRig::minuteTurns(8);
        recording.transcriptContent = text;
        recording.transcriptVersion = 1;
        // All three pending pages are given this one model, so they share its reconnecting state.
        live.setState(RecordingTranscriptModel::State::reconnecting());
        show(QStringLiteral("pending-recording"),
             std::make_unique<PendingMeetingDetailView>(
                 recording, true, live, [] {}, [] {}, [] {}, std::function<void()>(), rig.environment));
        // Keeps the recording's title, audio and transcript, but gets its own ID so that it counts
        // as another meeting.
        PendingMeeting failedHere = recording;
        failedHere.id = QUuid::createUuid();
        failedHere.state = PendingMeetingState::failed;
        failedHere.failureRecovery = PendingMeetingFailureRecovery::dismiss;
        failedHere.errorMessage = QStringLiteral("The recording could not be saved to the service.");
        show(QStringLiteral("pending-failed"),
             std::make_unique<PendingMeetingDetailView>(
                 failedHere, true, live, [] {}, [] {}, [] {}, std::function<void()>(), rig.environment));
        // Starts from the recording and not from the failed copy, so no error message comes along.
        // The transcript is dropped, and the wait began 3000 s, or 50 minutes, ago.
        PendingMeeting awaiting = recording;
        awaiting.id = QUuid::createUuid();
        awaiting.state = PendingMeetingState::awaitingServerNote;
        awaiting.transcriptContent.reset();
        awaiting.awaitingServerNoteSince = rig.clock.now().addSecs(-3000);
        show(QStringLiteral("pending-awaiting"),
             std::make_unique<PendingMeetingDetailView>(
                 awaiting, true, live, [] {}, [] {}, [] {}, std::function<void()>(), rig.environment));
        // Lets work queued while the pages were shown run before a test measures or shoots them.
        QCoreApplication::processEvents();
    }

    // Declared before the pages because they hold references to it and to live.
    NotePagesRig rig;
    RecordingTranscriptModel live;
    std::vector<std::pair<QString, std::unique_ptr<QWidget>>> pages;

private:
    QPalette saved_;
};

// Each look gets a fresh NotePageShots, as the palette is set in its constructor; the old one is
// restored before the next round starts. A file name joins page and language, as in
// "summary-failed-en".
void shootPages(const QString& language) {
    for (const bool dark : {false, true}) {
        SCOPED_TRACE(dark ? "dark" : "light");
        NotePageShots shots(language, dark);
        shots.buildAll();
        for (const auto& [name, page] : shots.pages) {
            EXPECT_TRUE(test::Screenshots::save(*page, QStringLiteral("detail"),
                                                name + QLatin1Char('-') + language, dark))
                << name.toStdString();
        }
    }
}

// Both languages are walked because a translation can be longer and be cut where the English fits.
// The light look is enough, as names and text widths do not hang on colour.
TEST(NotePagesScreensTest, EveryControlIsNamedAndNoTextIsCutInEitherLanguage) {
    for (const QString& language : {QStringLiteral("en"), QStringLiteral("id")}) {
        SCOPED_TRACE(language.toStdString());
        NotePageShots shots(language, false);
        shots.buildAll();
        for (const auto& [name, page] : shots.pages) {
            SCOPED_TRACE(name.toStdString());
            EXPECT_THAT(test::accessibilityFaults(*page), IsEmpty());
            EXPECT_THAT(test::clippedTextFaults(*page), IsEmpty());
        }
    }
}

TEST(NotePagesScreensTest, TabWalksTheTranscriptTabsControlsInOrder) {
    NotePageShots shots(QStringLiteral("en"), false);
    shots.buildAll();
    // The cast is unchecked and relies on buildAll() showing the transcript tab first; putting
    // another page before it would make this pointer wrong.
    auto* tab = static_cast<TranscriptTabView*>(shots.pages.front().second.get());
    tab->activateWindow();
    // Without an active window, QApplication::focusWidget() returns null, and the key presses
    // below are sent to whatever it returns.
    QApplication::setActiveWindow(tab);
    tab->searchBar()->field()->setFocus(Qt::TabFocusReason);
    QList<QWidget*> visited;
    // Each press goes to the widget that has focus at that moment, so the walk follows the real
    // focus chain from the search field. The play button and the scrubber have to be among the
    // twelve stops.
    for (int press = 0; press < 12; ++press) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        visited.append(QApplication::focusWidget());
    }
    EXPECT_TRUE(visited.contains(tab->playerBar()->playButton()));
    EXPECT_TRUE(visited.contains(tab->playerBar()->scrubber()));
    // buildAll() left "budget" in the field, so there is a search for Escape to clear.
    QTest::keyClick(tab->searchBar()->field(), Qt::Key_Escape);
    EXPECT_TRUE(tab->search().text.isEmpty());
}

TEST(NotePagesScreensTest, ScreenshotsInBothLooksAndLanguages) {
    shootPages(QStringLiteral("en"));
    shootPages(QStringLiteral("id"));
}

TEST(NotePagesScreensTest, ScreenshotsAtRatioTwo) {
    // The first pass finds no offscreen run, passes this test on with the screen it wants and
    // returns. Pages are shot in the pass where current() is set, so the work is not done twice.
    if (!test::OffscreenScreenRun::current()) {
        test::OffscreenScreenRun::runCurrentTest({{994, 620}, 2});
        return;
    }
    shootPages(QStringLiteral("en"));
}

} // namespace
} // namespace corvel
