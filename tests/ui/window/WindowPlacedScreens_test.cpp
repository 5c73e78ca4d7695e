/*
 * Takes pictures of the window's note summary, note transcript and pending meeting pages in two
 * languages and in the light and dark look, and checks each page before saving it. The checks look
 * for controls without an accessible name, controls whose focus cannot be seen, and texts that are
 * cut off. The test body picks the screens, shootPlacedPages builds a fresh window for each
 * language and look, and shootPlaced checks and saves one page of it.
 */
#include "WindowPlacedViewsFixture.h"

#include "support/AccessibilityWalk.h"
#include "support/ClippedText.h"
#include "support/DrainedEvents.h"
#include "support/FocusIndicatorWalk.h"
#include "support/OffscreenScreenRun.h"
#include "support/Screenshots.h"

#include "detection/pending/PendingMeetingsModel.h"
#include "ui/design/CorvelThemePalettes.h"
#include "ui/detail/SummaryTabView.h"
#include "ui/detail/TranscriptTabView.h"

#include <gtest/gtest.h>

#include <QApplication>

namespace corvel::test {
namespace {

class WindowPlacedScreensTest : public WindowPlacedViewsFixture {
protected:
    // The palette belongs to the whole application, so the dark look would otherwise carry over
    // into tests that run later in the same process.
    void TearDown() override {
        QApplication::setPalette(savedPalette_);
        WindowPlacedViewsFixture::TearDown();
    }

    // The checks use EXPECT, so a page with faults is still saved and its picture can be looked at
    // next to the messages.
    void shootPlaced(const QString& name, bool dark) {
        // A page or tab change lays out and repaints on the next turns of the loop.
        EXPECT_TRUE(drainEvents());
        const QList<WidgetFault> unnamed = accessibilityFaults(*view_);
        EXPECT_TRUE(unnamed.isEmpty()) << name.toStdString() << ": " << ::testing::PrintToString(unnamed);
        const QList<WidgetFault> unseen = focusIndicatorFaults(*view_);
        EXPECT_TRUE(unseen.isEmpty()) << name.toStdString() << ": " << ::testing::PrintToString(unseen);
        // Texts that arrive with the account (the plan badge) lay out a few turns later under load.
        spinUntil([this] { return clippedTextFaults(*view_).isEmpty(); }, 1000);
        // Measured again because the wait's own result is dropped: if it ran out, the texts still
        // cut off are the ones reported here.
        const QList<WidgetFault> clipped = clippedTextFaults(*view_);
        EXPECT_TRUE(clipped.isEmpty()) << name.toStdString() << ": " << ::testing::PrintToString(clipped);
        EXPECT_TRUE(Screenshots::save(*view_, QStringLiteral("window"), name, dark));
    }

    void shootPlacedPages(QSize size);

    // Read while the fixture is being constructed, before the test sets a palette of its own.
    QPalette savedPalette_ = QApplication::palette();
};

// One call takes 12 pictures: 2 languages, 2 looks and 3 pages. The function has to return void
// because the ASSERT macros leave it early.
void WindowPlacedScreensTest::shootPlacedPages(QSize size) {
    const QString note = writeSummarizedNote();
    const CorvelThemePalettes palettes;
    for (const char* language : {"en", "id"}) {
        // Language and palette are set before openPlaced, so the window is built with them and
        // does not have to change while it is open.
        defaults_->setString(QStringLiteral("appLanguage"), QString::fromLatin1(language));
        for (const bool dark : {false, true}) {
            QApplication::setPalette(palettes.palette(dark));
            MeetingNotesView& view = openPlaced(true, size);
            ASSERT_TRUE(openNotePage(view, note));
            const QString suffix = QLatin1Char('-') + QString::fromLatin1(language);

            ASSERT_EQ(view.notesModel().selectedTab(), MeetingNoteDetailTab::Summary);
            // The summary is drawn once its arrival has faded in.
            ASSERT_TRUE(spinUntil([this] {
                // The tab can still be missing while the page is being built, so it is fetched and
                // checked for null at each try.
                const SummaryTabView* summary = noteContent()->summaryTab();
                return summary != nullptr && summary->content() == SummaryTabView::Content::summary &&
                       !summary->isFading();
            }));
            shootPlaced(QStringLiteral("placed-note-summary") + suffix, dark);

            view.notesModel().setSelectedTab(MeetingNoteDetailTab::Transcript);
            ASSERT_NE(noteContent()->transcriptTab(), nullptr);
            shootPlaced(QStringLiteral("placed-note-transcript") + suffix, dark);

            const QUuid meeting = recordMeeting();
            transcript_.setState(RecordingTranscriptModel::State::streaming());
            pending_->storeLiveTranscript(
                QStringLiteral("Ana: Shall we start with the roadmap?\nBen: Yes, the first item is hiring."),
                {SpeakerTurn{QStringLiteral("Ana"), QStringLiteral("Shall we start with the roadmap?"), 0.0,
                             4.0},
                 SpeakerTurn{QStringLiteral("Ben"), QStringLiteral("Yes, the first item is hiring."), 5.0,
                             9.0}},
                meeting);
            view.openPendingMeeting(meeting);
            ASSERT_EQ(view.detailPage(), MeetingNotesDetailPage::Kind::pendingMeeting);
            shootPlaced(QStringLiteral("placed-pending") + suffix, dark);

            transcript_.setState(RecordingTranscriptModel::State::idle());
            // The window goes before the account, so that it is never left without an account it
            // may still use. Removing the meeting and setting the transcript to idle gives the
            // next round the same starting point as the first.
            view_.reset();
            account_.reset();
            pending_->removeMeeting(meeting);
        }
    }
}

TEST_F(WindowPlacedScreensTest, NotePagesAndThePendingPageInBothLooksAndLanguages) {
    // The value decides the role of this run. With a screen set, the pages are shot at that
    // screen's size. Without one, xcb shoots them directly at 1200 by 760, and other platforms run
    // this test once for each of two screens, which differ only in their last value, 1 and 2.
    const std::optional<OffscreenScreenRun::Screen> screen = OffscreenScreenRun::current();
    if (!screen && QGuiApplication::platformName() == QLatin1String("xcb")) {
        shootPlacedPages(QSize(1200, 760));
        return;
    }
    if (!screen) {
        for (const OffscreenScreenRun::Screen& wanted :
             {OffscreenScreenRun::Screen{{1200, 760}, 1}, OffscreenScreenRun::Screen{{1200, 760}, 2}}) {
            OffscreenScreenRun::runCurrentTest(wanted);
        }
        return;
    }
    shootPlacedPages(screen->size);
}

} // namespace
} // namespace corvel::test
