#include "foundation/ManualClock.h"
#include "foundation/Text.h"
#include "foundation/UserDefaults.h"
#include "prompts/NuvraSkillStore.h"
#include "ui/assistant/AssistantMessageLabel.h"
#include "ui/assistant/AssistantSidecarContentView.h"
#include "ui/assistant/PendingAssistantActions.h"
#include "ui/assistant/PendingAssistantSidecarView.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QScrollArea>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>

#include <functional>
#include <memory>

namespace corvel {
namespace {

class LongHistoryNoActions final : public PendingAssistantActions {
public:
    void runPendingNuvra(const NuvraRequestKind&, NuvraContextProfile, NuvraResponseBudget,
                         NuvraLatencyPolicy, const std::optional<AssistantSkillColor>&,
                         const QUuid&) override {}
    void runPendingMeetingQuestion(const QString&, const QUuid&) override {}
    void cancelPendingNuvraRequest(const QUuid&, const QUuid&) override {}
    void updateAssistantDraft(const QString&, const QUuid&) override {}
};

// A meeting in progress whose panel holds a long history of saved answers of differing lengths.
class AssistantLongHistoryTest : public ::testing::Test {
protected:
    static constexpr int kRuns = 80;

    AssistantLongHistoryTest() {
        defaults_.setString(QStringLiteral("appLanguage"), QStringLiteral("en"));
        skills_ = std::make_unique<NuvraSkillStore>(
            defaults_, [this] { return folder_.filePath(QStringLiteral("nuvra-skills.json")); },
            [this] { return clock_.now(); }, [] { return std::optional<QString>(); });
        meeting_.id = QUuid(QStringLiteral("abcdef00-0000-4000-8000-000000000077"));
        meeting_.state = PendingMeetingState::recording;
        meeting_.transcriptContent = PendingMeetingTranscript{QStringLiteral("Ann: we ship Friday"), {}, {}};
        for (int index = 0; index < kRuns; ++index) {
            ReusablePromptRun run;
            run.id = QUuid::createUuidV5(QUuid(), QString::number(index));
            run.kind = NuvraRunKind::Question;
            run.promptTitle = QStringLiteral("Question");
            run.prompt = QStringLiteral("What did we decide about item %1?").arg(index);
            // Answers of one to five paragraphs, so an estimated height is rarely the real one.
            run.result = QStringLiteral("The launch moves a week and Ann tells the customers first.\n\n")
                             .repeated(1 + index % 5);
            run.createdAt = clock_.now().addSecs(index * 30);
            run.submissionSequence = static_cast<quint64>(index);
            meeting_.promptRuns.append(run);
        }
    }

    ~AssistantLongHistoryTest() override { panel_.reset(); }

    void open() {
        panel_ = std::make_unique<PendingAssistantSidecarView>(
            meeting_, true, std::nullopt, std::nullopt, *skills_, actions_,
            AssistantPanelServices{&defaults_, &clock_, nullptr, nullptr, nullptr});
        panel_->resize(360, 640);
        panel_->show();
    }

    AssistantSidecarContentView& content() const { return panel_->content(); }
    QScrollBar* bar() const { return content().historyScrollArea()->verticalScrollBar(); }

    QWidget* row(int index) const {
        return content().historyRow(QStringLiteral("run-") + text::uuidText(meeting_.promptRuns[index].id));
    }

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

    QTemporaryDir folder_;
    UserDefaults defaults_;
    ManualClock clock_;
    std::unique_ptr<NuvraSkillStore> skills_;
    PendingMeeting meeting_;
    LongHistoryNoActions actions_;
    std::unique_ptr<PendingAssistantSidecarView> panel_;
};

TEST(AssistantMessageLabelTest, RememberedHeightsFollowTextFontMarginsAndWidth) {
    AssistantMessageLabel label(QStringLiteral("What did we decide about the launch? ").repeated(3));
    QLabel reference;
    reference.setTextFormat(Qt::PlainText);
    reference.setWordWrap(true);
    struct Step {
        const char* name;
        std::function<void(QLabel&)> change;
        int width;
    };
    const QList<Step> steps = {
        {"as made", [](QLabel&) {}, 240},
        {"another width", [](QLabel&) {}, 120},
        {"a longer text", [](QLabel& made) { made.setText(made.text().repeated(3)); }, 240},
        {"a larger font",
         [](QLabel& made) {
             QFont font = made.font();
             font.setPixelSize(24);
             made.setFont(font);
         },
         240},
        {"margins", [](QLabel& made) { made.setContentsMargins(20, 4, 20, 4); }, 240},
        {"a shorter text again", [](QLabel& made) { made.setText(QStringLiteral("Yes?")); }, 120},
    };
    reference.setText(label.text());
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        step.change(label);
        step.change(reference);
        // Asked twice, as layouts do: the second answer comes from memory and must still be right.
        EXPECT_EQ(label.heightForWidth(step.width), reference.heightForWidth(step.width));
        EXPECT_EQ(label.heightForWidth(step.width), reference.heightForWidth(step.width));
    }
}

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
