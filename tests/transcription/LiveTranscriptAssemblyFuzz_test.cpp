/*
 * Holds the incremental LiveTranscriptAssembly to a plain reference model by feeding both the same
 * random frames and comparing their answers. The reference keeps all finals, the latest partials
 * and the held words, and builds the turns anew for each frame, borrowing the assembly's own
 * static helpers for inserting, releasing and turn building. So the comparison finds errors in the
 * incremental path, while an error in a shared helper can hide on both sides. The last test checks
 * text equivalence with hand-picked strings.
 */
#include "transcription/LiveTranscriptAssembly.h"

#include <QRandomGenerator>

#include <gtest/gtest.h>

namespace corvel {
namespace {

using Token = RealtimeFrame::Token;
using A = LiveTranscriptAssembly;

// The assembly as the rules state it: every frame rebuilds the shown turns from all tokens.
class RebuildEveryFrame {
public:
    RebuildEveryFrame(double resumeFrom, const QList<SpeakerTurn>& held)
        : resumeFrom_(resumeFrom)
        , held_(A::tokens(held)) {}

    std::optional<TranscriptionOutput> handle(const QList<Token>& tokens) {
        // An empty frame changes nothing, not even the partials, which any other frame replaces.
        if (tokens.isEmpty())
            return std::nullopt;
        std::vector<Token> partials;
        for (const Token& token : tokens) {
            // A token ending exactly at the resume point is dropped too; one without an end time
            // is kept, since nothing shows that it is over.
            if (token.endTime && *token.endTime <= resumeFrom_)
                continue;
            if (token.isFinal)
                A::insertByTime(finals_, token);
            else
                partials.push_back(token);
        }
        partials_ = partials;
        A::releaseHeld(held_, finals_, partials_);
        // The order of insertion decides ties: insertByTime puts a token after those with the same
        // start, so finals come before held words and held words before partials.
        std::vector<Token> shown = finals_;
        for (const Token& token : held_)
            A::insertByTime(shown, token);
        for (const Token& token : partials_)
            A::insertByTime(shown, token);
        const QList<SpeakerTurn> turns = A::turns(shown);
        QStringList texts;
        for (const SpeakerTurn& turn : turns)
            texts.append(turn.text);
        const QString rendered = texts.join(QLatin1Char('\n'));
        // Composed and decomposed spellings of the same text count as no change, and rendered_
        // then keeps the older spelling. As rendered_ starts empty, a first frame without visible
        // text gives nothing either.
        if (rendered.normalized(QString::NormalizationForm_C) ==
            rendered_.normalized(QString::NormalizationForm_C))
            return std::nullopt;
        rendered_ = rendered;
        return A::output(turns);
    }

    QList<SpeakerTurn> finalTurns() const { return A::turns(finals_); }

private:
    double resumeFrom_;
    std::vector<Token> finals_;
    std::vector<Token> partials_;
    std::vector<Token> held_;
    QString rendered_;
};

Token randomToken(QRandomGenerator& random, double& clock, bool isFinal) {
    static const std::vector<std::optional<QString>> speakers{QStringLiteral("S1"),
                                                              QStringLiteral("S2"),
                                                              QStringLiteral(" S1 "),
                                                              std::nullopt,
                                                              QStringLiteral("  "),
                                                              QString::fromUtf8("Ren\xc3\xa9"),
                                                              QString::fromUtf8("Rene\xcc\x81")};
    static const std::vector<QString> texts{QStringLiteral(" word"),
                                            QStringLiteral(" "),
                                            QString(),
                                            QString::fromUtf8(" caf\xc3\xa9"),
                                            QString::fromUtf8("e\xcc\x81"),
                                            QStringLiteral(" x"),
                                            QStringLiteral("\n")};
    // clock moves only in the last branch, 18 shapes out of 20, so late tokens do not pull the
    // following ones back.
    double start = clock;
    const quint32 shape = random.bounded(20);
    if (shape == 0)
        start = clock - random.bounded(30.0); // a late token, far back
    else if (shape == 1)
        start = clock - random.bounded(2.0); // slightly out of order
    else
        clock += random.bounded(0.6);
    // Braced initialisers run left to right, which fixes the order of the draws and makes a seed
    // repeatable.
    Token token{texts[random.bounded(static_cast<quint32>(texts.size()))], start, start + random.bounded(0.5),
                speakers[random.bounded(static_cast<quint32>(speakers.size()))], isFinal};
    if (random.bounded(40) == 0)
        token.startTime.reset();
    if (random.bounded(40) == 0)
        token.endTime.reset();
    return token;
}

TEST(LiveTranscriptAssemblyFuzz, FoldingGivesWhatRebuildingGives) {
    for (quint32 seed = 1; seed <= 16; ++seed) {
        QRandomGenerator random(seed);
        QList<SpeakerTurn> held;
        double clock = 5;
        for (int i = 0; i < static_cast<int>(random.bounded(12)); ++i) {
            const Token t = randomToken(random, clock, false);
            held.append({t.speaker.value_or(QString()), t.text, t.startTime, t.endTime});
        }
        // The held words start around 5 s; beginning again at 0 lets the live tokens start before
        // them and climb past them.
        clock = 0;
        const double resumeFrom = random.bounded(3) == 0 ? 2.0 : 0.0;
        A assembly(resumeFrom, 48000, held);
        RebuildEveryFrame reference(resumeFrom, held);
        for (int frame = 0; frame < 300; ++frame) {
            QList<Token> tokens;
            const int finals = static_cast<int>(random.bounded(4));
            for (int i = 0; i < finals; ++i)
                tokens.append(randomToken(random, clock, true));
            // Partials advance a copy of the clock, so the finals of the next frame cover the same
            // stretch again.
            double partialClock = clock;
            const int partials = static_cast<int>(random.bounded(6));
            for (int i = 0; i < partials; ++i)
                tokens.append(randomToken(random, partialClock, false));
            // Stops at the first difference, because the two states have parted and later
            // mismatches would say nothing new; seed and frame name the case to repeat.
            ASSERT_EQ(assembly.handleTokens(tokens, std::nullopt), reference.handle(tokens))
                << "seed " << seed << " frame " << frame;
            if (frame % 50 == 0) {
                ASSERT_EQ(assembly.finalTurns(), reference.finalTurns())
                    << "seed " << seed << " frame " << frame;
            }
        }
        ASSERT_EQ(assembly.finalTurns(), reference.finalTurns()) << "seed " << seed;
    }
}

TEST(LiveTranscriptAssembly, CanonicalEquivalenceAcrossTheDifferingStretchOnly) {
    // The two differ only in one precomposed letter against e plus U+0301, between a common start
    // and a common rest.
    const QString composed = QString::fromUtf8("one\ncaf\xc3\xa9 two\nthree");
    const QString decomposed = QString::fromUtf8("one\ncafe\xcc\x81 two\nthree");
    EXPECT_TRUE(A::equivalent(composed, decomposed));
    EXPECT_FALSE(A::equivalent(composed, QString::fromUtf8("one\ncafe two\nthree")));
    EXPECT_FALSE(A::equivalent(QStringLiteral("a\nb"), QStringLiteral("a\nb\nc")));
    EXPECT_TRUE(A::equivalent(QString::fromUtf8("e\xcc\x81"), QString::fromUtf8("\xc3\xa9")));
}

} // namespace
} // namespace corvel
