/*
 * Tests the visual transcript table from its row model up to painting: which rows exist, how they
 * are measured, what a change reloads, and how mouse and keys seek, scroll and select. A
 * configuration goes in, the model turns it into inserts, data changes or a reset, and a later
 * pass measures the rows. Tests that need the settled result go through the harness's apply; those
 * that look at the state in between call setConfiguration themselves and wait. Signal spies are
 * attached after the first configuration where only the next change should count.
 */
#include "TranscriptTableFixtures.h"

#include "ui/detail/SpeakerTranscriptRowModel.h"
#include "ui/detail/SpeakerTurnDelegate.h"
#include "ui/detail/TranscriptSearchSegmentID.h"

#include "notes/TranscriptSearchIndex.h"
#include "platform/DesktopReduceMotion.h"

#include "../FakeDesktopPortal.h"

#include <gtest/gtest.h>

#include <QClipboard>
#include <QDBusConnection>
#include <QGuiApplication>
#include <QPaintEvent>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>

#include <cmath>
#include <set>

using namespace corvel;
using test::TableHarness;
using test::transcriptTurns;

namespace {

// The fields other than the turns keep their defaults, so by itself this gives no error note, no
// active turn set and no seek callback.
SpeakerTranscriptTableConfiguration tableOf(QList<SpeakerTurn> turns) {
    SpeakerTranscriptTableConfiguration configuration;
    configuration.speakerTurns = std::move(turns);
    return configuration;
}

// Reads the top-left and bottom-right indexes of dataChanged, both inclusive. Being a set, the
// result does not depend on how the model splits its signals: 4 to 4 and 5 to 5 give the same {4,
// 5} as one signal for 4 to 5.
std::set<int> changedRows(const QSignalSpy& spy) {
    std::set<int> rows;
    for (const QList<QVariant>& signal : spy) {
        const int first = signal.at(0).toModelIndex().row();
        const int last = signal.at(1).toModelIndex().row();
        for (int row = first; row <= last; ++row) {
            rows.insert(row);
        }
    }
    return rows;
}

// The segment name and segmentIndex must name the same turn: turn 150 gives text-150. The index
// argument is the match's place in the whole result, not within its turn.
TranscriptSearchMatch matchIn(qsizetype turn, qsizetype location, qsizetype length, qsizetype index) {
    TranscriptSearchMatch match;
    match.segmentID = QStringLiteral("text-") + QString::number(turn);
    match.segmentIndex = turn;
    match.matchIndex = index;
    match.location = location;
    match.length = length;
    return match;
}

// The matches are stored twice, as a flat list and grouped by segment, and filling both from one
// list keeps them in step. The order within a segment is the order given.
TranscriptSearchResult resultOf(const QString& query, const QList<TranscriptSearchMatch>& matches) {
    TranscriptSearchResult result;
    result.query = query;
    result.matches = matches;
    for (const TranscriptSearchMatch& match : matches) {
        result.matchesBySegmentID[match.segmentID].append(match);
    }
    return result;
}

} // namespace

// Rows run from top to bottom as banner, turns, error, spacer. The banner depends on no turn
// having a time, and the error row on a note that is not empty.
TEST(SpeakerTranscriptTableTest, RowsAreTheBannerTurnsErrorAndSpacer) {
    struct Case {
        const char* name;
        QList<SpeakerTurn> turns;
        std::optional<QString> errorNote;
        int rows;
        // -1 skips the check of the first turn's row, for the cases without turns.
        int firstTurnRow;
    };
    SpeakerTurn endOnly{QStringLiteral("Ayu"), QStringLiteral("Hello"), std::nullopt, 3.0};
    SpeakerTurn untimed{QStringLiteral("Budi"), QStringLiteral("Hi"), std::nullopt, std::nullopt};
    // Two untimed turns with a note give 1 banner + 2 turns + 1 error + 1 spacer = 5 rows, with
    // the first turn at row 1. A single end time is enough to drop the banner, which puts the
    // first turn at row 0.
    const QList<Case> cases{
        {"no turns", {}, std::nullopt, 2, -1},
        {"no turns, an error", {}, QStringLiteral("Lost connection"), 3, -1},
        {"an empty error note", {}, QString(), 2, -1},
        {"one end time among untimed turns", {untimed, endOnly}, std::nullopt, 3, 0},
        {"untimed turns", {untimed, untimed}, QStringLiteral("x"), 5, 1},
    };
    for (const Case& item : cases) {
        SCOPED_TRACE(item.name);
        SpeakerTranscriptTableConfiguration configuration = tableOf(item.turns);
        configuration.errorNote = item.errorNote;
        SpeakerTranscriptRowModel model;
        model.reset(configuration);
        EXPECT_EQ(model.rowCount(), item.rows);
        EXPECT_EQ(model.row(item.rows - 1).kind, TranscriptTableRow::Kind::bottom);
        if (item.firstTurnRow >= 0) {
            EXPECT_EQ(model.row(item.firstTurnRow).kind, TranscriptTableRow::Kind::turn);
            EXPECT_EQ(model.row(item.firstTurnRow).turnIndex, 0);
        }
        // When there is an error row it sits directly above the spacer, so it is found by counting
        // from the end.
        if (configuration.hasErrorRow()) {
            EXPECT_EQ(model.row(item.rows - 2).kind, TranscriptTableRow::Kind::error);
        }
    }
}

