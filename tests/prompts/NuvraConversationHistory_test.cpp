/*
 * Checks how past runs and chat messages are packed into a history under two budgets, one for
 * recent turns kept as turns and one for older turns shortened to memory lines. The helpers date
 * their data in minutes from one fixed start, and history() fills in the usual budgets. Packing
 * starts from the newest turn, while the turns and memory lines come out oldest first. The usage
 * values checked are the turn count, the characters used, the budget, and then flags for
 * summarised memory, a clipped newest turn and omitted memory, in that order.
 */
#include "prompts/NuvraConversationHistory.h"

#include <gtest/gtest.h>

using namespace corvel;

namespace {

const QDateTime kStart(QDate(2026, 2, 3), QTime(10, 0), Qt::UTC);

// Runs get the same date unless a minute is given, so in tests that leave it out the order of the
// list decides which run is newest.
ReusablePromptRun run(const QString& prompt, const QString& result, int minute = 0,
                      NuvraRunKind kind = NuvraRunKind::Question) {
    ReusablePromptRun value;
    value.id = QUuid::createUuid();
    value.kind = kind;
    value.prompt = prompt;
    value.result = result;
    value.createdAt = kStart.addSecs(60 * minute);
    return value;
}

// The id comes from the minute alone, so two messages of the same minute share it, and only their
// place in the list tells them apart.
APINoteChatTurn message(APINoteChatTurn::Role role, const QString& content, int minute) {
    return APINoteChatTurn{QStringLiteral("m%1").arg(minute), role, content, kStart.addSecs(60 * minute)};
}

NuvraConversationHistorySnapshot history(const QList<ReusablePromptRun>& runs, int maximum = 16000,
                                         int memory = 4000) {
    return NuvraConversationHistory::snapshot(runs, maximum, memory);
}

} // namespace

TEST(NuvraConversationHistoryTest, NothingGivesAnEmptyHistoryWithTheBudget) {
    EXPECT_EQ(history({}),
              (NuvraConversationHistorySnapshot{{std::nullopt, {}}, {0, 0, 16000, false, false, false}}));
    // Negative budgets are raised to zero instead of being reported as they came.
    EXPECT_EQ(history({}, -5, -5).usage.maximumCharacters, 0);
}

TEST(NuvraConversationHistoryTest, RecentTurnsAreTrimmedAndBlankRunsLeftOut) {
    const NuvraConversationHistorySnapshot snapshot =
        history({run(QStringLiteral("  First? "), QStringLiteral(" One.\n")),
                 run(QStringLiteral("Pending?"), QStringLiteral("  ")),
                 run(QStringLiteral(" "), QStringLiteral("orphan")),
                 run(QStringLiteral("Second?"), QStringLiteral("Two."))});
    EXPECT_EQ(snapshot.context.recentTurns,
              (QList<NuvraConversationTurn>{{QStringLiteral("First?"), QStringLiteral("One.")},
                                            {QStringLiteral("Second?"), QStringLiteral("Two.")}}));
    // The count is taken after trimming: 6 + 4 for the first turn and 7 + 4 for the second make
    // 21. A run lacking either its question or its answer adds nothing.
    EXPECT_EQ(snapshot.usage, (NuvraConversationUsage{2, 21, 16000, false, false, false}));
}

TEST(NuvraConversationHistoryTest, ANewestTurnTooLongIsClippedToFit) {
    // The turn has 20000 characters for a budget of 16000. The question of 50 stays whole and the
    // answer gets the rest, 16000 - 50 = 15950.
    const NuvraConversationHistorySnapshot longAnswer =
        history({run(QString(50, QLatin1Char('q')), QString(19950, QLatin1Char('a')))});
    ASSERT_EQ(longAnswer.context.recentTurns.size(), 1);
    EXPECT_EQ(longAnswer.context.recentTurns.first().user.size(), 50);
    EXPECT_EQ(longAnswer.context.recentTurns.first().assistant.size(), 15950);
    EXPECT_EQ(longAnswer.usage, (NuvraConversationUsage{1, 16000, 16000, false, true, false}));

    // A long question may take only half the budget, 8000. The answer of 3000 fits in the other
    // half, and the 5000 left over are not handed back to the question, so 11000 are used.
    const NuvraConversationHistorySnapshot longQuestion =
        history({run(QString(30000, QLatin1Char('q')), QString(3000, QLatin1Char('a')))});
    EXPECT_EQ(longQuestion.context.recentTurns.first().user.size(), 8000);
    EXPECT_EQ(longQuestion.context.recentTurns.first().assistant.size(), 3000);
    EXPECT_EQ(longQuestion.usage.usedCharacters, 11000);
}

