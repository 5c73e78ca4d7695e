/*
 * Checks how the distance between two date-times becomes a signed count of one unit, and then a
 * phrase in English or Indonesian. offset picks unit and count, one form of phrase words a given
 * count, and another goes from two dates straight to the words. Positive counts lie in the future
 * and negative ones in the past. The text keys are also looked up directly, so that a unit without
 * a translation is noticed even if no phrase case uses it.
 */
#include "foundation/LocalizationSupport.h"
#include "foundation/RelativeTimeFormatter.h"

#include <gtest/gtest.h>

#include <QTimeZone>

using namespace corvel;

namespace {

using Unit = RelativeTimeFormatter::Unit;
using Style = RelativeTimeFormatter::Style;

} // namespace

TEST(RelativeTimeFormatterTest, PicksTheLargestWholeUnitOfTheDistance) {
    const QDateTime reference = QDateTime(QDate(2026, 3, 15), QTime(12, 0), Qt::LocalTime);
    struct Case {
        QDateTime date;
        RelativeTimeFormatter::Offset expected;
    };
    // Counts are cut, not rounded: 89 minutes is 1 hour and 13 days is 1 week. A unit takes over
    // as soon as one whole of it fits, so 59 seconds stay seconds but 60 make a minute. One
    // calendar month from 15 March is 31 days and counts as a month, not as 4 weeks.
    const Case cases[] = {
        {reference, {0, Unit::second}},
        {reference.addSecs(59), {59, Unit::second}},
        {reference.addSecs(-60), {-1, Unit::minute}},
        {reference.addSecs(89 * 60), {1, Unit::hour}},
        {reference.addSecs(-(23 * 3600 + 59 * 60)), {-23, Unit::hour}},
        {reference.addSecs(25 * 3600), {1, Unit::day}},
        {reference.addDays(-6), {-6, Unit::day}},
        {reference.addDays(13), {1, Unit::week}},
        {reference.addDays(-14), {-2, Unit::week}},
        {reference.addMonths(1), {1, Unit::month}},
        {reference.addMonths(-11).addDays(-20), {-11, Unit::month}},
        {reference.addYears(2).addMonths(5), {2, Unit::year}},
        {reference.addYears(-1), {-1, Unit::year}},
        {QDateTime(), {0, Unit::second}},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.date.toString(Qt::ISODate).toStdString());
        EXPECT_EQ(RelativeTimeFormatter::offset(row.date, reference), row.expected);
    }
    // The last row above has an invalid date, and here the reference is invalid. Both give zero
    // seconds.
    EXPECT_EQ(RelativeTimeFormatter::offset(reference, QDateTime()),
              (RelativeTimeFormatter::Offset{0, Unit::second}));
}

TEST(RelativeTimeFormatterTest, PhrasesCountOneAndManyApartInEnglishAndNameNearDaysInTheNamedStyle) {
    struct Case {
        qint64 value;
        Unit unit;
        Style style;
        const char* english;
        const char* indonesian;
    };
    // The named style has words of its own only for some counts: -1 day is "yesterday", but -3
    // days and -1 hour read as in the numeric style. Zero in the numeric style is worded as future
    // and, in English, as plural.
    const Case cases[] = {
        {1, Unit::minute, Style::numeric, "in 1 minute", "dalam 1 menit"},
        {5, Unit::minute, Style::numeric, "in 5 minutes", "dalam 5 menit"},
        {-2, Unit::hour, Style::numeric, "2 hours ago", "2 jam yang lalu"},
        {-1, Unit::day, Style::numeric, "1 day ago", "1 hari yang lalu"},
        {-1, Unit::day, Style::named, "yesterday", "kemarin"},
        {1, Unit::day, Style::named, "tomorrow", "besok"},
        {-3, Unit::day, Style::named, "3 days ago", "3 hari yang lalu"},
        {-1, Unit::week, Style::named, "last week", "minggu lalu"},
        {1, Unit::year, Style::named, "next year", "tahun depan"},
        {0, Unit::second, Style::named, "now", "sekarang"},
        {0, Unit::second, Style::numeric, "in 0 seconds", "dalam 0 detik"},
        {-1, Unit::hour, Style::named, "1 hour ago", "1 jam yang lalu"},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.english);
        EXPECT_EQ(RelativeTimeFormatter::phrase(row.value, row.unit, row.style, AppLanguage::English),
                  QString::fromUtf8(row.english));
        EXPECT_EQ(RelativeTimeFormatter::phrase(row.value, row.unit, row.style, AppLanguage::Indonesian),
                  QString::fromUtf8(row.indonesian));
    }
}

TEST(RelativeTimeFormatterTest, EveryPhraseHasATextInBothLanguages) {
    for (const Unit unit :
         {Unit::second, Unit::minute, Unit::hour, Unit::day, Unit::week, Unit::month, Unit::year}) {
        QStringList keys;
        for (const bool future : {true, false}) {
            for (const bool one : {true, false}) {
                keys << RelativeTimeFormatter::numericKey(unit, future, one);
            }
        }
        for (const qint64 value : {-1, 0, 1}) {
            const QString named = RelativeTimeFormatter::namedKey(unit, value);
            // An empty key means this unit has no special word for the value, so there is no text
            // to look up.
            if (!named.isEmpty()) {
                keys << named;
            }
        }
        for (const QString& key : keys) {
            for (const AppLanguage language : {AppLanguage::English, AppLanguage::Indonesian}) {
                // A result equal to the key counts as no text found.
                EXPECT_NE(LocalizationSupport::localizedString(key, language), key) << key.toStdString();
            }
        }
    }
}

TEST(RelativeTimeFormatterTest, ADateIsPhrasedFromItsOffset) {
    const QDateTime reference = QDateTime(QDate(2026, 3, 15), QTime(9, 30), QTimeZone::utc());
    // 30 hours hold one whole day, so the offset is -1 day and the named style says "yesterday".
    // Below, 150 seconds are two and a half minutes and are cut to 2.
    EXPECT_EQ(RelativeTimeFormatter::phrase(reference.addSecs(-30 * 3600), reference, Style::named,
                                            AppLanguage::English),
              QStringLiteral("yesterday"));
    EXPECT_EQ(RelativeTimeFormatter::phrase(reference.addSecs(150), reference, Style::numeric,
                                            AppLanguage::English),
              QStringLiteral("in 2 minutes"));
}