TEST(SpeakerTranscriptTableTest, SpacerAndReadingColumnFollowTheViewport) {
    SpeakerTranscriptTableConfiguration configuration;
    configuration.viewportSize = {800, 500};
    configuration.autoScrollToBottom = true;
    EXPECT_EQ(configuration.bottomHeight(), 216);
    configuration.autoScrollToBottom = false;
    EXPECT_EQ(configuration.bottomHeight(), 17);
    // The three widths fit a column of 720 centred in the viewport, with 14 as the least padding:
    // (1200 - 720) / 2 = 240, (761 - 720) / 2 = 20.5 cut to 20, and 700 is too narrow, so 14.
    EXPECT_EQ(SpeakerTurnDelegate::horizontalPadding(1200), 240);
    EXPECT_EQ(SpeakerTurnDelegate::horizontalPadding(700), 14);
    EXPECT_EQ(SpeakerTurnDelegate::horizontalPadding(761), 20);

    // The shown table takes its spacer from its own viewport and the row keeps its measured height.
    TableHarness harness({700, 500});
    // Assigning a new configuration also discards the viewport size set above, so the 216 expected
    // below has to come from the table's own 500 high viewport.
    configuration = tableOf(transcriptTurns(2));
    configuration.autoScrollToBottom = true;
    harness.apply(configuration);
    const int spacerRow = harness.table->rowModel()->rowCount() - 1;
    EXPECT_EQ(harness.table->rowHeight(spacerRow), 216);
    EXPECT_EQ(harness.table->rowModel()->index(0, 0).data(Qt::AccessibleTextRole).toString(),
              QStringLiteral("Ayu, 00:00, Turn 0 says what was agreed about the launch plan"));
}

// Appending must stay an insert above the trailing rows. A reset would throw away the measured
// heights, and rows already measured would be measured again.
TEST(SpeakerTranscriptTableTest, AppendedTurnsAreInsertedAndMeasuredWhileTheSpacerKeepsItsHeight) {
    TableHarness harness({640, 2400});
    SpeakerTranscriptTableConfiguration configuration = tableOf(transcriptTurns(10));
    harness.apply(configuration);
    SpeakerTranscriptTable& table = *harness.table;
    // Ten timed turns take rows 0 to 9 with no banner, which leaves row 10 to the spacer.
    const int spacerHeight = table.rowHeight(10);
    ASSERT_TRUE(table.isRowMeasured(10));

    QSignalSpy inserted(table.rowModel(), &QAbstractItemModel::rowsInserted);
    QSignalSpy reset(table.rowModel(), &QAbstractItemModel::modelReset);
    // The third argument numbers the new turns from 10, so they carry on from the existing ones.
    configuration.speakerTurns.append(transcriptTurns(3, true, 10));
    harness.apply(configuration);
    ASSERT_EQ(inserted.count(), 1);
    // Arguments 1 and 2 of rowsInserted are the first and last new row. Rows 10 to 12 go in where
    // the spacer was and push it to row 13.
    EXPECT_EQ(inserted.at(0).at(1).toInt(), 10);
    EXPECT_EQ(inserted.at(0).at(2).toInt(), 12);
    EXPECT_EQ(reset.count(), 0);
    EXPECT_EQ(table.lastMeasuredRows(), (QList<int>{10, 11, 12}));
    EXPECT_EQ(table.rowHeight(13), spacerHeight);
    for (const int row : {10, 11, 12}) {
        EXPECT_TRUE(table.isRowMeasured(row));
        // A row still at the estimate would mean that its real height was never applied.
        EXPECT_NE(table.rowHeight(row), SpeakerTranscriptTable::kEstimatedRowHeight);
    }

    // With an error row, the new turns go before it and it keeps its height.
    configuration.errorNote = QStringLiteral("The connection dropped");
    harness.apply(configuration);
    // The 13 turns fill rows 0 to 12, so the error row is row 13. Two more turns take 13 and 14
    // and move it to 15, where its height has to move with it.
    const int errorHeight = table.rowHeight(13);
    configuration.speakerTurns.append(transcriptTurns(2, true, 13));
    harness.apply(configuration);
    EXPECT_EQ(table.rowModel()->row(15).kind, TranscriptTableRow::Kind::error);
    EXPECT_EQ(table.rowHeight(15), errorHeight);
    EXPECT_EQ(table.lastMeasuredRows(), (QList<int>{13, 14}));
}