TEST(NuvraConversationHistoryTest, OlderTurnsBecomeClippedMemoryLinesUntilTheMemoryIsFull) {
    // Newest first: a short turn fits; the next does not, so it and everything older go to memory,
    // even the short oldest one.
    const QList<ReusablePromptRun> runs{run(QStringLiteral("old?"), QStringLiteral("tiny")),
                                        run(QString(300, QLatin1Char('u')), QString(300, QLatin1Char('v'))),
                                        run(QString(10, QLatin1Char('n')), QString(10, QLatin1Char('m')))};
    // The newest turn takes 20 of the 100. The next needs 600 and stops the search, so the oldest
    // goes to memory although its 8 characters would fit in the remaining 80.
    const NuvraConversationHistorySnapshot snapshot = history(runs, 100, 4000);
    EXPECT_EQ(snapshot.context.recentTurns.size(), 1);
    // In memory a question is cut to 160 characters and an answer to 240. With "User: " (6) and
    // the line break plus "Assistant: " (12), a full entry has 6 + 160 + 12 + 240 = 418; the blank
    // line between entries adds 2.
    const QString clipped = QStringLiteral("User: ") + QString(160, QLatin1Char('u')) +
                            QStringLiteral("\nAssistant: ") + QString(240, QLatin1Char('v'));
    EXPECT_EQ(snapshot.context.olderMemory,
              QStringLiteral("User: old?\nAssistant: tiny") + QStringLiteral("\n\n") + clipped);
    EXPECT_EQ(snapshot.usage, (NuvraConversationUsage{1, 20, 100, true, false, false}));

    // Lines of 418 characters: the second and third cost 420 each, so 1250 holds two and 1258 all three.
    const QList<ReusablePromptRun> three{run(QString(300, QLatin1Char('a')), QString(300, QLatin1Char('b'))),
                                         run(QString(300, QLatin1Char('c')), QString(300, QLatin1Char('d'))),
                                         run(QString(300, QLatin1Char('e')), QString(300, QLatin1Char('f')))};
    // A budget of 1 leaves no room for even a clipped turn, so all three runs go to memory and the
    // clipped flag stays false.
    const NuvraConversationHistorySnapshot full = history(three, 1, 1250);
    EXPECT_EQ(full.usage, (NuvraConversationUsage{0, 0, 1, true, false, true}));
    EXPECT_EQ(full.context.olderMemory->count(QStringLiteral("User: ")), 2);
    EXPECT_EQ(history(three, 1, 1258).usage.hasOmittedMemory, false);

    // Overflow before any line: the one line is cut to the room.
    const NuvraConversationHistorySnapshot cut = history(three, 0, 30);
    // The label takes 6 of the 30 characters, which leaves 24 for the question. Memory is filled
    // from the newest run, so that is the one that survives.
    EXPECT_EQ(cut.context.olderMemory, QStringLiteral("User: ") + QString(24, QLatin1Char('e')));
    EXPECT_TRUE(cut.usage.hasOmittedMemory && cut.usage.hasSummarizedMemory);
}

TEST(NuvraConversationHistoryTest, WithAChatTheMessagesAndPromptRunsMakeTheTurnsInDateOrder) {
    using Role = APINoteChatTurn::Role;
    const QList<ReusablePromptRun> runs{
        run(QStringLiteral("asked"), QStringLiteral("answered"), 1),
        run(QStringLiteral("Recap it"), QStringLiteral("Recap."), 5, NuvraRunKind::ReusablePrompt),
        run(QStringLiteral("Tie"), QStringLiteral("at three"), 3, NuvraRunKind::ReusablePrompt)};
    // The list of runs above is out of date order on purpose, and two messages share minute 3 with
    // one of them.
    const QList<APINoteChatTurn> chat{message(Role::user, QStringLiteral("Hi "), 2),
                                      message(Role::assistant, QStringLiteral("Hello"), 3),
                                      message(Role::assistant, QStringLiteral("Also"), 3)};
    const NuvraConversationHistorySnapshot snapshot =
        NuvraConversationHistory::snapshot(runs, chat, 16000, 4000);
    // The question run of minute 1 is left out, because with a chat the messages stand for the
    // questions. An assistant message with no user message before it gets an empty question, and
    // at minute 3 the messages come before the run. Chat text is not trimmed, so "Hi " keeps its
    // space.
    EXPECT_EQ(snapshot.context.recentTurns,
              (QList<NuvraConversationTurn>{{QStringLiteral("Hi "), QStringLiteral("Hello")},
                                            {QString(), QStringLiteral("Also")},
                                            {QStringLiteral("Tie"), QStringLiteral("at three")},
                                            {QStringLiteral("Recap it"), QStringLiteral("Recap.")}}));

    // An empty chat: question runs give nothing; without a chat the runs alone are the history.
    EXPECT_EQ(NuvraConversationHistory::snapshot(runs, QList<APINoteChatTurn>{}, 16000, 4000)
                  .context.recentTurns.size(),
              2);
    // An absent chat is not the same as an empty one: only the absent one lets question runs back
    // in.
    EXPECT_EQ(NuvraConversationHistory::snapshot(runs, std::nullopt, 16000, 4000), history(runs));
}

TEST(NuvraConversationHistoryTest, LengthsAreCountedInGraphemeClusters) {
    // Three emoji and two joiners are 8 UTF-16 units but one cluster. Two families and two
    // accented letters therefore count as 4, just the budget, where counting units would give 20
    // and force a cut.
    const QString family = QStringLiteral("\U0001F468\u200D\U0001F469\u200D\U0001F467");
    const NuvraConversationHistorySnapshot snapshot =
        history({run(family + family, QStringLiteral("e\u0301e\u0301"))}, 4);
    EXPECT_EQ(snapshot.usage, (NuvraConversationUsage{1, 4, 4, false, false, false}));
}
