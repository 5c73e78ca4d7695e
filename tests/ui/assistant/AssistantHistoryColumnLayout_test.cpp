/*
 * Checks where the assistant's history column puts its rows, first with plain labels and blocks in
 * a scroll area, then inside the whole panel. The tests change a row, the list of rows or the
 * width, let the pending layout work run, and compare the geometry with positions added up from
 * the top margin. An event filter counts the moves and resizes of rows, to show which ones the
 * layout touched. The panel tests build on a fixture of saved answers and add a request whose
 * answer grows as it streams.
 */
#include "SavedAnswersPanelFixture.h"

#include "foundation/Text.h"
#include "foundation/UserDefaults.h"
#include "prompts/NuvraSkillStore.h"
#include "support/ManualClock.h"
#include "ui/assistant/AssistantHistoryColumnLayout.h"
#include "ui/assistant/AssistantSidecarContentView.h"
#include "ui/assistant/PendingAssistantActions.h"
#include "ui/assistant/PendingAssistantSidecarView.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QEvent>
#include <QHash>
#include <QLabel>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>

#include <functional>
#include <memory>

namespace corvel {
namespace {

// The plain column is given these values by its fixture. The panel sets its own, which have to
// equal them for the panel's checks to hold.
constexpr int kColumnSide = 16;
constexpr int kColumnTop = 12;
constexpr int kColumnGap = 14;

void settleColumn() {
    // Laying out one widget can post events to its parent or children, so a single pass may leave
    // work behind. The fixed count also ends when an animation keeps posting events.
    for (int pass = 0; pass < 4; ++pass) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
    }
}

// Counts the moves and resizes each watched widget receives.
class ColumnGeometryEventCounter : public QObject {
public:
    void watch(QWidget* widget) { widget->installEventFilter(this); }
    void reset() {
        moves_.clear();
        resizes_.clear();
    }
    // A widget with no entry reads as 0, so a row that was never moved needs no special case.
    int moves(const QWidget* widget) const { return moves_.value(widget); }
    int resizes(const QWidget* widget) const { return resizes_.value(widget); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Move) {
            ++moves_[watched];
        } else if (event->type() == QEvent::Resize) {
            ++resizes_[watched];
        }
        // The base returns false, so the widget still receives the event; the filter only counts
        // it.
        return QObject::eventFilter(watched, event);
    }

private:
    // Keyed by address, and an entry outlives its widget. A new row at a freed address would start
    // with the old count, so reset() has to come after the rows are made and before the change
    // that is measured.
    QHash<const QObject*, int> moves_;
    QHash<const QObject*, int> resizes_;
};

// A history column in a resizable scroll area, as the assistant panel has it, with rows of two kinds:
// wrapped text whose height depends on the width, and blocks of a fixed height.
class AssistantHistoryColumnLayoutTest : public ::testing::Test {
protected:
    AssistantHistoryColumnLayoutTest() {
        area_.setFrameShape(QFrame::NoFrame);
        // The area sizes the column to its viewport, or taller when the rows need it, which is why
        // the expected column height is a maximum of the two.
        area_.setWidgetResizable(true);
        area_.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        // With no frame and no bars shown the viewport is as wide as the area: 320 leaves 288 for
        // the rows. A hidden scroll bar still keeps its range, which the tests read.
        area_.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        column_ = new QWidget;
        layout_ = new AssistantHistoryColumnLayout(column_);
        layout_->setContentsMargins(kColumnSide, kColumnTop, kColumnSide, kColumnTop);
        layout_->setSpacing(kColumnGap);
        // The area takes ownership of the column, and with it of the layout and the rows, which
        // are the column's children.
        area_.setWidget(column_);
        area_.resize(320, 400);
    }

