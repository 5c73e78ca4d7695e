/*
 * Checks which content the summary tab chooses and how a long summary reaches it without holding
 * up the main thread. The host hands over its state as Inputs, at construction or through
 * setInputs, and the tab shows a summary, a card or nothing. A summary that is long, or that comes
 * with many speaker turns, is read on the thread pool, and its blocks arrive through resumed
 * coroutines, so a test must let the event loop run before it expects them. The expected blocks
 * come from reading the same inputs directly, and a helper waits until no such work is left.
 */
#include "ui/detail/SummaryTabView.h"

#include "assistant/SummaryEvidenceLink.h"
#include "assistant/SummaryMarkdownFormatter.h"
#include "assistant/SummaryProgress.h"
#include "foundation/AsyncResult.h"
#include "foundation/LocalizationSupport.h"
#include "ui/design/CorvelActivityIndicator.h"
#include "ui/design/CorvelButton.h"
#include "ui/design/SelectableSummaryTextView.h"

#include "NotePagesRig.h"
#include "support/PoolHold.h"

#include <QApplication>
#include <QClipboard>
#include <QElapsedTimer>
#include <QMimeData>
#include <QScrollBar>
#include <QTest>
#include <QTextCursor>
#include <QThreadPool>

#include <gtest/gtest.h>

namespace corvel {
namespace {

using notepages::NotePagesRig;
using Content = SummaryTabView::Content;

// AI is switched on and the inputs not set here keep their defaults. Inputs with the same id count
// as the same note, which decides whether an arriving summary fades in.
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
    // The rows give the order of choice: text in the summary wins over every flag, and a failure
    // wins over writing. A summary of nothing but whitespace counts as none. Without AI, writing
    // and processing show nothing, while a failure keeps its card and loses just the button.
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
        // Both callbacks are set in every case, so a card without a button lacks it because of its
        // state and not for want of a callback.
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
        // The indicator may be null when no work runs. When work runs it must exist, be visible
        // and turn; in the other cases it is enough that one of these fails.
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
    // The click by itself just calls the host. It is the host's isRetryingSummary that changes the
    // texts and disables the button, with summaryFailed still set.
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
    // Resolves the progress of a meeting that ended the given number of seconds before the clock's
    // present time, which moves on. After 90 s, progressAt(190) describes the real end again,
    // since 100 + 90 = 190.
    const auto progressAt = [&](qint64 ago) {
        return SummaryProgress::resolve(rig.clock.now().addSecs(-ago), rig.clock.now(), rig.defaults);
    };
    EXPECT_FALSE(progressAt(100)->isTakingLong());
    EXPECT_EQ(tab.cardTitle(), progressAt(100)->title(rig.defaults));
    EXPECT_EQ(tab.cardDetail(), progressAt(100)->endedText());
    rig.clock.advance(79); // 179 s after the end: the short texts still
    // The end this helper assumes now lies 79 s after the real one, so it serves for the short
    // title and endedText is not compared.
    EXPECT_EQ(tab.cardTitle(), progressAt(100)->title(rig.defaults));
    // 79 + 11 = 90 s after opening, the third of the 30 s ticks. A card that did not tick would
    // still hold its first texts.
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
    // The fade runs in real time and not on the rig's clock, so the event loop must turn here. The
    // 5 s limit turns a fade that does not end into a failed check instead of a hang.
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
    // The first call sets the anchor and KeepAnchor moves just the cursor, which selects from 3 to
    // 12. With the scroll bar at half its range, a rebuilt document would show as a lost selection
    // or a jump to the top.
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

