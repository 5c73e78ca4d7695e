/*
 * Checks the rules for naming and ordering meeting groups: how a typed name is trimmed and cut,
 * which position a new group gets, and how a move renumbers the list. The tests build their groups
 * with one helper and compare whole lists, so order and positions are checked together. A move is
 * judged in two steps, first the reordered list and then the groups whose position differs from
 * before.
 */
#include "notes/MeetingGroupOrdering.h"

#include <gtest/gtest.h>

namespace corvel {
namespace {

// The name fills both text fields, so the moves below can refer to a group by that one word.
QList<MeetingNoteGroup> groups(std::initializer_list<std::pair<const char*, qint64>> entries) {
    QList<MeetingNoteGroup> out;
    for (const auto& [name, position] : entries)
        out.append({QString::fromUtf8(name), QString::fromUtf8(name), position});
    return out;
}

TEST(MeetingGroupOrdering, NormalizesNames) {
    EXPECT_EQ(MeetingGroupOrdering::normalizedName(QStringLiteral("  Sales \n")), QStringLiteral("Sales"));
    EXPECT_EQ(MeetingGroupOrdering::normalizedName(QStringLiteral("   ")), std::nullopt);
    EXPECT_EQ(MeetingGroupOrdering::normalizedName(QString()), std::nullopt);
    EXPECT_EQ(MeetingGroupOrdering::normalizedName(QString(70, QLatin1Char('a'))),
              QString(60, QLatin1Char('a')));
    // Each of these is one visible character made of two code points, or four UTF-16 units. All 60
    // stay, so the limit of 60 counts visible characters and not the 240 units.
    QString emoji;
    for (int i = 0; i < 60; ++i)
        emoji += QStringLiteral("👍🏽");
    EXPECT_EQ(MeetingGroupOrdering::normalizedName(emoji), emoji);
    // The cut is not trimmed again: a space on the 60th place stays.
    const QString spaced = QString(59, QLatin1Char('b')) + QStringLiteral(" tail");
    EXPECT_EQ(MeetingGroupOrdering::normalizedName(spaced), QString(59, QLatin1Char('b')) + QLatin1Char(' '));
}

TEST(MeetingGroupOrdering, NextPositionIsOneAboveTheHighest) {
    // Gaps are not filled: 5 is the highest, so 6 comes next although 1 is free.
    EXPECT_EQ(MeetingGroupOrdering::nextPosition(groups({{"A", 0}, {"B", 5}, {"C", 2}})), 6);
    EXPECT_EQ(MeetingGroupOrdering::nextPosition(groups({{"A", -3}, {"B", -1}})), 0);
    EXPECT_EQ(MeetingGroupOrdering::nextPosition({}), 0);
}

TEST(MeetingGroupOrdering, MovesAndReportsChangedPositions) {
    struct Case {
        const char* moving;
        const char* target;
        bool after;
        QList<MeetingNoteGroup> expected;
    };
    const QList<MeetingNoteGroup> start = groups({{"A", 0}, {"B", 1}, {"C", 2}});
    // Moving a group onto itself, next to an unknown target or to where it already stands leaves
    // the list as it was.
    const Case cases[] = {
        {"A", "C", true, groups({{"B", 0}, {"C", 1}, {"A", 2}})},
        {"C", "A", false, groups({{"C", 0}, {"A", 1}, {"B", 2}})},
        {"A", "A", true, start},
        {"A", "missing", true, start},
        {"B", "C", false, start},
    };
    for (const Case& c : cases)
        EXPECT_EQ(MeetingGroupOrdering::reordered(start, QString::fromUtf8(c.moving),
                                                  QString::fromUtf8(c.target), c.after),
                  c.expected)
            << c.moving << " " << c.target;
    EXPECT_TRUE(
        MeetingGroupOrdering::positionChanges(
            start, MeetingGroupOrdering::reordered(start, QStringLiteral("B"), QStringLiteral("C"), false))
            .isEmpty());

    // A move renumbers the whole list from 0, so A goes from 4 to 0 although it stays first, and
    // all three groups count as changed.
    const QList<MeetingNoteGroup> sparse = groups({{"A", 4}, {"B", 9}, {"C", 10}});
    const QList<MeetingNoteGroup> moved =
        MeetingGroupOrdering::reordered(sparse, QStringLiteral("B"), QStringLiteral("C"), true);
    EXPECT_EQ(moved, groups({{"A", 0}, {"C", 1}, {"B", 2}}));
    EXPECT_EQ(MeetingGroupOrdering::positionChanges(sparse, moved), moved);
    // A group absent from the old list counts as changed, while A keeps position 0 and is left
    // out.
    EXPECT_EQ(MeetingGroupOrdering::positionChanges(groups({{"A", 0}}), groups({{"A", 0}, {"N", 1}})),
              groups({{"N", 1}}));
}

} // namespace
} // namespace corvel