    QLabel* text(const QString& words) {
        auto* label = new QLabel(words, column_);
        // Word wrap is what makes a label report a height for a width; heightAt() relies on that
        // to tell text from blocks.
        label->setWordWrap(true);
        counter_.watch(label);
        return label;
    }
    QWidget* block(int height) {
        auto* widget = new QWidget(column_);
        // Sets the minimum height too, which is where heightAt() reads a block's height back.
        widget->setFixedHeight(height);
        counter_.watch(widget);
        return widget;
    }
    // Four rows of both kinds, shown and laid out.
    QList<QWidget*> showFourRows() {
        const QList<QWidget*> rows = {text(QStringLiteral("The launch moves a week. ").repeated(6)),
                                      block(40), text(QStringLiteral("Ann checks QA first.")), block(30)};
        layout_->setWidgets(rows);
        area_.show();
        settleColumn();
        return rows;
    }

    int innerWidth() const { return column_->width() - 2 * kColumnSide; }
    // Text as tall as it wraps to; blocks are of a fixed height.
    static int heightAt(const QWidget* row, int width) {
        return row->hasHeightForWidth() ? row->heightForWidth(width) : row->minimumHeight();
    }
    int contentBottom(const QList<QWidget*>& rows) const {
        int bottom = 0;
        for (const QWidget* row : rows) {
            if (!row->isHidden()) {
                // bottom() is the last pixel row inside the rect: a row 40 high at y 12 gives 51,
                // and adding 1 gives its edge at 52. The last shown row wins, so the rows have to
                // be passed in display order.
                bottom = row->geometry().bottom() + 1;
            }
        }
        return bottom + kColumnTop;
    }

    // The shown rows stack from the top margin in order, a gap apart, at the full inner width and
    // their own height, none overlapping; the column ends at the last one (or fills the view).
    void expectStacked(const QList<QWidget*>& rows) const {
        int top = kColumnTop;
        for (const QWidget* row : rows) {
            if (row->isHidden()) {
                // A hidden row takes neither height nor gap, so the next shown one is expected
                // where it would have been.
                continue;
            }
            SCOPED_TRACE(rows.indexOf(row));
            EXPECT_EQ(row->geometry(), QRect(kColumnSide, top, innerWidth(), heightAt(row, innerWidth())));
            // A row whose edge is at 52 puts the next one at 66.
            top = row->geometry().bottom() + 1 + kColumnGap;
        }
        // The loop leaves top one gap below the last row. That gap is taken off and the bottom
        // margin added: an edge at 300 gives 314, then 312.
        const int contentHeight = top - kColumnGap + kColumnTop;
        EXPECT_EQ(column_->height(), std::max(contentHeight, area_.viewport()->height()));
        EXPECT_EQ(column_->width(), area_.viewport()->width());
    }

    QScrollArea area_;
    QWidget* column_ = nullptr;
    AssistantHistoryColumnLayout* layout_ = nullptr;
    // Declared last and so destroyed first. Qt drops a destroyed filter from the widgets it
    // watched, so the rows that go with area_ no longer reach it.
    ColumnGeometryEventCounter counter_;
};

