/*
 * Pins the rules by which timed tokens become speaker turns, with small fixed inputs and exact
 * expected values. The static helpers are checked alone: turns and output, TurnFold and its
 * continuation, insertByTime, and the conversions between words and tokens. The other tests build
 * an assembly, feed frames through handleTokens and read back its final, partial and held tokens,
 * since what one frame leaves behind decides what the next one shows. Times are seconds, and tok
 * makes a final token without speaker unless told otherwise.
 */
#include "transcription/LiveTranscriptAssembly.h"
#include "transcription/TurnFold.h"

#include <gtest/gtest.h>

namespace corvel {
namespace {

using Token = RealtimeFrame::Token;
using A = LiveTranscriptAssembly;

Token tok(const char* text, std::optional<double> start, std::optional<double> end,
          std::optional<QString> speaker = std::nullopt, bool isFinal = true) {
    return {QString::fromUtf8(text), start, end, std::move(speaker), isFinal};
}

QStringList texts(const std::vector<Token>& tokens) {
    QStringList result;
    for (const Token& t : tokens)
        result.append(t.text);
    return result;
}

TEST(LiveTranscriptAssembly, TurnsJoinTokensWithTheirOwnSpacing) {
    const std::vector<Token> tokens{tok(" Hello", 0, 1, QStringLiteral("S1")),
                                    tok(" world", 1, 2, QStringLiteral("S1")),
                                    tok(" Bye", 2, 3, QStringLiteral("S2"))};
    // Each turn is trimmed as a whole, not token by token: " Hello" and " world" give "Hello
    // world". Its start comes from the first token and its end from the last, and output joins the
    // turns with one space.
    const QList<SpeakerTurn> turns = A::turns(tokens);
    const QList<SpeakerTurn> expected{{QStringLiteral("S1"), QStringLiteral("Hello world"), 0.0, 2.0},
                                      {QStringLiteral("S2"), QStringLiteral("Bye"), 2.0, 3.0}};
    EXPECT_EQ(turns, expected);
    EXPECT_EQ(A::output(turns).transcript, QStringLiteral("Hello world Bye"));
}

// Every split of a transcript between a fold and its continuation gives the turns of the whole fold:
// a turn under way at the split (unspoken speaker included) goes on in the continuation.
TEST(LiveTranscriptAssembly, AContinuationGoesOnFromTheTurnUnderWay) {
    const std::vector<Token> tokens{tok(" Hello", 0, 1, QStringLiteral("S1")), tok(" there", 1, 2),
                                    tok(" Hi", 2, 3, QStringLiteral("S2")),    tok(" again", 3, 4),
                                    tok(" Bye", 4, 5, QStringLiteral("S1")),   tok(" now", 5, 6)};
    const QList<SpeakerTurn> whole = A::turns(tokens);
    ASSERT_EQ(whole.size(), 3);
    // Runs from an empty head to an empty rest. At split 2, head has S1's turn still open and no
    // closed turn, so tail must already carry "Hello there"; at split 6, two turns are closed and
    // tail gives "Bye now" without any token added.
    for (size_t split = 0; split <= tokens.size(); ++split) {
        TurnFold head;
        for (size_t i = 0; i < split; ++i)
            head.add(tokens[i]);
        TurnFold tail = head.continuation();
        // The continuation takes over only the open turn; closed ones stay with head, or the sum
        // below would hold them twice.
        EXPECT_TRUE(tail.closedTurns().isEmpty());
        for (size_t i = split; i < tokens.size(); ++i)
            tail.add(tokens[i]);
        EXPECT_EQ(head.closedTurns() + tail.turns(), whole) << split;
    }
}

TEST(LiveTranscriptAssembly, SpeakerRules) {
    struct Case {
        const char* name;
        std::vector<Token> tokens;
        QList<SpeakerTurn> expected;
    };
    // Times and labels follow the tokens that carry text: the first one sets the label's spelling
    // and the start, even a missing start, and a later token without end leaves the known end in
    // place. An empty token counts for nothing, so S2 between two S1 tokens does not break the
    // turn.
    const std::vector<Case> cases{
        {"blanks around a label",
         {tok("a", 0, 1, QStringLiteral("S1")), tok("b", 1, 2, QStringLiteral("  S1 \n"))},
         {{QStringLiteral("S1"), QStringLiteral("ab"), 0.0, 2.0}}},
        {"no speaker joins the turn under way",
         {tok("a", 0, 1, QStringLiteral("S1")), tok("b", 1, 2)},
         {{QStringLiteral("S1"), QStringLiteral("ab"), 0.0, 2.0}}},
        {"first token without speaker",
         {tok("a", 0, 1)},
         {{QStringLiteral("Speaker"), QStringLiteral("a"), 0.0, 1.0}}},
        {"empty text splits nothing",
         {tok("a", 0, 1, QStringLiteral("S1")), tok("", 1, 2, QStringLiteral("S2")),
          tok("b", 2, 3, QStringLiteral("S1"))},
         {{QStringLiteral("S1"), QStringLiteral("ab"), 0.0, 3.0}}},
        {"whitespace-only turn dropped",
         {tok(" ", 0, 1, QStringLiteral("S1")), tok("b", 1, 2, QStringLiteral("S2"))},
         {{QStringLiteral("S2"), QStringLiteral("b"), 1.0, 2.0}}},
        {"start stays missing, end is the last one carried",
         {tok("a", std::nullopt, 1, QStringLiteral("S1")), tok("b", 1, std::nullopt, QStringLiteral("S1"))},
         {{QStringLiteral("S1"), QStringLiteral("ab"), std::nullopt, 1.0}}},
        {"canonically equivalent labels are one speaker",
         {tok("a", 0, 1, QString::fromUtf8("Ren\xc3\xa9")),
          tok("b", 1, 2, QString::fromUtf8("Rene\xcc\x81"))},
         {{QString::fromUtf8("Ren\xc3\xa9"), QStringLiteral("ab"), 0.0, 2.0}}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(A::turns(c.tokens), c.expected) << c.name;
}

TEST(LiveTranscriptAssembly, InsertionByTime) {
    std::vector<Token> tokens;
    // Arrival order is 3, 1, 2a, 2b: 1 moves ahead of 3, 2a goes between them, and 2b stays behind
    // 2a because an equal start is not passed.
    for (const auto& t : {tok("3", 3, 4), tok("1", 1, 2), tok("2a", 2, 3), tok("2b", 2, 3)})
        A::insertByTime(tokens, t);
    EXPECT_EQ(texts(tokens), (QStringList{"1", "2a", "2b", "3"}));
    A::insertByTime(tokens, tok("x", std::nullopt, std::nullopt));
    A::insertByTime(tokens, tok("0", 0, 1));
    EXPECT_EQ(texts(tokens), (QStringList{"1", "2a", "2b", "3", "x", "0"}))
        << "never passes an untimed token";
}

TEST(LiveTranscriptAssembly, DropsTokensEndingAtTheResumePoint) {
    A assembly(12.0, 48000, {});
    // old ends exactly at 12.0 and goes; new starts before 12 but ends after it and stays; open
    // has no end and stays. The result is in order of start, 11 before 11.5, not of arrival.
    assembly.handleTokens({tok("old", 11, 12.0), tok("new", 11.5, 12.01), tok("open", 11, std::nullopt)},
                          std::nullopt);
    EXPECT_EQ(texts(assembly.finalTokens()), (QStringList{"open", "new"}));
}

TEST(LiveTranscriptAssembly, PartialsAreReplacedOnlyByNonEmptyFrames) {
    A assembly(0, 48000, {});
    assembly.handleTokens({tok("p", 0, 1, {}, false)}, std::nullopt);
    EXPECT_EQ(texts(assembly.partialTokens()), QStringList{"p"});
    assembly.handleTokens({}, std::nullopt);
    EXPECT_EQ(texts(assembly.partialTokens()), QStringList{"p"});
    // This frame has a final but no partial, so the partial list becomes empty.
    assembly.handleTokens({tok("f", 0, 1)}, std::nullopt);
    EXPECT_TRUE(assembly.partialTokens().empty());
}

TEST(LiveTranscriptAssembly, EmitsOnlyWhenTheShownTextChanges) {
    A assembly(0, 48000, {});
    const auto first = assembly.handleTokens({tok("Hi", 0, 1, QStringLiteral("S1"), false)}, std::nullopt);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->transcript, QStringLiteral("Hi"));
    EXPECT_FALSE(assembly.handleTokens({tok("Hi", 0, 1.5, QStringLiteral("S2"), false)}, std::nullopt))
        << "a new label or time alone changes no text";
    const auto second = assembly.handleTokens(
        {tok("Hi", 0, 1, QStringLiteral("S1")), tok(" there", 1, 2, {}, false)}, std::nullopt);
    ASSERT_TRUE(second);
    EXPECT_EQ(second->transcript, QStringLiteral("Hi there"));
    EXPECT_TRUE(second->tokens.isEmpty());
}

TEST(LiveTranscriptAssembly, HeldWordsGiveWayToWhatIsHeardAgain) {
    QList<SpeakerTurn> held;
    for (int second = 0; second < 20; second += 2)
        held.append(
            {QStringLiteral("S1"), QStringLiteral(" h%1").arg(second), double(second), double(second + 2)});
    A assembly(0, 48000, held);
    const auto out = assembly.handleTokens(
        {tok(" n0", 0, 4, QStringLiteral("S1")), tok(" n4", 4, 8, QStringLiteral("S1"))}, std::nullopt);
    // The new tokens cover 0 to 8 s, so h0 to h6 go. h8 starts just where they end and stays.
    EXPECT_EQ(texts(assembly.heldTokens()), (QStringList{" h8", " h10", " h12", " h14", " h16", " h18"}));
    ASSERT_TRUE(out);
    EXPECT_EQ(out->transcript, QStringLiteral("n0 n4 h8 h10 h12 h14 h16 h18"));
}

TEST(LiveTranscriptAssembly, HeldWordsWithoutEndAreReleasedByTheFirstFrame) {
    A assembly(0, 48000,
               {{QString(), QStringLiteral("a"), 1.0, std::nullopt},
                {QString(), QStringLiteral("b"), 2.0, std::nullopt}});
    ASSERT_EQ(assembly.heldTokens().size(), 2u);
    // The new token starts 48 s or more after both held words, yet it releases them: without an
    // end time they are not kept past this frame.
    assembly.handleTokens({tok("x", 50, 51)}, std::nullopt);
    EXPECT_TRUE(assembly.heldTokens().empty());
}

TEST(LiveTranscriptAssembly, CatchUpHeardCountsFinalsBeforeTheLivePoint) {
    A assembly(0, 48000, {});
    // The live point is 60 s at 48000 bytes per second. b starts before it and counts with its
    // whole end, 61; c starts after it and moves only lastFinalEnd, to 62.
    assembly.handleTokens({tok("a", 5, 6), tok("b", 59, 61), tok("c", 61, 62)}, 60 * 48000);
    EXPECT_EQ(assembly.catchUpHeard(), 61);
    EXPECT_EQ(assembly.lastFinalEnd(), 62);
}

TEST(LiveTranscriptAssembly, WordsAndTokensConvert) {
    // words drops empty text, sorts by start, writes a missing speaker as an empty string and
    // keeps the leading blanks, which carry the word spacing.
    const QList<SpeakerTurn> words =
        A::words(std::vector<Token>{tok(" b", 2, 3), tok("", 0, 1), tok(" a", 1, 2, QStringLiteral("S"))});
    const QList<SpeakerTurn> expected{{QStringLiteral("S"), QStringLiteral(" a"), 1.0, 2.0},
                                      {QString(), QStringLiteral(" b"), 2.0, 3.0}};
    EXPECT_EQ(words, expected);
    // The way back turns the empty speaker into none and marks the tokens as not final.
    const std::vector<Token> back =
        A::tokens(words + QList<SpeakerTurn>{{QStringLiteral("S"), QStringLiteral("x"), std::nullopt, 1.0}});
    ASSERT_EQ(back.size(), 2u) << "a word without start is left out";
    EXPECT_EQ(back[0], tok(" a", 1, 2, QStringLiteral("S"), false));
    EXPECT_EQ(back[1], tok(" b", 2, 3, std::nullopt, false));
}

TEST(LiveTranscriptAssembly, OrderedByTimeIsStable) {
    QList<SpeakerTurn> turns;
    // The first pair fixes the element type for the plain braces after it. "one" and "one-b" share
    // a start, so only a stable sort is sure to keep them in this order.
    for (const auto& [label, start] : {std::pair{"five", 5.0}, {"one", 1.0}, {"three", 3.0}, {"one-b", 1.0}})
        turns.append({QString(), QString::fromUtf8(label), start, std::nullopt});
    QStringList order;
    for (const SpeakerTurn& turn : A::orderedByTime(turns))
        order.append(turn.text);
    EXPECT_EQ(order, (QStringList{"one", "one-b", "three", "five"}));
}

} // namespace
} // namespace corvel
