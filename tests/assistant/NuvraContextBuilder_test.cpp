/*
 * Pins down how NuvraContextBuilder cuts a transcript to a character budget. A transcript that
 * fits is sent whole; otherwise it is divided into passages, the last ones form a tail within the
 * recent budget, and the room left goes to earlier passages that share terms with the question or
 * stand just before the tail. Speaker turns supply the passages when one of them has text, else
 * the transcript itself does. The helpers build passages of known length and the exact layout
 * expected. The last test covers the word splitting in NuvraContextSelection::significantTerms().
 */
#include "assistant/NuvraContextBuilder.h"
#include "assistant/NuvraContextSelection.h"

#include <gtest/gtest.h>

using namespace corvel;

namespace {

const QDateTime kUpdated(QDate(2026, 2, 3), QTime(11, 30), Qt::UTC);

// A passage of exactly `length` characters: the words, then dots, which hold no terms.
QString passage(const QString& words, qsizetype length) {
    // Words longer than the length come back uncut. With "budget" and 100 the result is 6 letters
    // and 94 dots.
    QString text = words;
    while (text.size() < length) {
        text += QLatin1Char('.');
    }
    return text;
}

// Turns without a speaker, so each passage is the text alone.
QList<SpeakerTurn> turns(const QList<QString>& texts) {
    QList<SpeakerTurn> result;
    for (const QString& text : texts) {
        result.append({QString(), text, std::nullopt, std::nullopt});
    }
    return result;
}

QString joined(const QList<QString>& texts) {
    return texts.join(QStringLiteral("\n\n"));
}

// This layout is expected only when an earlier passage was taken. The headings and their line
// breaks add 55 characters to the passages.
QString withHeadings(const QList<QString>& earlier, const QString& tail) {
    return QStringLiteral("Earlier relevant discussion:\n") + joined(earlier) +
           QStringLiteral("\n\nMost recent discussion:\n") + tail;
}

} // namespace

TEST(NuvraContextBuilderTest, ATranscriptThatFitsIsSentWholeAndTrimmed) {
    // A body of 100 against a budget of 100 shows that the limit itself still fits. The whitespace
    // around it, Unicode spaces included, is neither sent nor counted.
    const QString body = passage(QStringLiteral("budget"), 100);
    const NuvraContextBuilder builder{100, 50};
    const NuvraContextSnapshot snapshot =
        builder.build(QStringLiteral("budget?"), QStringLiteral("\n \t") + body + QStringLiteral("\u2028 "),
                      {}, 7, kUpdated);
    EXPECT_EQ(snapshot, (NuvraContextSnapshot{body, 7, kUpdated, 100}));

    EXPECT_EQ(builder.build(QStringLiteral("q"), QStringLiteral(" \n\u00a0\u3000 "), {}, 2, kUpdated),
              (NuvraContextSnapshot{QString(), 2, kUpdated, 0}));
}

TEST(NuvraContextBuilderTest, ACandidateTooLongIsSkippedAndAShorterLowerOneStillTaken) {
    // c0 shares two terms, c1 one, c2 none but sits just before the tail; 60 characters of room.
    const QList<QString> texts{passage(QStringLiteral("budget review"), 100),
                               passage(QStringLiteral("Budget-talk"), 30), passage(QString(), 40),
                               passage(QStringLiteral("closing"), 100)};
    // The recent budget of 110 holds the last passage of 100 but not c2 as well, which would need
    // 142. c0 scores best but is longer than the room of 60. c1 takes 30 of it, and c2 would need
    // another 42 with its separator, 72 in all.
    const NuvraContextBuilder builder{240, 110};
    const NuvraContextSnapshot snapshot = builder.build(QStringLiteral("What about the BUDGET review?"),
                                                        joined(texts), turns(texts), 3, kUpdated);
    EXPECT_EQ(snapshot.transcript, withHeadings({texts.at(1)}, texts.at(3)));
    EXPECT_EQ(snapshot.originalCharacterCount, joined(texts).size());
    EXPECT_EQ(snapshot.transcriptVersion, 3);
}