TEST_F(AssistantHistoryColumnLayoutTest, ARowThatChangesHeightMovesExactlyTheRowsAfterItAndTheColumnFollows) {
    struct Case {
        const char* name;
        int row;
        std::function<void(QWidget*)> change;
    };
    const QList<Case> cases = {
        {"first text grows", 0,
         [](QWidget* row) {
             auto* label = static_cast<QLabel*>(row);
             label->setText(label->text().repeated(8));
         }},
        {"first text shrinks", 0,
         [](QWidget* row) { static_cast<QLabel*>(row)->setText(QStringLiteral("Yes.")); }},
        {"fixed block grows past the view", 1, [](QWidget* row) { row->setFixedHeight(700); }},
        {"middle text grows", 2,
         [](QWidget* row) {
             auto* label = static_cast<QLabel*>(row);
             label->setText(label->text().repeated(12));
         }},
        {"last block shrinks", 3, [](QWidget* row) { row->setFixedHeight(4); }},
    };
    for (const Case& change : cases) {
        SCOPED_TRACE(change.name);
        const QList<QWidget*> rows = showFourRows();
        expectStacked(rows);
        QList<QRect> before;
        for (const QWidget* row : rows) {
            before.append(row->geometry());
        }
        const int contentBefore = contentBottom(rows);
        // Making and first placing the rows sends moves and resizes of its own, which must not
        // count.
        counter_.reset();

        change.change(rows[change.row]);
        settleColumn();

        expectStacked(rows);
        // Negative when the row shrinks: the last block going from 30 to 4 gives -26, the second
        // going from 40 to 700 gives 660.
        const int grown = rows[change.row]->height() - before[change.row].height();
        // Without a change in height, the checks below would also pass for a layout that did
        // nothing.
        EXPECT_NE(grown, 0);
        for (int index = 0; index < rows.size(); ++index) {
            SCOPED_TRACE(index);
            if (index < change.row) {
                EXPECT_EQ(rows[index]->geometry(), before[index]);
                // Equal geometry alone would miss a row that was moved away and put back.
                EXPECT_EQ(counter_.moves(rows[index]), 0);
                EXPECT_EQ(counter_.resizes(rows[index]), 0);
            } else if (index > change.row) {
                EXPECT_EQ(rows[index]->geometry(), before[index].translated(0, grown));
                // One move exactly: a layout that passes through a position in between would send
                // two.
                EXPECT_EQ(counter_.moves(rows[index]), 1);
                EXPECT_EQ(counter_.resizes(rows[index]), 0);
            }
        }
        // Starts from the height of the content, not of the column, which may be stretched to the
        // view. Content of 300 in a view of 400 that grows by 50 leaves the column at 400.
        EXPECT_EQ(column_->height(), std::max(contentBefore + grown, area_.viewport()->height()));
        // The column outlives the case, so its rows are deleted here and do not stay among its
        // children when the next four are made.
        qDeleteAll(rows);
    }
}

TEST_F(AssistantHistoryColumnLayoutTest,
       RowsInsertedRemovedHiddenOrReplacedKeepTheOrderWithoutGapsOrOverlap) {
    QList<QWidget*> rows = showFourRows();
    struct Step {
        const char* name;
        // Changes the column and gives the widgets it then lays out, in order.
        std::function<QList<QWidget*>()> apply;
    };
    // Captured by reference, as the step that sets it and the one that replaces it are separate
    // functions.
    QPointer<QWidget> placeholder;
    // The steps share rows and run in order, so the indexes in each depend on those before it: 4
    // rows become 5, then 7, then 6 after the deletion, and 7 again with the placeholder.
    const QList<Step> steps = {
        {"inserted in the middle",
         [&] {
             rows.insert(2, block(55));
             layout_->setWidgets(rows);
             return rows;
         }},
        {"inserted first and last",
         [&] {
             rows.prepend(text(QStringLiteral("Earlier.")));
             rows.append(block(25));
             layout_->setWidgets(rows);
             return rows;
         }},
        {"a row deleted",
         [&] {
             // Takes out the block of 55 that the first step inserted. setWidgets() is not called,
             // so the layout has to drop a deleted widget by itself.
             delete rows.takeAt(3);
             return rows;
         }},
        {"a row hidden",
         [&] {
             // The hidden row stays in the returned list: it keeps its index in the layout and
             // still counts, though it takes no room.
             rows[1]->hide();
             return rows;
         }},
        {"the first row hidden too",
         [&] {
             rows[0]->hide();
             return rows;
         }},
        {"hidden rows shown again",
         [&] {
             rows[0]->show();
             rows[1]->show();
             return rows;
         }},
        {"reordered",
         [&] {
             std::swap(rows[0], rows[4]);
             layout_->setWidgets(rows);
             return rows;
         }},
        {"a placeholder in the middle",
         [&] {
             placeholder = block(180);
             rows.insert(3, placeholder.data());
             layout_->setWidgets(rows);
             return rows;
         }},
        {"the placeholder replaced by its row",
         [&] {
             QWidget* row = text(QStringLiteral("The row made in its place. ").repeated(3));
             // The placeholder must still be in the layout here, since its place is what the new
             // row takes; it is deleted only afterwards.
             EXPECT_TRUE(layout_->putInPlaceOf(placeholder.data(), row));
             // A child made after its parent was shown stays hidden until it is shown itself.
             row->show();
             delete placeholder.data();
             rows[3] = row;
             return rows;
         }},
        {"a row left out",
         [&] {
             // A widget left out of the list is still a child of the column, so the test hides it.
             rows.first()->hide();
             layout_->setWidgets(rows.mid(1));
             return rows.mid(1);
         }},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        const QList<QWidget*> laidOut = step.apply();
        settleColumn();
        // Stops the test on a wrong count, as itemAt() past the end gives null and the loop below
        // would dereference it.
        ASSERT_EQ(layout_->count(), laidOut.size());
        for (int index = 0; index < laidOut.size(); ++index) {
            EXPECT_EQ(layout_->itemAt(index)->widget(), laidOut[index]) << index;
            EXPECT_EQ(layout_->indexOf(laidOut[index]), index);
        }
        expectStacked(laidOut);
    }
    // A widget that is not in the column takes no place; one already in it is not added twice.
    QWidget* outsider = block(10);
    EXPECT_FALSE(layout_->putInPlaceOf(outsider, block(10)));
    // Both rows are in the column already, so taking the place would list the second one twice.
    EXPECT_FALSE(layout_->putInPlaceOf(rows[1], rows[2]));
    layout_->setWidgets({rows[1], rows[1], nullptr, rows[2]});
    // Of the four entries the repeated row and the null are skipped, and rows missing from the
    // list lose their place.
    EXPECT_EQ(layout_->count(), 2);
}

