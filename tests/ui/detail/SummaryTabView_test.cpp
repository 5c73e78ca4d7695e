#include "ui/detail/SummaryTabView.h"

#include "assistant/SummaryProgress.h"
#include "foundation/LocalizationSupport.h"
#include "ui/design/CorvelActivityIndicator.h"
#include "ui/design/CorvelButton.h"
#include "ui/design/SelectableSummaryTextView.h"

#include "NotePagesRig.h"

#include <QElapsedTimer>
#include <QScrollBar>
#include <QTest>
#include <QTextCursor>

#include <gtest/gtest.h>

namespace corvel {
namespace {

using notepages::NotePagesRig;
using Content = SummaryTabView::Content;

SummaryTabView::Inputs summaryInputs(const QString& id, std::optional<QString> summary) {
    SummaryTabView::Inputs inputs;
    inputs.documentID = id;
    inputs.summary = std::move(summary);
    inputs.hasAIEnhancement = true;
    return inputs;
}

TEST(SummaryTabViewTest, OneContentIsChosenInOrder) {
    struct Case {
        const char* name;
        std::optional<QString> summary;
        bool ai, failed, generating, processing;
        Content content;
        QString title;
        bool button;
    };
    const QString summary = QStringLiteral("## Decisions\n- Ship on Friday");
    const Case cases[] = {
        {"summary over every flag", summary, true, true, true, true, Content::summary, {}, false},
        {"failed with AI: retry offered", std::nullopt, true, true, true, false, Content::failure,
         QStringLiteral("The summary couldn't be written"), true},
        {"failed without AI: no retry", std::nullopt, false, true, false, false, Content::failure,
         QStringLiteral("The summary couldn't be written"), false},
        {"only whitespace, writing", QStringLiteral("  \n\t "), true, false, true, false, Content::writing,
         QStringLiteral("Writing your summary"), true},
        {"writing without AI: nothing", std::nullopt, false, false, true, false, Content::nothing, {}, false},
        {"processing", std::nullopt, true, false, false, true, Content::processing,
         QStringLiteral("Processing the recording"), false},
        {"processing without AI: nothing",
         std::nullopt,
         false,
         false,
         false,
         true,
         Content::nothing,
         {},
         false},
        {"no summary", std::nullopt, true, false, false, false, Content::empty,
         QStringLiteral("No summary yet"), false},
    };
    for (const Case& c : cases) {
        NotePagesRig rig;
        SummaryTabView::Inputs inputs = summaryInputs(QStringLiteral("n1"), c.summary);
        inputs.hasAIEnhancement = c.ai;
        inputs.summaryFailed = c.failed;
        inputs.summaryGenerating = c.generating;
        inputs.onRetrySummary = [] {};
        inputs.onReadTranscript = [] {};
        if (c.processing) {
            inputs.processingPhase = BackgroundProcessingPhase::awaitingServerNote;
        }
        SummaryTabView tab(inputs, rig.environment);
        tab.resize(800, 600);
        tab.show();
        EXPECT_EQ(tab.content(), c.content) << c.name;
        EXPECT_EQ(tab.card() != nullptr, c.content != Content::summary && c.content != Content::nothing)
            << c.name;
        if (c.content == Content::writing) {
            EXPECT_EQ(tab.cardTitle(),
                      LocalizationSupport::localizedString(
                          QStringLiteral("meeting_notes_summary_writing_title"), rig.defaults))
                << c.name;
        } else if (!c.title.isEmpty()) {
            EXPECT_EQ(tab.cardTitle(), c.title) << c.name;
        }
        EXPECT_EQ(tab.cardButton() != nullptr, c.button) << c.name;
        // Writing and processing show that work runs: a turning indicator over the texts.
        const auto* running = tab.findChild<CorvelActivityIndicator*>();
        const bool runs = c.content == Content::writing || c.content == Content::processing;
        EXPECT_EQ(running != nullptr && running->isVisible() && running->isTurning(), runs) << c.name;
    }
}

TEST(SummaryTabViewTest, ARetryShowsItsOwnTextsAndCannotBeAskedTwice) {
    NotePagesRig rig;
    int retries = 0;
    SummaryTabView::Inputs inputs = summaryInputs(QStringLiteral("n1"), std::nullopt);
    inputs.summaryFailed = true;
    inputs.onRetrySummary = [&retries] { ++retries; };
    SummaryTabView tab(inputs, rig.environment);
    tab.show();
    tab.cardButton()->click();
    EXPECT_EQ(retries, 1);
    inputs.isRetryingSummary = true;
    tab.setInputs(inputs);
    EXPECT_EQ(tab.cardTitle(), QStringLiteral("Trying again"));
    EXPECT_EQ(tab.cardButton()->text(), QStringLiteral("Retrying…"));
    EXPECT_FALSE(tab.cardButton()->isEnabled());
}

TEST(SummaryTabViewTest, TheWritingCardMovesOnEveryThirtySeconds) {
    NotePagesRig rig;
    SummaryTabView::Inputs inputs = summaryInputs(QStringLiteral("n1"), std::nullopt);
    inputs.summaryGenerating = true;
    inputs.meetingEndedAt = rig.clock.now().addSecs(-100);
    SummaryTabView tab(inputs, rig.environment);
    tab.show();
    const auto progressAt = [&](qint64 ago) {
        return SummaryProgress::resolve(rig.clock.now().addSecs(-ago), rig.clock.now(), rig.defaults);
    };
    EXPECT_FALSE(progressAt(100)->isTakingLong());
    EXPECT_EQ(tab.cardTitle(), progressAt(100)->title(rig.defaults));
    EXPECT_EQ(tab.cardDetail(), progressAt(100)->endedText());
    rig.clock.advance(79); // 179 s after the end: the short texts still
    EXPECT_EQ(tab.cardTitle(), progressAt(100)->title(rig.defaults));
    rig.clock.advance(11); // the tick at 90 s
    ASSERT_TRUE(progressAt(190)->isTakingLong());
    EXPECT_EQ(tab.cardTitle(), progressAt(190)->title(rig.defaults));
    EXPECT_EQ(tab.cardDetail(), progressAt(190)->endedText());

    tab.hide();
    EXPECT_EQ(rig.clock.sleeperCount(), 0) << "no tick runs while the card is not shown";
}

TEST(SummaryTabViewTest, OnlyASummaryArrivingForTheOpenNoteFadesAndFlagsKeepTheReadersPlace) {
    NotePagesRig rig;
    SummaryTabView tab(summaryInputs(QStringLiteral("n1"), std::nullopt), rig.environment);
    tab.resize(800, 600);
    tab.show();
    EXPECT_FALSE(tab.isFading());

    QString longSummary;
    for (int line = 0; line < 80; ++line) {
        longSummary += QStringLiteral("- Point %1 of the meeting\n").arg(line);
    }
    tab.setInputs(summaryInputs(QStringLiteral("n1"), longSummary));
    EXPECT_EQ(tab.content(), Content::summary);
    EXPECT_TRUE(tab.isFading()) << "arrived while the note was open";
    QElapsedTimer waited;
    waited.start();
    while (tab.isFading() && waited.elapsed() < 5000) {
        QTest::qWait(20);
    }
    EXPECT_FALSE(tab.isFading()) << "the opacity effect goes once the fade is over";

    // Another summary with text for the same note: no fade; another note: none either.
    SummaryTabView::Inputs same =
        summaryInputs(QStringLiteral("n1"), longSummary + QStringLiteral("- More\n"));
    tab.setInputs(same);
    EXPECT_FALSE(tab.isFading());

    // A flag change keeps the selection and the scroll position.
    QTextCursor cursor = tab.textView()->textCursor();
    cursor.setPosition(3);
    cursor.setPosition(12, QTextCursor::KeepAnchor);
    tab.textView()->setTextCursor(cursor);
    tab.textView()->verticalScrollBar()->setValue(tab.textView()->verticalScrollBar()->maximum() / 2);
    const int scrolled = tab.textView()->verticalScrollBar()->value();
    const int parsesBefore = static_cast<int>(tab.blocks().size());
    same.summaryGenerating = true;
    same.summaryFailed = true;
    tab.setInputs(same);
    EXPECT_EQ(tab.textView()->textCursor().selectionStart(), 3);
    EXPECT_EQ(tab.textView()->textCursor().selectionEnd(), 12);
    EXPECT_EQ(tab.textView()->verticalScrollBar()->value(), scrolled);
    EXPECT_EQ(static_cast<int>(tab.blocks().size()), parsesBefore);

    tab.setInputs(summaryInputs(QStringLiteral("n2"), std::nullopt));
    tab.setInputs(summaryInputs(QStringLiteral("n3"), longSummary));
    EXPECT_FALSE(tab.isFading()) << "a newly selected note shows at once";
}

} // namespace
} // namespace corvel
