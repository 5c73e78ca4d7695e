/*
 * Checks how a locale's long date pattern is cut down to a medium one, and how a date and time are
 * then written in a given locale and time zone. The pattern cases are text in and text out, while
 * the others build a whole formatter from a QLocale or an app language. Instants are given in UTC
 * and the zone is passed in, so the expected times do not follow the machine's own zone.
 */
#include "foundation/MediumDateTimeFormatter.h"

#include <gtest/gtest.h>

namespace {

TEST(MediumDateTimeFormatterTest, LongDatePatternsLoseTheWeekdayAndShortenTheMonth) {
    // The weekday goes together with the separator next to it, whether it stands first or last,
    // while quoted text stays. Only the four-letter month shrinks: MMMM becomes MMM, but the
    // single M in the year-month-day pattern is kept.
    const struct {
        const char* longPattern;
        const char* medium;
    } cases[] = {
        {"dddd, MMMM d, yyyy", "MMM d, yyyy"},
        {"dddd, d. MMMM yyyy", "d. MMM yyyy"},
        {"dddd d 'de' MMMM 'de' yyyy", "d 'de' MMM 'de' yyyy"},
        {"dddd, d MMMM yyyy", "d MMM yyyy"},
        {"yyyy'年'M'月'd'日'dddd", "yyyy'年'M'月'd'日'"},
        {"d MMMM yyyy", "d MMM yyyy"},
        {"dddd 'the' d", "'the' d"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.longPattern);
        EXPECT_EQ(corvel::MediumDateTimeFormatter::mediumDatePattern(QString::fromUtf8(c.longPattern)),
                  QString::fromUtf8(c.medium));
    }
}

TEST(MediumDateTimeFormatterTest, FormatsInTheGivenLocaleAndZone) {
    const QDateTime time(QDate(2026, 12, 16), QTime(14, 4), Qt::UTC);
    const corvel::MediumDateTimeFormatter us(QLocale(QLocale::English, QLocale::UnitedStates),
                                             QTimeZone::utc());
    EXPECT_EQ(us.string(time), QStringLiteral("Dec 16, 2026, 2:04\u202fPM").replace(u'\u202f', u' '))
        << us.datePattern().toStdString() << " / " << us.timePattern().toStdString();
    const corvel::MediumDateTimeFormatter german(QLocale(QLocale::German, QLocale::Germany),
                                                 QTimeZone(QByteArrayLiteral("Europe/Berlin")));
    // Berlin is one hour ahead of UTC in December, so 14:04 becomes 15:04.
    EXPECT_EQ(german.string(time), QStringLiteral("16. Dez. 2026, 15:04"));
}

TEST(MediumDateTimeFormatterTest, DateLinesInTheAppLanguageNeverShowSeconds) {
    // The 41 seconds are there to show up in the result if a pattern still printed seconds.
    const QDateTime time(QDate(2026, 1, 2), QTime(9, 0, 41), Qt::UTC);
    const struct {
        const char* name;
        corvel::MediumDateTimeFormatter formatter;
        const char* line;
        const char* timePattern;
    } cases[] = {
        {"English",
         corvel::MediumDateTimeFormatter::inLanguage(corvel::AppLanguage::English, QTimeZone::utc()),
         "Jan 2, 2026, 9:00 AM", "h:mm AP"},
        {"Indonesian",
         corvel::MediumDateTimeFormatter::inLanguage(corvel::AppLanguage::Indonesian, QTimeZone::utc()),
         "02 Jan 2026, 09.00", "HH.mm"},
        // What a system without a language of its own gives the app.
        {"C", corvel::MediumDateTimeFormatter(QLocale::c(), QTimeZone::utc()), "2 Jan 2026, 09:00", "HH:mm"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.formatter.string(time).replace(u'\u202f', u' '), QString::fromUtf8(c.line));
        EXPECT_EQ(c.formatter.timePattern(), QString::fromUtf8(c.timePattern));
    }
}

} // namespace