// A turn of 50,000 `*` and `[` is laid out over the turns of the loop: its row first takes the height
// of the lines laid out when it showed, and is measured again once its card holds them all, while the
// turns around it keep their place and their heights.
TEST(SpeakerTranscriptTableTest, ALongTurnShowsAtOnceAndIsMeasuredAgainOnceLaidOutWhole) {
    TableHarness harness({640, 400});
    QList<SpeakerTurn> turns = transcriptTurns(3);
    QString text;
    // Each piece is 5 characters long, so 10,000 of them make exactly 50,000.
    while (text.size() < 50000) {
        text += QStringLiteral("*[**[");
    }
    turns[1].text = text;
    SpeakerTranscriptTable& table = *harness.table;
    // Attached before the configuration is set, so that a layout finishing early is still counted.
    QSignalSpy laidOut(table.turnDelegate(), &SpeakerTurnDelegate::cardLaidOut);
    table.setConfiguration(tableOf(turns));
    ASSERT_TRUE(spinUntil([&] { return table.isRowMeasured(1); }));
    // The height of the part laid out so far. It is kept to show later that the row grew while row
    // 0 did not change.
    const int first = table.rowHeight(1);
    const int before = table.rowHeight(0);
    EXPECT_TRUE(table.turnDelegate()->isLayingOut()) << "the long turn shows before it is laid out whole";

    // Both conditions are needed: the finished layout and the pass that measures the row again are
    // separate steps, and between them the row could still have its first height.
    ASSERT_TRUE(
        spinUntil([&] { return !table.turnDelegate()->isLayingOut() && !table.isPassScheduled(); }, 60000));
    // The short turns send no such signal. The argument is 1 for the long turn, whose row number
    // is the same because no banner is shown.
    EXPECT_EQ(laidOut.count(), 1);
    EXPECT_EQ(laidOut.at(0).at(0).toInt(), 1);
    EXPECT_TRUE(table.isRowMeasured(1));
    const SpeakerTurnCard* card = table.turnDelegate()->card(1, table.viewport()->width(), table.palette());
    ASSERT_NE(card, nullptr);
    EXPECT_TRUE(card->isLaidOut());
    // The table's stored height has to agree with what the delegate now works out for the same
    // width and palette.
    EXPECT_EQ(table.rowHeight(1),
              table.turnDelegate()->rowHeight(1, table.viewport()->width(), table.palette()));
    EXPECT_GT(table.rowHeight(1), first);
    EXPECT_EQ(table.rowHeight(0), before);
}

TEST(SpeakerTranscriptTableTest, ReloadsOnlyTheRowsAChangeTouches) {
    TableHarness harness({640, 400});
    // With 200 turns in a 400 high table nearly all rows are out of view, so reloading too much
    // shows up in the row sets below.
    SpeakerTranscriptTableConfiguration configuration = tableOf(transcriptTurns(200));
    configuration.activeTurnIndex = 4;
    harness.apply(configuration);
    SpeakerTranscriptTable& table = *harness.table;
    QSignalSpy changed(table.rowModel(), &QAbstractItemModel::dataChanged);

    configuration.activeTurnIndex = 5;
    // Moving the active turn touches two rows, the one that loses the tint and the one that gains
    // it.
    harness.apply(configuration);
    EXPECT_EQ(changedRows(changed), (std::set<int>{4, 5}));

    // A new query draws the visible rows again, and only those.
    changed.clear();
    // One match is in turn 150, far below the view. Its row must not be reported as changed,
    // although the result mentions it.
    configuration.searchResult =
        resultOf(QStringLiteral("launch"), {matchIn(1, 39, 6, 0), matchIn(150, 41, 6, 1)});
    harness.apply(configuration);
    const std::set<int> redrawn = changedRows(changed);
    ASSERT_FALSE(redrawn.empty());
    EXPECT_EQ(*redrawn.begin(), table.rowAt(0));
    EXPECT_EQ(*redrawn.rbegin(), table.rowAt(table.viewport()->height() - 1));
    EXPECT_LT(redrawn.size(), 20U);

    // An edited turn reloads its row.
    changed.clear();
    configuration.speakerTurns[7].text += QStringLiteral(" (revised)");
    harness.apply(configuration);
    EXPECT_EQ(changedRows(changed), (std::set<int>{7}));
}