TEST_F(AssistantHistoryColumnLayoutTest, AWidthChangeMeasuresTheRowsAgainAtTheNewWidth) {
    const QList<QWidget*> rows = showFourRows();
    const int wideHeight = rows[0]->height();
    // The inner widths are 168, 488 and 288. The last is the starting width, so the way back is
    // covered as well.
    for (const int width : {200, 520, 320}) {
        SCOPED_TRACE(width);
        area_.resize(width, 400);
        settleColumn();
        EXPECT_EQ(innerWidth(), width - 2 * kColumnSide);
        expectStacked(rows);
    }
    area_.resize(200, 400);
    settleColumn();
    // The same words wrap to more lines at an inner width of 168 than at the 288 where wideHeight
    // was taken.
    EXPECT_GT(rows[0]->height(), wideHeight);
}

TEST_F(AssistantHistoryColumnLayoutTest, AShortHistoryStaysAtTheTopAndALongOneScrollsToItsLastRow) {
    const QList<QWidget*> rows = showFourRows();
    // Short: the rows keep their own heights at the top and the column fills the view below them.
    ASSERT_LT(rows.last()->geometry().bottom(), area_.viewport()->height());
    EXPECT_EQ(rows.first()->y(), kColumnTop);
    EXPECT_EQ(column_->height(), area_.viewport()->height());
    EXPECT_EQ(area_.verticalScrollBar()->maximum(), 0);
    expectStacked(rows);

    // Long: the scroll range ends at the last row's bottom margin, with no space after it.
    rows[1]->setFixedHeight(900);
    settleColumn();
    expectStacked(rows);
    // 900 alone is more than the view's 400, so the column's height comes from the rows and not
    // from the view.
    EXPECT_EQ(column_->height(), rows.last()->geometry().bottom() + 1 + kColumnTop);
    EXPECT_EQ(area_.verticalScrollBar()->maximum(), column_->height() - area_.viewport()->height());
}

// The panel beside a meeting in progress: saved answers of differing lengths (more than are made in
// the first turn), then an answer streaming in.
class AssistantHistoryColumnPanelTest : public test::SavedAnswersPanelFixture {
protected:
    AssistantHistoryColumnPanelTest()
        : SavedAnswersPanelFixture(12, 4) {
        request_.id = QUuid(QStringLiteral("abcdef00-0000-4000-8000-000000000079"));
        request_.promptTitle = QStringLiteral("Question");
        request_.prompt = QStringLiteral("Summarise the launch");
        request_.isQuestion = true;
        // An hour past the clock's time and with a high sequence number; rows() expects this
        // request below the saved answers.
        request_.submittedAt = clock_.now().addSecs(3600);
        request_.submissionSequence = 1000;
        request_.partialResponse = QStringLiteral("The launch");
        request_.phase = PendingNuvraPhase::streaming();
        // The meeting holds a copy, so a later change to request_ shows only once it is assigned
        // here again and the meeting is set on the panel.
        meeting_.nuvraRequests = {request_};
    }

