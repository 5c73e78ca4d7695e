#include "SavedAnswersPanelFixture.h"

#include "foundation/Text.h"
#include "foundation/UserDefaults.h"
#include "prompts/NuvraSkillStore.h"
#include "support/ManualClock.h"
#include "ui/assistant/AssistantSidecarContentView.h"
#include "ui/assistant/PendingAssistantActions.h"
#include "ui/assistant/PendingAssistantSidecarView.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QScrollArea>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace corvel {
namespace {

// A meeting in progress whose panel holds a long history of saved answers of differing lengths.
class AssistantLongHistoryTest : public test::SavedAnswersPanelFixture {
protected:
    static constexpr int kRuns = 80;

    AssistantLongHistoryTest()
        : SavedAnswersPanelFixture(kRuns, 5) {}

    QWidget* row(int index) const { return runRow(meeting_.promptRuns[index]); }

    bool waitUntilBuilt() const {
        return QTest::qWaitFor([this] { return content().unbuiltRowCount() == 0; }, 60000);
    }

    // Whether a stand-in for a row not made yet covers part of the visible history.
    bool placeholderInView() const {
        const int top = bar()->value();
        const int bottom = top + content().historyScrollArea()->viewport()->height();
        for (const QWidget* placeholder :
             content().findChildren<QWidget*>(QStringLiteral("AssistantHistoryPlaceholder"))) {
            if (placeholder->geometry().bottom() >= top && placeholder->y() <= bottom) {
                return true;
            }
        }
        return false;
    }
};

TEST_F(AssistantLongHistoryTest, OpensWithItsNewestRowsMadeTheRestOverLaterTurnsAndStaysAtItsEnd) {
    open();
    // The newest rows are there at once; the oldest waits for a later turn.
    for (int index = kRuns - AssistantSidecarContentView::kFirstRowsOfALongHistory; index < kRuns; ++index) {
        EXPECT_NE(row(index), nullptr) << index;
    }
    EXPECT_EQ(row(0), nullptr);
    EXPECT_EQ(content().unbuiltRowCount(), kRuns - AssistantSidecarContentView::kFirstRowsOfALongHistory);

    ASSERT_TRUE(waitUntilBuilt());
    QApplication::processEvents();
    // Every row in the order of the history, at the end of which the reader still is.
    int previousBottom = -1;
    for (int index = 0; index < kRuns; ++index) {
        SCOPED_TRACE(index);
        ASSERT_NE(row(index), nullptr);
        EXPECT_GT(row(index)->y(), previousBottom);
        previousBottom = row(index)->geometry().bottom();
    }
    EXPECT_TRUE(content().findChildren<QWidget*>(QStringLiteral("AssistantHistoryPlaceholder")).isEmpty());
    EXPECT_EQ(bar()->value(), bar()->maximum());

    // The keyboard goes through the rows in the order they are shown, whichever was made first.
    QHash<const QWidget*, int> rowOf;
    for (int index = 0; index < kRuns; ++index) {
        rowOf.insert(row(index), index);
    }
    const auto rowIndexOf = [&rowOf](const QWidget* widget) {
        for (const QWidget* parent = widget; parent != nullptr; parent = parent->parentWidget()) {
            if (rowOf.contains(parent)) {
                return rowOf.value(parent);
            }
        }
        return -1;
    };
    QList<int> visited;
    QWidget* control = nullptr;
    for (QWidget* candidate : row(0)->findChildren<QWidget*>()) {
        if (control == nullptr && (candidate->focusPolicy() & Qt::TabFocus) != 0) {
            control = candidate;
        }
    }
    ASSERT_NE(control, nullptr);
    for (int step = 0; step < 20 * kRuns && visited.size() < kRuns;
         ++step, control = control->nextInFocusChain()) {
        const int index = rowIndexOf(control);
        if (index >= 0 && (control->focusPolicy() & Qt::TabFocus) != 0 &&
            (visited.isEmpty() || visited.last() != index)) {
            visited.append(index);
        }
    }
    ASSERT_EQ(visited.size(), kRuns);
    for (int index = 0; index < kRuns; ++index) {
        EXPECT_EQ(visited[index], index);
    }
}

TEST_F(AssistantLongHistoryTest, AReaderAwayFromTheEndKeepsTheSameTextInPlaceWhileRowsAreMade) {
    open();
    ASSERT_TRUE(QTest::qWaitFor([this] { return bar()->maximum() > 3000; }));
    bar()->setValue(bar()->maximum() / 2);
    // The rows in view are made first.
    ASSERT_TRUE(QTest::qWaitFor([this] { return !placeholderInView(); }));
    ASSERT_GT(content().unbuiltRowCount(), 0) << "nothing left to make while the reader is away";
    const QWidget* held = nullptr;
    for (int index = 0; index < kRuns && held == nullptr; ++index) {
        const QWidget* candidate = row(index);
        if (candidate != nullptr && candidate->y() >= bar()->value()) {
            held = candidate;
        }
    }
    ASSERT_NE(held, nullptr);
    const int offset = held->y() - bar()->value();

    ASSERT_TRUE(waitUntilBuilt());
    QApplication::processEvents();
    EXPECT_EQ(held->y() - bar()->value(), offset);
    EXPECT_LT(bar()->value(), bar()->maximum() - AssistantSidecarContentView::kPinnedTolerance);
}

TEST_F(AssistantLongHistoryTest, ClosingThePanelWhileRowsWaitLeavesNothingToRun) {
    open();
    QApplication::processEvents();
    ASSERT_GT(content().unbuiltRowCount(), 0);
    panel_.reset();
    // The builder's turn would come now; it must not find the panel gone.
    QApplication::processEvents();
    QApplication::processEvents();
}

} // namespace
} // namespace corvel
