/*
 * Checks when the transcript table moves its view and when it must leave it alone: jumps to
 * evidence, search matches and playback, width changes, and following a live end. The tests give a
 * TableHarness a configuration, let the scheduled passes run out, then compare the scroll value or
 * a row's distance from the middle. Timed turns start every ten seconds, so a time of 125 belongs
 * to turn 12. Tests that need to catch a pass still waiting call setConfiguration directly,
 * because the harness's apply settles before it returns.
 */
#include "TranscriptTableFixtures.h"

#include "ui/detail/SpeakerTranscriptRowModel.h"
#include "ui/detail/SpeakerTurnDelegate.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QSignalSpy>
#include <QTest>
#include <QUuid>
#include <QWheelEvent>

#include <cstdlib>

using namespace corvel;
using test::TableHarness;
using test::transcriptTurns;

namespace {

SpeakerTranscriptTableConfiguration navigationTable(int count, bool timed = true) {
    SpeakerTranscriptTableConfiguration configuration;
    configuration.speakerTurns = transcriptTurns(count, timed);
    return configuration;
}

// Each call makes a new identifier, so two targets for the same time count as two links.
SummaryEvidenceTarget evidenceAt(double time) {
    return {QUuid::createUuid(), time};
}

// Only segmentID names the turn here; segmentIndex is not filled in. The index argument numbers
// the match, and location 0 with length 4 covers the word "Turn".
TranscriptSearchMatch matchOfTurn(qsizetype turn, qsizetype index) {
    TranscriptSearchMatch match;
    match.segmentID = QStringLiteral("text-") + QString::number(turn);
    match.matchIndex = index;
    match.location = 0;
    match.length = 4;
    return match;
}

// A vertical delta of 120 is one notch of a common wheel, and positive means up. sendEvent
// delivers it before returning, so its effect can be checked on the next line.
void wheelUp(QWidget* viewport) {
    const QPoint at = viewport->rect().center();
    QWheelEvent wheel(at, viewport->mapToGlobal(at), {}, {0, 120}, Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(viewport, &wheel);
}

} // namespace

TEST(TranscriptNavigationTest, AnEvidenceLinkCentresItsTurnOncePerLink) {
    TableHarness harness;
    SpeakerTranscriptTableConfiguration configuration = navigationTable(200);
    harness.apply(configuration);
    configuration.evidenceTarget = evidenceAt(125);
    harness.apply(configuration);
    // Turn 12 runs from 120 to 129.5 and so holds 125. With times there is no banner, and turn and
    // row numbers are the same.
    const int row = 12;
    // One pixel is allowed because half heights are rounded to whole pixels.
    EXPECT_LE(std::abs(harness.offCentre(row)), 1);

    // The same link again moves nothing; a new link to the same moment does.
    harness.table->verticalScrollBar()->setValue(0);
    // The configuration still carries the target already served. Obeying it again would pull the
    // reader back at each unrelated update.
    harness.apply(configuration);
    EXPECT_EQ(harness.value(), 0);
    configuration.evidenceTarget = evidenceAt(125);
    harness.apply(configuration);
    EXPECT_LE(std::abs(harness.offCentre(row)), 1);

    // A moment more than a second away from every turn asks for nothing.
    harness.table->verticalScrollBar()->setValue(0);
    SpeakerTranscriptTableConfiguration gapped = configuration;
    gapped.speakerTurns[40].endTime = 400.5;
    // The last of the 200 turns ends at 1999.5, so no turn is anywhere near this time and the view
    // has to stay at the top.
    gapped.evidenceTarget = evidenceAt(1e6);
    harness.apply(gapped);
    EXPECT_EQ(harness.value(), 0);
}

// Each case first settles a table without targets, then delivers its targets in one configuration,
// so that only precedence can decide between them. The three aim at rows far apart: evidence at
// 305 is turn 30, the match is turn 80 and playback is turn 150. A row of -1 means that the view
// stays at the top.
TEST(TranscriptNavigationTest, EvidenceWinsOverSearchWhichWinsOverPlayback) {
    struct Case {
        const char* name;
        bool evidence;
        bool match;
        bool active;
        int centredRow;
    };
    const QList<Case> cases{
        {"all three", true, true, true, 30},
        {"search and playback", false, true, true, 80},
        {"playback alone", false, false, true, 150},
        {"none", false, false, false, -1},
    };
    for (const Case& item : cases) {
        SCOPED_TRACE(item.name);
        TableHarness harness;
        SpeakerTranscriptTableConfiguration configuration = navigationTable(200);
        harness.apply(configuration);
        if (item.evidence) {
            configuration.evidenceTarget = evidenceAt(305);
        }
        if (item.match) {
            configuration.selectedSearchMatch = matchOfTurn(80, 0);
        }
        if (item.active) {
            configuration.activeTurnIndex = 150;
        }
        harness.apply(configuration);
        if (item.centredRow < 0) {
            EXPECT_EQ(harness.value(), 0);
        } else {
            EXPECT_LE(std::abs(harness.offCentre(item.centredRow)), 1);
        }
    }
}

TEST(TranscriptNavigationTest, PlaybackNeverMovesATranscriptWithoutTimes) {
    TableHarness harness;
    SpeakerTranscriptTableConfiguration configuration = navigationTable(200, false);
    harness.apply(configuration);
    // The active turn changes three times, as in playback, and not one change may scroll. The last
    // one, 190, is still set when the search match below moves the view.
    for (const qsizetype active : {100, 150, 190}) {
        configuration.activeTurnIndex = active;
        harness.apply(configuration);
        EXPECT_EQ(harness.value(), 0);
    }
    // A search match still does: turn 120 is row 121 behind the banner.
    configuration.selectedSearchMatch = matchOfTurn(120, 0);
    harness.apply(configuration);
    EXPECT_LE(std::abs(harness.offCentre(121)), 1);
}

// A jump over thousands of rows crosses heights that are only estimates until measured, so the
// target's place shifts as rows near it are measured. The limit of six passes shows that the
// correction ends soon, whatever the distance.
TEST(TranscriptNavigationTest, AFarJumpConvergesCentredAndTheEndsClamp) {
    TableHarness harness;
    SpeakerTranscriptTableConfiguration configuration = navigationTable(10000);
    harness.apply(configuration);
    const int passes = harness.table->passCount();
    configuration.selectedSearchMatch = matchOfTurn(9000, 1);
    harness.apply(configuration);
    EXPECT_LE(std::abs(harness.offCentre(9000)), 1);
    EXPECT_TRUE(harness.table->isRowMeasured(9000));
    EXPECT_LE(harness.table->passCount() - passes, 6);

    // The first and last turns cannot reach the middle, because the view would have to scroll past
    // its ends. The value stops at 0 and at the maximum instead.
    configuration.selectedSearchMatch = matchOfTurn(0, 2);
    harness.apply(configuration);
    EXPECT_EQ(harness.value(), 0);
    configuration.selectedSearchMatch = matchOfTurn(9999, 3);
    harness.apply(configuration);
    EXPECT_EQ(harness.value(), harness.maximum());
    // A match beyond the turns is dropped.
    configuration.selectedSearchMatch = matchOfTurn(12000, 4);
    harness.apply(configuration);
    EXPECT_EQ(harness.value(), harness.maximum());
}

TEST(TranscriptNavigationTest, TheReadersScrollCancelsAJumpNotYetMade) {
    for (const bool wheel : {true, false}) {
        SCOPED_TRACE(wheel ? "wheel" : "page up");
        TableHarness harness;
        SpeakerTranscriptTableConfiguration configuration = navigationTable(300);
        harness.apply(configuration);
        // Starts away from the top, so that there is room for the reader's upward scroll to show.
        harness.table->verticalScrollBar()->setValue(2000);
        harness.settle();
        const int before = harness.value();
        configuration.evidenceTarget = evidenceAt(2500);
        // Not apply, which would settle and make the jump. The jump has to be still pending when
        // the reader's input arrives.
        harness.table->setConfiguration(configuration);
        ASSERT_TRUE(harness.table->hasPendingJump());
        if (wheel) {
            wheelUp(harness.table->viewport());
        } else {
            QTest::keyClick(harness.table.get(), Qt::Key_PageUp);
        }
        // Checked before any pass can run: the input itself drops the jump. Afterwards the view
        // has moved up from where it was, and turn 250, which holds 2500, is nowhere near the
        // middle.
        EXPECT_FALSE(harness.table->hasPendingJump());
        harness.settle();
        EXPECT_LT(harness.value(), before);
        EXPECT_GT(std::abs(harness.offCentre(250)), 100);
    }
}

TEST(TranscriptNavigationTest, AWidthChangeKeepsTheTopTurnInPlace) {
    TableHarness harness({900, 500});
    SpeakerTranscriptTableConfiguration configuration = navigationTable(400);
    harness.apply(configuration);
    harness.table->verticalScrollBar()->setValue(3000);
    harness.settle();
    const int topRow = harness.table->rowAt(0);
    // Zero or negative, as the top row may be partly scrolled out. All three widths are compared
    // with this first offset, so small shifts cannot add up from one resize to the next.
    const int offset = harness.table->rowViewportPosition(topRow);
    for (const int width : {520, 1300, 700}) {
        SCOPED_TRACE(width);
        harness.table->resize(width, 500);
        harness.settle();
        EXPECT_EQ(harness.table->rowAt(0), topRow);
        EXPECT_LE(std::abs(harness.table->rowViewportPosition(topRow) - offset), 1);
    }
}

// A width change is measured before its frame: the frame painted at once is the settled one, every row
// on screen measured at the new width and tall enough for all its text. Rows off screen keep their
// former height until they show, and are measured then.
TEST(TranscriptNavigationTest, AWidthChangeIsMeasuredBeforeItsFrameAndRowsOffScreenWhenTheyShow) {
    TableHarness harness({900, 500});
    harness.apply(navigationTable(400));
    SpeakerTranscriptTable& table = *harness.table;
    // A turn of several lines, measured at the top before the reader scrolled on.
    const int longTurn = 1;
    const int wideHeight = table.rowHeight(longTurn);
    ASSERT_TRUE(table.isRowMeasured(longTurn));
    table.verticalScrollBar()->setValue(3000);
    harness.settle();
    ASSERT_GT(table.rowAt(0), longTurn);
    const int neverShown = 399;
    ASSERT_FALSE(table.isRowMeasured(neverShown));

    for (const int width : {520, 1300, 430}) {
        SCOPED_TRACE(width);
        table.resize(width, 500);
        // No events have been processed since the resize, so the measuring was done within it and
        // not put off to a later pass.
        EXPECT_FALSE(table.isPassScheduled());
        const int viewportWidth = table.viewport()->width();
        for (int row = table.rowAt(0); row >= 0 && row <= table.rowAt(table.viewport()->height() - 1);
             ++row) {
            EXPECT_TRUE(table.isRowMeasured(row)) << row;
            // The table's stored height is held against one worked out afresh by the delegate for
            // the new width, which would expose a height left from the former width.
            EXPECT_EQ(table.rowHeight(row),
                      table.turnDelegate()->rowHeight(row, viewportWidth, table.palette()))
                << row;
            const SpeakerTurnCard* card = table.turnDelegate()->card(row, viewportWidth, table.palette());
            ASSERT_NE(card, nullptr);
            EXPECT_EQ(card->shownText(), navigationTable(400).speakerTurns.at(row).text);
            EXPECT_GE(table.rowHeight(row), card->textRect().bottom());
        }
        // Taken before settling. If a later pass still corrected anything on screen, the second
        // picture would differ from this one.
        const QImage first = table.viewport()->grab().toImage();
        harness.settle();
        EXPECT_EQ(table.viewport()->grab().toImage(), first);
        // Turn 1 is out of view, so it loses its measured state but keeps its height from the 900
        // width. Turn 399 has never been shown and still has the estimate.
        EXPECT_FALSE(table.isRowMeasured(longTurn));
        EXPECT_EQ(table.rowHeight(longTurn), wideHeight);
        EXPECT_EQ(table.rowHeight(neverShown), SpeakerTranscriptTable::kEstimatedRowHeight);
    }

    table.verticalScrollBar()->setValue(0);
    harness.settle();
    EXPECT_TRUE(table.isRowMeasured(longTurn));
    EXPECT_EQ(table.rowHeight(longTurn),
              table.turnDelegate()->rowHeight(longTurn, table.viewport()->width(), table.palette()));
    // The last width was 430 against 900 at the first measuring, so the same text now wraps into
    // more lines.
    EXPECT_GT(table.rowHeight(longTurn), wideHeight);
}

// There is no expectation after the table is destroyed: events are processed twice so that a pass
// left in the queue would get its chance to run on the deleted table. The harness has no table
// from then on, so settle must not be called.
TEST(TranscriptNavigationTest, ATableRemovedWithAPassPendingRunsNothing) {
    TableHarness harness;
    SpeakerTranscriptTableConfiguration configuration = navigationTable(50);
    configuration.evidenceTarget = evidenceAt(300);
    harness.table->setConfiguration(configuration);
    ASSERT_TRUE(harness.table->isPassScheduled());
    harness.table.reset();
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
}

TEST(TranscriptNavigationTest, ALiveTranscriptIsFollowedUntilTheReaderScrollsUp) {
    TableHarness harness({640, 400});
    SpeakerTranscriptTable& table = *harness.table;
    QSignalSpy pinned(&table, &SpeakerTranscriptTable::pinnedToBottomChanged);
    // Plays the owner's part: the table reports that it is pinned or not, and the answer goes back
    // as followsLiveTranscript. Without this loop the table's configuration would not learn that
    // the reader has left the end.
    QObject::connect(&table, &SpeakerTranscriptTable::pinnedToBottomChanged, &table, [&](bool following) {
        SpeakerTranscriptTableConfiguration current = table.configuration();
        current.followsLiveTranscript = following;
        table.setConfiguration(current);
    });
    SpeakerTranscriptTableConfiguration configuration = navigationTable(20);
    configuration.autoScrollToBottom = true;
    configuration.followsLiveTranscript = true;
    harness.apply(configuration);
    EXPECT_EQ(harness.value(), harness.maximum());
    EXPECT_EQ(table.verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);

    // Five updates a second: a new turn, then its revision.
    for (int step = 0; step < 10; ++step) {
        configuration = table.configuration();
        if (step % 2 == 0) {
            // The present size is passed as the first index, so the new turn continues the
            // numbering and the times: after 20 turns comes turn 20, starting at 200.
            configuration.speakerTurns.append(
                transcriptTurns(1, true, static_cast<int>(configuration.speakerTurns.size())));
        } else {
            configuration.speakerTurns.last().text += QStringLiteral(" and more words arriving live");
        }
        harness.apply(configuration);
        EXPECT_EQ(harness.value(), harness.maximum()) << step;
    }
    EXPECT_EQ(pinned.count(), 0);

    // A jump from code leaves following on.
    configuration = table.configuration();
    configuration.selectedSearchMatch = matchOfTurn(2, 0);
    // The match at turn 2 moves the view off the end, yet no report is made, since only the
    // reader's own scrolling may stop following.
    harness.apply(configuration);
    EXPECT_LT(harness.value(), harness.maximum());
    EXPECT_EQ(pinned.count(), 0);
    EXPECT_TRUE(table.followsLiveTranscript());
    configuration = table.configuration();
    // A changed token asks for one return to the end. The match is still in the configuration, but
    // it has been served and does not pull the view back.
    ++configuration.scrollToBottomToken;
    harness.apply(configuration);
    EXPECT_EQ(harness.value(), harness.maximum());

    // Page Up leaves the end: following stops, appended turns no longer move the view.
    QTest::keyClick(&table, Qt::Key_PageUp);
    harness.settle();
    ASSERT_EQ(pinned.count(), 1);
    EXPECT_FALSE(pinned.at(0).at(0).toBool());
    const int reading = harness.value();
    // Read again from the table, because the connected handler has changed followsLiveTranscript.
    // The older copy still has it on and would resume following.
    configuration = table.configuration();
    configuration.speakerTurns.append(transcriptTurns(2, true, 40));
    harness.apply(configuration);
    EXPECT_EQ(harness.value(), reading);
    EXPECT_EQ(table.verticalScrollBarPolicy(), Qt::ScrollBarAsNeeded);

    // Back at the end by hand: exactly one report, and following resumes.
    QTest::keyClick(&table, Qt::Key_End);
    harness.settle();
    // The second report comes from the End key. The count is checked again after the next append,
    // since scrolling done by following must not be reported as the reader's.
    ASSERT_EQ(pinned.count(), 2);
    EXPECT_TRUE(pinned.at(1).at(0).toBool());
    configuration = table.configuration();
    configuration.speakerTurns.append(transcriptTurns(2, true, 42));
    harness.apply(configuration);
    EXPECT_EQ(harness.value(), harness.maximum());
    EXPECT_EQ(pinned.count(), 2);
}