    QWidget* column() const { return content().historyScrollArea()->widget(); }

    // The history's rows in display order: the saved answers, then the streaming card.
    QList<QWidget*> rows() const {
        QList<QWidget*> shown;
        for (const ReusablePromptRun& run : meeting_.promptRuns) {
            shown.append(runRow(run));
        }
        shown.append(content().historyRow(QStringLiteral("request-") + text::uuidText(request_.id)));
        return shown;
    }

    void expectStackedToTheEnd() const {
        const QList<QWidget*> shown = rows();
        int top = kColumnTop;
        for (int index = 0; index < shown.size(); ++index) {
            SCOPED_TRACE(index);
            // Leaves this function before a missing row is dereferenced; the test that called it
            // goes on.
            ASSERT_NE(shown[index], nullptr);
            EXPECT_EQ(shown[index]->y(), top);
            EXPECT_EQ(shown[index]->x(), kColumnSide);
            EXPECT_EQ(shown[index]->width(), column()->width() - 2 * kColumnSide);
            top = shown[index]->geometry().bottom() + 1 + kColumnGap;
        }
        // No room after the last row: the end of the scroll range shows it, and the history, which
        // follows its end, glides there.
        EXPECT_EQ(column()->height(), shown.last()->geometry().bottom() + 1 + kColumnTop);
        EXPECT_EQ(bar()->maximum(), column()->height() - content().historyScrollArea()->viewport()->height());
        // The scroll position arrives over time, so this polls for up to ten seconds and returns
        // as soon as the end is reached.
        EXPECT_TRUE(QTest::qWaitFor([this] { return bar()->value() == bar()->maximum(); }, 10000));
    }

    PendingNuvraRequest request_;
};

TEST_F(AssistantHistoryColumnPanelTest, TheHistoryEndsAtItsLastRowAndAStreamedAnswerMovesNoEarlierRow) {
    open();
    // The panel makes its rows in portions. Until none is left unbuilt, rows and their positions
    // are not final, and comparing them before and after the update would mean little.
    ASSERT_TRUE(QTest::qWaitFor([this] { return content().unbuiltRowCount() == 0; }, 60000));
    settleColumn();
    expectStackedToTheEnd();
    const QList<QWidget*> before = rows();
    QList<QRect> places;
    for (const QWidget* row : before) {
        places.append(row->geometry());
    }
    // Set up once the rows have settled, so only events caused by the longer answer are counted.
    ColumnGeometryEventCounter counter;
    for (QWidget* row : before) {
        counter.watch(row);
    }
    const int cardHeight = before.last()->height();

    request_.partialResponse =
        QStringLiteral("The launch moves a week; Ann tells the customers. ").repeated(30);
    meeting_.nuvraRequests = {request_};
    panel_->setMeeting(meeting_);
    settleColumn();

    // Compares pointers: the update has to reuse the widgets, the streaming card included, not
    // build equal ones.
    EXPECT_EQ(rows(), before) << "a row was made again";
    EXPECT_GT(before.last()->height(), cardHeight);
    // Stops one short of the end, leaving out the streaming card, which is the row meant to grow.
    for (int index = 0; index + 1 < before.size(); ++index) {
        SCOPED_TRACE(index);
        EXPECT_EQ(before[index]->geometry(), places[index]);
        EXPECT_EQ(counter.moves(before[index]), 0);
        EXPECT_EQ(counter.resizes(before[index]), 0);
    }
    expectStackedToTheEnd();
}

} // namespace
} // namespace corvel