TEST(NuvraContextBuilderTest, AQueryWithoutLongWordsCanOnlyTakeThePassageBeforeTheTail) {
    const QList<QString> texts{passage(QStringLiteral("budget review"), 100),
                               passage(QStringLiteral("Budget-talk"), 30), passage(QString(), 40),
                               passage(QStringLiteral("closing"), 100)};
    // No word of the question has four letters, so no passage can score by terms, and c2 is taken
    // only for its place before the tail.
    const NuvraContextBuilder builder{240, 110};
    EXPECT_EQ(
        builder.build(QStringLiteral("who are we?"), joined(texts), turns(texts), 1, kUpdated).transcript,
        withHeadings({texts.at(2)}, texts.at(3)));
}

TEST(NuvraContextBuilderTest, EarlierPassagesAppearInTranscriptOrder) {
    // c1 scores higher than c0 and is chosen first; both are shown in their own order.
    const QList<QString> texts{passage(QStringLiteral("launch"), 40),
                               passage(QStringLiteral("launch pricing"), 40), passage(QString(), 100),
                               passage(QStringLiteral("wrap"), 100)};
    // c0 and c1 need 40 + 2 + 40 = 82 together and both fit; c2 stands next to the tail but is 100
    // long and does not.
    const NuvraContextBuilder builder{270, 110};
    EXPECT_EQ(
        builder.build(QStringLiteral("launch pricing"), joined(texts), turns(texts), 1, kUpdated).transcript,
        withHeadings({texts.at(0), texts.at(1)}, texts.at(3)));
}

TEST(NuvraContextBuilderTest, WithoutRoomOrEarlierPassagesTheTailStandsAloneCutToTheBudget) {
    const QList<QString> texts{passage(QStringLiteral("budget review"), 100),
                               passage(QStringLiteral("Budget-talk"), 30), passage(QString(), 40),
                               passage(QStringLiteral("closing"), 100)};
    // The tail leaves no room: no earlier passage and no heading.
    EXPECT_EQ(NuvraContextBuilder({150, 110})
                  .build(QStringLiteral("budget"), joined(texts), turns(texts), 1, kUpdated)
                  .transcript,
              texts.at(3));
    // Everything fits the recent budget: the tail is the whole transcript, cut to its last 50.
    EXPECT_EQ(NuvraContextBuilder({50, 10000})
                  .build(QStringLiteral("budget"), joined(texts), turns(texts), 1, kUpdated)
                  .transcript,
              joined(texts).right(50));
}

TEST(NuvraContextBuilderTest, BlankTurnsAreSkippedAndABlankSpeakerGivesTheTextAlone) {
    const QList<SpeakerTurn> speakerTurns{{QStringLiteral(" Ann "), QStringLiteral(" hello there "), {}, {}},
                                          {QStringLiteral("  "), QStringLiteral("just text"), {}, {}},
                                          {QStringLiteral("Bob"), QStringLiteral(" \n "), {}, {}}};
    // The 500 letters exceed the budget of 200, so the turns are used instead, and the transcript
    // only supplies the original count.
    const NuvraContextSnapshot snapshot = NuvraContextBuilder{200, 10000}.build(
        QStringLiteral("q"), QString(500, QLatin1Char('z')), speakerTurns, 1, kUpdated);
    EXPECT_EQ(snapshot.transcript, QStringLiteral("Ann: hello there\n\njust text"));
    EXPECT_EQ(snapshot.originalCharacterCount, 500);
}