    // Passing through a note without a summary makes the next step go from none to one, the same
    // change that faded above. The id differs between n2 and n3, and that must prevent the fade.
    tab.setInputs(summaryInputs(QStringLiteral("n2"), std::nullopt));
    tab.setInputs(summaryInputs(QStringLiteral("n3"), longSummary));
    EXPECT_FALSE(tab.isFading()) << "a newly selected note shows at once";
}

// A summary well past what the tab parses on the main thread: list items with evidence markers, one
// paragraph far longer than a laid-out paragraph, and a last line to look for.
QString largeSummary(int items, const QString& last = QStringLiteral("The last decision.")) {
    QString text = QStringLiteral("## Decisions\n\n");
    for (int item = 0; item < items; ++item) {
        // The times run from 0 to 1740 s and start over: item 29 gets 29 * 60 = 1740, item 30 gets
        // 0 and item 31 gets 60. They stay inside the 30 turns and 1800 s that largeInputs
        // supplies.
        text += QStringLiteral("- Point %1 was agreed [corvel-target t=%2]\n").arg(item).arg(item % 30 * 60);
    }
    text += QStringLiteral("\n");
    // No line break is added between the words, so word0 to word1499 form one paragraph. The check
    // of the copied text relies on these names.
    for (int word = 0; word < 1500; ++word) {
        text += QStringLiteral("word%1 ").arg(word);
    }
    text += QStringLiteral("\n\n") + last + QStringLiteral("\n");
    return text;
}

SummaryTabView::Inputs largeInputs(const QString& id, const QString& summary) {
    SummaryTabView::Inputs inputs = summaryInputs(id, summary);
    inputs.speakerTurns = NotePagesRig::minuteTurns(30);
    inputs.duration = 1800;
    return inputs;
}

// What the main thread would have made of the whole summary.
QList<SummaryContentBlock> parsedHere(const SummaryTabView::Inputs& inputs) {
    // Evidence markers are checked against the turns and the duration before the Markdown is split
    // into blocks, so a change in any of the three inputs can change the result. The summary is
    // dereferenced and must hold a value.
    return SummaryMarkdownFormatter::parseBlocks(
        SummaryEvidenceLink::sanitizeMarkdown(*inputs.summary, inputs.speakerTurns, inputs.duration));
}

// Every parse handed to the pool has ended and every coroutine waiting for one has resumed, including
// a parse that a resumed coroutine handed on (the whole after the start).
bool parsesSettled() {
    // A round waits for the pool, then runs the event loop until no resumption is queued. If a
    // resumed coroutine has started another parse, a thread is active again and the next round
    // waits for it. A wait that takes over 30 s ends in false instead of a hang.
    for (int round = 0; round < 100; ++round) {
        if (!QThreadPool::globalInstance()->waitForDone(30000) ||
            !QTest::qWaitFor([] { return drainQueuedResumptions() == 0; }, 30000)) {
            return false;
        }
        if (QThreadPool::globalInstance()->activeThreadCount() == 0) {
            return true;
        }
    }
    return false;
}

TEST(SummaryTabViewTest, ALargeSummaryShowsItsStartFirstThenTheWholeWhereTheReaderWas) {
    NotePagesRig rig;
    const SummaryTabView::Inputs inputs = largeInputs(QStringLiteral("n1"), largeSummary(800));
    // The text must be well over the length read on the main thread, or the tab would have its
    // whole at once and the steps below would not occur.
    ASSERT_GT(inputs.summary->size(), SummaryTabView::kParseHereLength * 2);
    SummaryTabView tab(inputs, rig.environment);
    tab.resize(800, 600);
    tab.show();

    // Before any turn of the loop: an empty summary, no card.
    ASSERT_TRUE(tab.isParsing());
    EXPECT_EQ(tab.content(), Content::summary);
    EXPECT_EQ(tab.card(), nullptr);
    // Then the start, as a summary, with its evidence links already checked; the whole is read after it.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !tab.blocks().isEmpty(); }, 60000));
    // Blocks are there and the parse still runs: the moment between the start and the whole. No
    // event loop turn follows until the selection and scroll position are set, so the whole cannot
    // arrive in between.
    ASSERT_TRUE(tab.isParsing());
    EXPECT_EQ(tab.content(), Content::summary);
    const QList<SummaryContentBlock> whole = parsedHere(inputs);
    EXPECT_LT(tab.blocks().size(), whole.size());
    EXPECT_EQ(tab.blocks().front(), whole.front());
    // Block 0 is the heading and block 1 the list. Its first item carries a transcript link in
    // place of the marker, so the start has been through the evidence check as well.
    EXPECT_TRUE(tab.blocks()[1].items().front().contains(QStringLiteral("](corvel://transcript?t=")))
        << tab.blocks()[1].items().front().toStdString();
    const QString start = tab.textView()->document()->toPlainText();
    EXPECT_TRUE(start.contains(QStringLiteral("Point 3 was agreed")));
    EXPECT_FALSE(start.contains(QStringLiteral("The last decision.")));

    // The reader selects and scrolls in the start while the rest is parsed.
    QTextCursor cursor(tab.textView()->document());
    cursor.setPosition(40);
    cursor.setPosition(90, QTextCursor::KeepAnchor);
    tab.textView()->setTextCursor(cursor);
    tab.textView()->verticalScrollBar()->setValue(300);
    const QString selected = tab.textView()->textCursor().selectedText();

    // The end of the parse is not enough, because the text view reports separately when it holds
    // the complete text.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !tab.isParsing() && tab.textView()->isComplete(); }, 60000));
    EXPECT_EQ(tab.blocks(), whole);
    EXPECT_EQ(tab.content(), Content::summary);
    EXPECT_EQ(tab.textView()->textCursor().selectedText(), selected);
    EXPECT_EQ(tab.textView()->verticalScrollBar()->value(), 300);

    // Selecting all copies the whole summary, its long paragraph in one line.
    tab.textView()->selectAll();
    tab.textView()->copy();
    const QString copied = QApplication::clipboard()->mimeData()->text();
    EXPECT_TRUE(copied.endsWith(QStringLiteral("The last decision."))) << copied.right(80).toStdString();
    EXPECT_TRUE(copied.contains(QStringLiteral("word0 word1 ")));
    const qsizetype paragraph = copied.indexOf(QStringLiteral("word0 "));
    // "word1499" is 8 characters long, so its index plus 8 is the place right behind it. The first
    // line break after word0 must be there, with the trailing space gone.
    EXPECT_EQ(copied.indexOf(QLatin1Char('\n'), paragraph), copied.indexOf(QStringLiteral("word1499")) + 8)
        << "the paragraph breaks only at its end";
    EXPECT_TRUE(parsesSettled());
}

TEST(SummaryTabViewTest, AParseForWhatTheTabNoLongerShowsIsDropped) {
    NotePagesRig rig;
    const QString first = largeSummary(800, QStringLiteral("First summary's end."));
    const QString second = largeSummary(700, QStringLiteral("Second summary's end."));
    const struct {
        const char* name;
        SummaryTabView::Inputs next;
        QString lastLine; // of the text shown in the end, empty for none
    } cases[] = {
        {"another note with a short summary",
         summaryInputs(QStringLiteral("n2"), QStringLiteral("Short one.")), QStringLiteral("Short one.")},
        {"another note without a summary", summaryInputs(QStringLiteral("n2"), std::nullopt), QString()},
        {"the same note, its summary rewritten", largeInputs(QStringLiteral("n1"), second),
         QStringLiteral("Second summary's end.")},
        {"the same summary against other turns",
         [&] {
             // The id and the text stay the same, but there are 2 turns in place of 30. Markers
             // are checked against the turns, so blocks made for the old ones no longer apply.
             SummaryTabView::Inputs inputs = largeInputs(QStringLiteral("n1"), first);
             inputs.speakerTurns = NotePagesRig::minuteTurns(2);
             return inputs;
         }(),
         QStringLiteral("First summary's end.")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SummaryTabView tab(largeInputs(QStringLiteral("n1"), first), rig.environment);
        tab.resize(800, 600);
        tab.show();
        // The switch must come while the first parse is under way, or there would be no late
        // result to drop.
        ASSERT_TRUE(tab.isParsing());
        tab.setInputs(c.next);
        // This waits for the replaced parse too. Its blocks have then had their chance to arrive,
        // so finding the expected ones shows that the tab did not take them.
        ASSERT_TRUE(parsesSettled());
        ASSERT_TRUE(QTest::qWaitFor([&] { return !tab.isParsing() && tab.textView()->isComplete(); }, 60000));
        const QList<SummaryContentBlock> expected =
            c.next.summary ? parsedHere(c.next) : QList<SummaryContentBlock>();
        EXPECT_EQ(tab.blocks(), expected);
        if (c.lastLine.isEmpty()) {
            EXPECT_EQ(tab.content(), Content::empty);
        } else {
            EXPECT_EQ(tab.content(), Content::summary);
            EXPECT_TRUE(tab.textView()->document()->toPlainText().endsWith(c.lastLine));
        }
    }
}

TEST(SummaryTabViewTest, HiddenDuringTheParseTheTabStillGetsTheWholeSummary) {
    // The window hides a tab it leaves; one shown again shows the whole summary.
    NotePagesRig rig;
    const SummaryTabView::Inputs inputs = largeInputs(QStringLiteral("n1"), largeSummary(800));
    SummaryTabView tab(inputs, rig.environment);
    tab.show();
    ASSERT_TRUE(tab.isParsing());
    tab.hide();
    ASSERT_TRUE(parsesSettled());
    // The blocks were taken over while the tab was hidden. After it is shown again, just the text
    // view's part is left to wait for.
    EXPECT_FALSE(tab.isParsing());
    tab.show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return tab.textView()->isComplete(); }, 60000));
    EXPECT_EQ(tab.blocks(), parsedHere(inputs));
    EXPECT_TRUE(tab.textView()->document()->toPlainText().endsWith(QStringLiteral("The last decision.")));
}