// Removing rows, or losing the banner, gives the remaining rows new numbers, so heights stored by
// row no longer apply. The model resets, and the rows are measured afresh.
TEST(SpeakerTranscriptTableTest, ChangesThatRenumberRowsReloadEverything) {
    struct Case {
        const char* name;
        std::function<void(SpeakerTranscriptTableConfiguration&)> change;
    };
    // When turn 0 gets a time the banner goes, and each turn moves up one row. An emptied note
    // takes away the row above the spacer.
    const QList<Case> cases{
        {"a turn removed", [](SpeakerTranscriptTableConfiguration& c) { c.speakerTurns.removeLast(); }},
        {"first times arrive",
         [](SpeakerTranscriptTableConfiguration& c) { c.speakerTurns[0].startTime = 1.0; }},
        {"the error note empties", [](SpeakerTranscriptTableConfiguration& c) { c.errorNote = QString(); }},
    };
    for (const Case& item : cases) {
        SCOPED_TRACE(item.name);
        TableHarness harness;
        // The turns are untimed, so the banner is row 0 and row 1 is the first turn.
        SpeakerTranscriptTableConfiguration configuration = tableOf(transcriptTurns(30, false));
        configuration.errorNote = QStringLiteral("Transcription stopped early");
        harness.apply(configuration);
        ASSERT_TRUE(harness.table->isRowMeasured(1));
        QSignalSpy reset(harness.table->rowModel(), &QAbstractItemModel::modelReset);
        item.change(configuration);
        // Set directly so the state before the measuring pass can be seen: the reset has happened
        // by the time the call returns, while row 1 stays unmeasured until settle().
        harness.table->setConfiguration(configuration);
        EXPECT_EQ(reset.count(), 1);
        EXPECT_FALSE(harness.table->isRowMeasured(1));
        harness.settle();
        EXPECT_TRUE(harness.table->isRowMeasured(1));
    }
}

TEST(SpeakerTranscriptTableTest, ClickingTheTimeSeeksAndARowSelectsNothing) {
    TableHarness harness;
    QList<double> seeks;
    SpeakerTranscriptTableConfiguration configuration = tableOf(transcriptTurns(5));
    // Turn 2 starts below zero and turn 3 has an end time alone. A click must pass on both numbers
    // unchanged, -5 and 31.75. The remaining turns have times, so there is no banner and rows
    // equal turns.
    configuration.speakerTurns[2].startTime = -5;
    configuration.speakerTurns[3].startTime.reset();
    configuration.speakerTurns[3].endTime = 31.75;
    configuration.onSeekToTime = [&seeks](double time) { seeks.append(time); };
    harness.apply(configuration);
    SpeakerTranscriptTable& table = *harness.table;
    for (const int row : {2, 3}) {
        const QRect time = table.timeRect(row);
        ASSERT_FALSE(time.isEmpty());
        QTest::mouseClick(table.viewport(), Qt::LeftButton, {}, time.center());
    }
    EXPECT_EQ(seeks, (QList<double>{-5, 31.75}));
    // A click on the text must neither seek nor select the row.
    QTest::mouseClick(table.viewport(), Qt::LeftButton, {}, table.textRect(1).center());
    EXPECT_EQ(seeks.size(), 2);
    EXPECT_FALSE(table.selectionModel()->hasSelection());

    // With the time 12 wider and 6 taller than its text; without a seek action, text alone.
    const int width = table.timeRect(0).width();
    configuration.onSeekToTime = nullptr;
    harness.apply(configuration);
    EXPECT_EQ(width - table.timeRect(0).width(), 12);
    QTest::mouseClick(table.viewport(), Qt::LeftButton, {}, table.timeRect(0).center());
    EXPECT_EQ(seeks.size(), 2);
}

