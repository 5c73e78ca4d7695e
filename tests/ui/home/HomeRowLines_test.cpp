#include "ui/design/CorvelTextRole.h"
#include "ui/window/MeetingNotesHomeRowDelegate.h"

#include <gtest/gtest.h>

#include <QFontMetrics>

namespace corvel::test {
namespace {

// A note row shapes each of its lines once and measures it from that shaping; what it draws must be
// what QFontMetrics::elidedText gives, with the width QFontMetrics::horizontalAdvance gives, at every
// edge: a line that just fits, one a pixel too wide, spaces at the end, a line break, nothing at all.
TEST(HomeRowLinesTest, ALineIsElidedAndMeasuredAsTheFontMetricsWouldDoIt) {
    const QString title = QStringLiteral("Weekly planning with the product team");
    const QString wrapped = QStringLiteral("Budget review\nand hiring");
    for (const CorvelTextRole role : {CorvelTextRole::largeControl, CorvelTextRole::footnote}) {
        const QFont font = textRoleFont(role);
        const QFontMetrics metrics(font);
        const int full = metrics.horizontalAdvance(title);
        const QList<std::pair<QString, int>> cases{
            {title, full + 40},
            {title, full},
            {title, full - 1},
            {title, full / 2},
            {title, 0},
            {QStringLiteral("Stand-up   "), metrics.horizontalAdvance(QStringLiteral("Stand-up")) + 2},
            {QStringLiteral("Stand-up   "), 400},
            {wrapped, 400},
            {wrapped, metrics.horizontalAdvance(QStringLiteral("Budget"))},
            {QString(), 100},
            {QStringLiteral("Ω→ café 会议"), 30},
        };
        for (const auto& [text, width] : cases) {
            SCOPED_TRACE(text.toStdString() + " at " + std::to_string(width));
            const QStaticText line = MeetingNotesHomeRowDelegate::elidedLine(text, font, width);
            const QString expected = metrics.elidedText(text, Qt::ElideRight, width);
            EXPECT_EQ(line.text(), expected);
            if (!expected.isEmpty() && !expected.back().isSpace() && !expected.contains(QLatin1Char('\n'))) {
                EXPECT_EQ(qRound(line.size().width()), metrics.horizontalAdvance(expected));
            }
        }
    }
}

} // namespace
} // namespace corvel::test