TEST(SummaryTabViewTest, ATabDestroyedDuringTheParseEndsItsParseCleanly) {
    NotePagesRig rig;
    for (const bool shown : {true, false}) {
        SCOPED_TRACE(shown);
        auto tab = std::make_unique<SummaryTabView>(largeInputs(QStringLiteral("n1"), largeSummary(800)),
                                                    rig.environment);
        tab->setVisible(shown);
        ASSERT_TRUE(tab->isParsing());
        // The parse is pending both for a shown tab and for one that was never shown. A resumed
        // coroutine that still reached for the tab would touch freed memory.
        tab.reset();
        // The parse ends and its coroutine resumes without a tab to give the blocks to.
        EXPECT_TRUE(parsesSettled());
    }
}

TEST(SummaryTabViewTest, TheHostsMemoShowsAnUnchangedSummaryAtOnceInItsNextTab) {
    NotePagesRig rig;
    const auto memo = std::make_shared<SummaryTabView::Memo>();
    const SummaryTabView::Inputs inputs = largeInputs(QStringLiteral("n1"), largeSummary(800));
    const QList<SummaryContentBlock> whole = parsedHere(inputs);
    // A tab left during its parse still leaves the whole reading behind.
    {
        // This tab is destroyed at the end of the block with its parse pending. The result goes to
        // the shared memo, which the test holds on to as a host would, so it is there for the next
        // tab.
        SummaryTabView left(inputs, rig.environment, nullptr, memo);
        ASSERT_TRUE(left.isParsing());
    }
    ASSERT_TRUE(parsesSettled());

    SummaryTabView back(inputs, rig.environment, nullptr, memo);
    // No event loop turn lies between the constructor and this check, so the blocks must come from
    // the memo.
    EXPECT_FALSE(back.isParsing());
    EXPECT_EQ(back.blocks(), whole);
    back.resize(800, 600);
    back.show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return back.textView()->isComplete(); }, 60000));
    EXPECT_TRUE(back.textView()->document()->toPlainText().endsWith(QStringLiteral("The last decision.")));

    // Anything the blocks are made from changed: read again.
    SummaryTabView::Inputs otherTurns = inputs;
    otherTurns.speakerTurns = NotePagesRig::minuteTurns(2);
    // Each entry changes one thing against the first reading: the text, the note's id or the
    // turns. The id counts even though the second entry has the same text.
    const SummaryTabView::Inputs changes[] = {
        largeInputs(QStringLiteral("n1"), largeSummary(700)),
        largeInputs(QStringLiteral("n2"), *inputs.summary),
        otherTurns,
    };
    for (const SummaryTabView::Inputs& changed : changes) {
        SummaryTabView next(changed, rig.environment, nullptr, memo);
        EXPECT_TRUE(next.isParsing());
        ASSERT_TRUE(parsesSettled());
        EXPECT_EQ(next.blocks(), parsedHere(changed));
    }
    // A short summary is kept too.
    const SummaryTabView::Inputs shortOne =
        summaryInputs(QStringLiteral("n3"), QStringLiteral("- one\n- two"));
    SummaryTabView first(shortOne, rig.environment, nullptr, memo);
    SummaryTabView second(shortOne, rig.environment, nullptr, memo);
    EXPECT_EQ(second.blocks(), parsedHere(shortOne));
    EXPECT_EQ(second.content(), Content::summary);
}