TEST(SpeakerTranscriptTableTest, KeysMoveTheCurrentTurnSeekAndScrollAsTheReaderWould) {
    TableHarness harness;
    QList<double> seeks;
    SpeakerTranscriptTableConfiguration configuration = tableOf(transcriptTurns(100));
    configuration.onSeekToTime = [&seeks](double time) { seeks.append(time); };
    harness.apply(configuration);
    SpeakerTranscriptTable& table = *harness.table;
    // Counts the scroll bar's own actions. Page Down, End and Home give the 3 expected at the end,
    // so the arrows and Return must not add to it.
    QSignalSpy actions(table.verticalScrollBar(), &QAbstractSlider::actionTriggered);
    table.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&table));
    // Qt sends no focus event to a widget that already has the focus. Clearing it first makes the
    // next line a real arrival by Tab, after which turn 0 is current.
    table.clearFocus();
    table.setFocus(Qt::TabFocusReason);
    EXPECT_EQ(table.currentTurn(), 0);
    QTest::keyClick(&table, Qt::Key_Down);
    QTest::keyClick(&table, Qt::Key_Down);
    EXPECT_EQ(table.currentTurn(), 2);
    QTest::keyClick(&table, Qt::Key_Return);
    EXPECT_EQ(seeks, (QList<double>{20}));
    QTest::keyClick(&table, Qt::Key_PageDown);
    QTest::keyClick(&table, Qt::Key_End);
    // End is compared with the maximum only after the table has settled, since measuring rows can
    // change the total height and with it the maximum.
    harness.settle();
    EXPECT_EQ(harness.value(), harness.maximum());
    QTest::keyClick(&table, Qt::Key_Home);
    EXPECT_EQ(harness.value(), 0);
    EXPECT_EQ(actions.count(), 3);
}

// After a text- or speaker- prefix the whole rest must be a whole number. A sign is accepted, so
// text--1 reads as -1 and a caller still has to check the range. A trailing letter, a space, a
// bare sign, or a number too large for 64 bits gives nothing.
TEST(TranscriptSearchSegmentIDTest, ReadsTheTurnOfTextAndSpeakerSegments) {
    const QList<std::pair<QString, std::optional<qint64>>> cases{
        {QStringLiteral("text-3"), 3},
        {QStringLiteral("speaker-3"), 3},
        {QStringLiteral("text-+12"), 12},
        {QStringLiteral("text--1"), -1},
        {QStringLiteral("plain-transcript"), std::nullopt},
        {QStringLiteral("text-"), std::nullopt},
        {QStringLiteral("text-4a"), std::nullopt},
        {QStringLiteral("text- 4"), std::nullopt},
        {QStringLiteral("text-+"), std::nullopt},
        {QStringLiteral("text-99999999999999999999"), std::nullopt},
        {QStringLiteral("summary-3"), std::nullopt},
    };
    for (const auto& [segment, turn] : cases) {
        EXPECT_EQ(TranscriptSearchSegmentID::turnIndex(segment), turn) << segment.toStdString();
    }
}

// A drag that runs on into another turn stays within the turn where it began: from the start of
// row 1 to the middle of row 3, it selects text of row 1 alone.
TEST(SpeakerTranscriptTableTest, TextIsSelectedWithinOneTurnAndCopied) {
    TableHarness harness;
    harness.apply(tableOf(transcriptTurns(6)));
    SpeakerTranscriptTable& table = *harness.table;
    const QRect text = table.textRect(1);
    const QRect below = table.textRect(3);
    QTest::mousePress(table.viewport(), Qt::LeftButton, {}, text.topLeft() + QPoint(1, 4));
    // Built by hand so that the move carries the left button as held, which is what makes it a
    // drag.
    QMouseEvent drag(QEvent::MouseMove, below.center(), table.viewport()->mapToGlobal(below.center()),
                     Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(table.viewport(), &drag);
    QTest::mouseRelease(table.viewport(), Qt::LeftButton, {}, below.center());
    ASSERT_TRUE(table.textSelection().has_value());
    EXPECT_EQ(table.textSelection()->row, 1);
    const QString turnText = table.configuration().speakerTurns.at(1).text;
    const QString selected = table.selectedText();
    EXPECT_GT(selected.size(), 10);
    // Compared as a prefix and not as the whole text, so the test does not depend on exactly which
    // character the drag ends at.
    EXPECT_TRUE(turnText.startsWith(selected)) << selected.toStdString();

    table.setFocus();
    QTest::keyClick(&table, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), selected);
}

