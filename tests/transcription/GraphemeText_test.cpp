/*
 * Checks that strings are counted, cut and split by grapheme cluster, the character a reader sees,
 * and not by UTF-16 unit. The shared samples stress this: the family takes 8 QChar units but
 * counts 1, and the two flags take 8 units but count 2. Expected pieces are built from the same
 * samples, so a cut inside a cluster shows up as a mismatch.
 */
#include "transcription/GraphemeText.h"

#include <gtest/gtest.h>

using namespace corvel;

namespace {

const QString kFamily = QStringLiteral("\U0001F468\u200D\U0001F469\u200D\U0001F467"); // ZWJ sequence
const QString kFlags = QStringLiteral("\U0001F1EE\U0001F1E9\U0001F1EC\U0001F1E7");    // two flags
const QString kAccent = QStringLiteral("e\u0301");                                    // combining mark

} // namespace

TEST(GraphemeTextTest, CountsWhatPeopleSeeAsOneCharacter) {
    EXPECT_EQ(grapheme::length(kFamily), 1);
    EXPECT_EQ(grapheme::length(kFlags), 2);
    EXPECT_EQ(grapheme::length(kAccent), 1);
    // CR LF is one cluster, so this is a, CR LF, b; in the reverse order below the two break apart
    // and give 4.
    EXPECT_EQ(grapheme::length(QStringLiteral("a\r\nb")), 3);
    EXPECT_EQ(grapheme::length(QStringLiteral("a\n\rb")), 4);
    EXPECT_EQ(grapheme::length(QStringLiteral("plain")), 5);
    EXPECT_EQ(grapheme::length(QString()), 0);
    // A flag right after an emoji is still one character, and an odd regional indicator stands alone.
    EXPECT_EQ(grapheme::length(QString(kFamily + kFlags)), 3);
    // kFlags.left(2) is one regional indicator, a surrogate pair: 1 emoji + 2 flags + 1 lone
    // indicator make 4.
    EXPECT_EQ(grapheme::length(QString(QStringLiteral("\U0001F468") + kFlags + kFlags.left(2))), 4);
}

TEST(GraphemeTextTest, TakesTheLastClustersWithoutCuttingOne) {
    const QString text = QStringLiteral("ab") + kFamily + kAccent + kFlags;
    EXPECT_EQ(grapheme::right(text, 2), kFlags);
    EXPECT_EQ(grapheme::right(text, 3), kAccent + kFlags);
    EXPECT_EQ(grapheme::right(text, 4), kFamily + kAccent + kFlags);
    // Asking for more clusters than the text has gives the whole text.
    EXPECT_EQ(grapheme::right(text, 100), text);
    EXPECT_EQ(grapheme::right(text, 0), QString());
    EXPECT_EQ(grapheme::right(QStringLiteral("x\r\n"), 1), QStringLiteral("\r\n"));
    EXPECT_EQ(grapheme::right(QStringLiteral("hello"), 3), QStringLiteral("llo"));
}

TEST(GraphemeTextTest, SplitsIntoPiecesOfAFixedWidthAndReportsTheLength) {
    const struct {
        QString text;
        qsizetype width;
        QList<QString> pieces;
        qsizetype length;
    } cases[] = {
        {QStringLiteral("abcdefg"),
         3,
         {QStringLiteral("abc"), QStringLiteral("def"), QStringLiteral("g")},
         7},
        {QStringLiteral("abcdef"), 3, {QStringLiteral("abc"), QStringLiteral("def")}, 6},
        {QStringLiteral("abc"), 3, {QStringLiteral("abc")}, 3},
        {QString(), 3, {QString()}, 0},
        {QStringLiteral("a\r\nbc"), 2, {QStringLiteral("a\r\n"), QStringLiteral("bc")}, 4},
        {kFamily + kAccent + QStringLiteral("x"), 2, {kFamily + kAccent, QStringLiteral("x")}, 3},
        {kFlags, 1, {kFlags.left(4), kFlags.mid(4)}, 2},
    };
    for (const auto& c : cases) {
        // Starts at -1 so that a split that leaves the length unset fails, even for the empty
        // text, whose length is 0 though it gives one empty piece.
        qsizetype length = -1;
        EXPECT_EQ(grapheme::split(c.text, c.width, &length), c.pieces) << c.text.toStdString();
        EXPECT_EQ(length, c.length) << c.text.toStdString();
    }
}