// Checking evidence links indexes every turn: with many turns even a short summary is read on the
// pool, and the tab shows an empty summary (no card) until it is back.
TEST(SummaryTabViewTest, ASummaryOverManyTurnsIsReadOnThePoolAndShowsWholeInOrder) {
    NotePagesRig rig;
    // One turn over the limit for checking links on the main thread, so even the first summary,
    // which is short, goes to the pool.
    const QList<SpeakerTurn> turns = NotePagesRig::minuteTurns(SummaryTabView::kCheckHereTurns + 1);
    for (const QString& summary :
         {QStringLiteral("## Decisions\n\n- Ship it [corvel-target t=120]\n\nDone."), largeSummary(800)}) {
        SummaryTabView::Inputs inputs = summaryInputs(QStringLiteral("n1"), summary);
        inputs.speakerTurns = turns;
        inputs.duration = turns.size() * 60.0;
        // Must be taken before the tab is built. It keeps the pool from finishing the parse, so
        // the state before any result can be checked without a race; release then lets the parse
        // run.
        test::PoolHold reading;
        SummaryTabView tab(inputs, rig.environment);
        tab.resize(800, 600);
        tab.show();
        EXPECT_TRUE(tab.isParsing());
        EXPECT_EQ(tab.content(), Content::summary);
        EXPECT_EQ(tab.card(), nullptr);
        reading.release();
        ASSERT_TRUE(QTest::qWaitFor([&] { return !tab.isParsing() && tab.textView()->isComplete(); }, 60000));
        const QList<SummaryContentBlock> whole = parsedHere(inputs);
        EXPECT_EQ(tab.blocks(), whole);
        EXPECT_TRUE(whole[1].items().front().contains(QStringLiteral("](corvel://transcript?t=")));
        tab.textView()->selectAll();
        tab.textView()->copy();
        const QString copied = QApplication::clipboard()->mimeData()->text();
        EXPECT_TRUE(copied.startsWith(QStringLiteral("Decisions\n")));
        // The length tells the two summaries apart: the short one ends in "Done." and the large
        // one in the line that largeSummary adds last.
        EXPECT_TRUE(copied.endsWith(summary.size() > SummaryTabView::kParseHereLength
                                        ? QStringLiteral("The last decision.")
                                        : QStringLiteral("Done.")))
            << copied.right(40).toStdString();
        ASSERT_TRUE(parsesSettled());
    }
    // Destroyed while its start and its whole are both on the pool.
    SummaryTabView::Inputs inputs = summaryInputs(QStringLiteral("n1"), largeSummary(800));
    inputs.speakerTurns = turns;
    auto tab = std::make_unique<SummaryTabView>(inputs, rig.environment);
    ASSERT_TRUE(tab->isParsing());
    tab.reset();
    EXPECT_TRUE(parsesSettled());
}

} // namespace
} // namespace corvel