namespace {

// The regions a widget painted.
class TranscriptViewportPaints : public QObject {
public:
    // The watcher becomes a child of the widget it watches. A local one must therefore be declared
    // after that widget: it is then destroyed first and leaves the child list, where otherwise the
    // widget would delete an object on the stack.
    explicit TranscriptViewportPaints(QWidget& widget)
        : QObject(&widget) {
        widget.installEventFilter(this);
    }
    QList<QRegion> regions;

protected:
    // Returns false so that the event still reaches the widget and it paints as usual.
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint) {
            regions.append(static_cast<QPaintEvent*>(event)->region());
        }
        return false;
    }
};

} // namespace

// Runs the same change with and without reduced motion. The fade must stay within the rows of the
// old and new active turn, and under reduced motion the tint must jump in the same call that sets
// the configuration.
TEST(SpeakerTranscriptTableTest, TheActiveTintFadesOnlyItsTwoTurnsAndAtOnceUnderReducedMotion) {
    for (const bool reduced : {false, true}) {
        SCOPED_TRACE(reduced ? "reduced motion" : "motion");
        test::FakeDesktopPortal portal(0);
        ASSERT_TRUE(portal.registered());
        portal.setEnableAnimations(!reduced);
        DesktopReduceMotion motion(QDBusConnection::sessionBus());
        // The setting is read over D-Bus, so the refresh has to finish before the value is checked
        // or the table uses it.
        test::runSync(motion.refresh());
        ASSERT_EQ(motion.reduceMotion(), reduced);

        UserDefaults defaults;
        // The table is given the motion object by pointer, so that object is declared first and
        // outlives it.
        SpeakerTranscriptTable table(defaults, &motion);
        table.resize(640, 400);
        table.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&table));
        // Without times the playing turn never scrolls the table, so only the tint changes. Few enough
        // turns to fit, even at their estimated height: the overlay scroll bar of a longer transcript
        // fades out by the clock some time after the rows settle, repainting its strip of the viewport
        // whenever that falls among the paints watched here.
        SpeakerTranscriptTableConfiguration configuration = tableOf(transcriptTurns(4, false));
        configuration.activeTurnIndex = 2;
        table.setConfiguration(configuration);
        // Waits for the first tint to be full and for pending passes to end; the events processed
        // next deliver leftover paints before the watcher is attached.
        ASSERT_TRUE(test::spinUntil([&] { return !table.isPassScheduled() && table.activeTint(2) == 1.0; }));
        QCoreApplication::processEvents();
        ASSERT_EQ(table.verticalScrollBar()->maximum(), 0);
        ASSERT_FALSE(table.verticalScrollBar()->isVisible());

        TranscriptViewportPaints painted(*table.viewport());
        configuration.activeTurnIndex = 3;
        table.setConfiguration(configuration);
        // No events have run since the configuration was set, so this sees the very start of the
        // change: a fade is still under way, while reduced motion is already at its end values.
        if (reduced) {
            EXPECT_EQ(table.activeTint(3), 1.0);
            EXPECT_EQ(table.activeTint(2), 0.0);
        } else {
            EXPECT_LT(table.activeTint(3), 1.0);
            EXPECT_GT(table.activeTint(2), 0.0);
        }
        ASSERT_TRUE(test::spinUntil([&] { return !table.isPassScheduled() && table.activeTint(3) == 1.0; }));
        QCoreApplication::processEvents();
        EXPECT_EQ(table.activeTint(2), 0.0);

        // Within a pixel of the two turns' rows: what Qt adds around an item's rectangle.
        const auto rowOf = [&](qsizetype turn) {
            // The turns are untimed and so follow a banner; turnRow() turns the turn's index into
            // its row before the rectangle is looked up.
            return table.visualRect(table.rowModel()->index(table.rowModel()->turnRow(turn), 0))
                .adjusted(-1, -1, 1, 1);
        };
        const QRegion turns = QRegion(rowOf(2)) | rowOf(3);
        // Without this the loop below would pass with nothing recorded.
        EXPECT_FALSE(painted.regions.isEmpty());
        for (const QRegion& region : painted.regions) {
            // Taking the two rows away from a painted region leaves nothing when the paint stayed
            // inside them.
            EXPECT_TRUE((region - turns).isEmpty()) << "painted beyond the two turns";
        }
    }
}