TEST(NuvraContextBuilderTest, WithOnlyBlankTurnsTheTranscriptIsCutAtBlankLinesAndLongPassagesSplit) {
    const QList<SpeakerTurn> blank{{QStringLiteral("Ann"), QStringLiteral("  "), {}, {}}};
    QString long2500;
    // A repeating alphabet makes a cut at the wrong place visible, which one repeated letter would
    // hide.
    for (int i = 0; i < 2500; ++i) {
        long2500 += QChar(u'a' + i % 26);
    }
    // 7000 / 3 = 2333: pieces of 2333 and 167, joined as passages.
    const NuvraContextSnapshot split =
        NuvraContextBuilder{2400, 7000}.build(QStringLiteral("q"), long2500, blank, 1, kUpdated);
    // The two pieces and their separator make 2502 characters, so the final cut to 2400 drops the
    // first 102.
    EXPECT_EQ(split.transcript,
              QString(long2500.left(2333) + QStringLiteral("\n\n") + long2500.mid(2333)).right(2400));

    const QString text1001 = long2500.left(1001);
    // In the first two rows a passage may hold a third of the recent budget, rounded down: 3002 /
    // 3 = 1000 splits 1001 characters into 1000 and 1, while 3003 / 3 = 1001 leaves them whole.
    // The split adds a separator, so the first row cuts 1003 characters to the last 1000.
    const struct {
        qsizetype recent;
        QString expected;
    } widths[] = {
        {3002, QString(text1001.left(1000) + QStringLiteral("\n\n") + text1001.right(1)).right(1000)},
        {3003, text1001.right(1000)},
        // The last passage alone is the tail, and the piece before it does not fit the room.
        {0, text1001.right(1)}};
    for (const auto& w : widths) {
        const QString& expected = w.expected;
        EXPECT_EQ(NuvraContextBuilder({1000, w.recent})
                      .build(QStringLiteral("q"), text1001, {}, 1, kUpdated)
                      .transcript,
                  expected)
            << w.recent;
    }

    // Paragraphs: the pieces between blank lines, trimmed, empty ones dropped.
    const QString paragraphs = QStringLiteral("first one\n\n \n\n  second one  \n\nthird");
    // The three paragraphs joined are 9 + 2 + 10 + 2 + 5 = 28 characters, so the last 20 begin at
    // the final letter of "first one".
    EXPECT_EQ(
        NuvraContextBuilder({20, 10000}).build(QStringLiteral("q"), paragraphs, {}, 1, kUpdated).transcript,
        QStringLiteral("first one\n\nsecond one\n\nthird").right(20));
}

TEST(NuvraContextBuilderTest, LengthsAreCountedInGraphemeClusters) {
    // Three emoji held together by zero-width joiners are one cluster of 8 code units. The flag
    // has 4, the accented e 2 and the line break 2, so the whole text is 24 code units but five
    // clusters.
    const QString family = QStringLiteral("\U0001F468\u200D\U0001F469\u200D\U0001F467");
    const QString flag = QStringLiteral("\U0001F1EE\U0001F1E9");
    const QString text = family + flag + QStringLiteral("e\u0301\r\n") + family;
    // Five clusters, many more code units: fits a budget of 5.
    EXPECT_EQ(NuvraContextBuilder({5, 5}).build(QStringLiteral("q"), text, {}, 1, kUpdated),
              (NuvraContextSnapshot{text, 1, kUpdated, 5}));
    // A budget of 3 keeps the last three clusters, never half of one.
    EXPECT_EQ(NuvraContextBuilder({3, 5}).build(QStringLiteral("q"), text, {}, 1, kUpdated).transcript,
              QStringLiteral("e\u0301\r\n") + family);
}

TEST(NuvraContextSelectionTest, SignificantTermsAreLowerCaseWordsOfFourOrMoreCharacters) {
    // The cluster count decides, not the code units: a, accented b and c are four code units but
    // three clusters, so they give no term. Repeats fall together in the set, so "roadmap,
    // ROADMAP!" gives one term, and "Q3" is too short.
    const struct {
        QString text;
        QSet<QString> terms;
    } cases[] = {
        {QStringLiteral("Budget-review"), {QStringLiteral("budget"), QStringLiteral("review")}},
        {QStringLiteral("who are we?"), {}},
        {QStringLiteral("Q3 2026 roadmap, ROADMAP!"), {QStringLiteral("2026"), QStringLiteral("roadmap")}},
        // Marks belong to words, and length is in clusters: "naïve" (six code units) is five.
        {QStringLiteral("nai\u0308ve"), {QStringLiteral("nai\u0308ve")}},
        {QStringLiteral("ab\u0301c"), {}},
        {QStringLiteral("ÜBER straße"), {QStringLiteral("über"), QStringLiteral("straße")}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(NuvraContextSelection::significantTerms(c.text), c.terms) << c.text.toStdString();
    }
}
