#pragma once

#include "foundation/AppLanguage.h"

#include <QDateTime>
#include <QString>

namespace corvel {

// Phrases of a time relative to now, in the app's languages: "in 3 minutes", "2 hours ago", and in the
// named style "yesterday", "next week", "now" where a word exists. English counts one and many apart;
// Indonesian does not. The texts come from the localisation tables ("relative_time_*"). Pure; any
// thread.
class RelativeTimeFormatter {
public:
    enum class Unit { second, minute, hour, day, week, month, year };
    enum class Style { numeric, named };

    struct Offset {
        qint64 value;
        Unit unit;
        friend bool operator==(const Offset&, const Offset&) = default;
    };

    RelativeTimeFormatter() = delete;

    // `value` units into the future (positive) or the past (negative); zero reads as the present.
    static QString phrase(qint64 value, Unit unit, Style style, AppLanguage language);
    // The phrase of `date` seen from `reference`, in the largest unit of `offset`.
    static QString phrase(const QDateTime& date, const QDateTime& reference, Style style,
                          AppLanguage language);

    // The distance from `reference` to `date` in its largest whole unit, counted on the local calendar:
    // whole years, else whole months, else whole weeks, days, hours, minutes, seconds (truncated, signed:
    // negative for a date in the past). Equal times, and an invalid one, give zero seconds.
    static Offset offset(const QDateTime& date, const QDateTime& reference);

    // The key of a numeric phrase: "relative_time_<unit>s_<future|past>_<one|other>".
    static QString numericKey(Unit unit, bool future, bool one);
    // The key of a named phrase for -1, 0 or +1 of `unit`, or empty where the named style has none (it
    // then reads as the numeric one).
    static QString namedKey(Unit unit, qint64 value);
};

} // namespace corvel
