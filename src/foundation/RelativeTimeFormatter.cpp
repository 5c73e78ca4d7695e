/*
 * Turns a pair of times into a signed count of one unit, and such a count into text in the chosen
 * language. The date form of phrase gets its count from offset and hands it to the count form,
 * which builds a table key, looks it up and fills in the number. The keys built here must match
 * the localisation tables, because a key without a text is shown as the key itself.
 */
#include "foundation/RelativeTimeFormatter.h"

#include "foundation/LocalizationSupport.h"
#include "foundation/Text.h"

#include <limits>

namespace corvel {

namespace {

using Unit = RelativeTimeFormatter::Unit;

QString unitName(Unit unit) {
    switch (unit) {
    case Unit::second:
        return QStringLiteral("second");
    case Unit::minute:
        return QStringLiteral("minute");
    case Unit::hour:
        return QStringLiteral("hour");
    case Unit::day:
        return QStringLiteral("day");
    case Unit::week:
        return QStringLiteral("week");
    case Unit::month:
        return QStringLiteral("month");
    case Unit::year:
        // The return after the switch serves year, so every path yields a name.
        break;
    }
    return QStringLiteral("year");
}

// The largest count n for which step(from, n) stays at or before `to` (from <= to).
template <typename Step>
qint64 wholeSteps(const QDateTime& from, const QDateTime& to, Step step) {
    qint64 count = 0;
    // Each step starts again from `from`: 31 January plus two months is 31 March, while going on
    // from a shortened 28 February would give 28 March.
    while (step(from, count + 1) <= to) {
        ++count;
    }
    return count;
}

} // namespace

// The unit is plural even for one: an hour ago is "relative_time_hours_past_one".
QString RelativeTimeFormatter::numericKey(Unit unit, bool future, bool one) {
    return QStringLiteral("relative_time_%1s_%2_%3")
        .arg(unitName(unit), future ? QStringLiteral("future") : QStringLiteral("past"),
             one ? QStringLiteral("one") : QStringLiteral("other"));
}

QString RelativeTimeFormatter::namedKey(Unit unit, qint64 value) {
    // Zero of any unit but the day reads as now, a zero week or year included.
    if (value == 0) {
        return unit == Unit::day ? QStringLiteral("relative_time_today")
                                 : QStringLiteral("relative_time_now");
    }
    if (value != 1 && value != -1) {
        return {};
    }
    const bool future = value > 0;
    switch (unit) {
    case Unit::day:
        return future ? QStringLiteral("relative_time_tomorrow") : QStringLiteral("relative_time_yesterday");
    case Unit::week:
    case Unit::month:
    case Unit::year:
        return QStringLiteral("relative_time_%1_%2")
            .arg(future ? QStringLiteral("next") : QStringLiteral("last"), unitName(unit));
    // These have no word for one step, so the empty key sends phrase on to the numeric form.
    case Unit::second:
    case Unit::minute:
    case Unit::hour:
        break;
    }
    return {};
}

QString RelativeTimeFormatter::phrase(qint64 value, Unit unit, Style style, AppLanguage language) {
    if (style == Style::named) {
        const QString key = namedKey(unit, value);
        if (!key.isEmpty()) {
            return LocalizationSupport::localizedString(key, language);
        }
    }
    // Zero reads as a future count ("in 0 seconds"), as the numeric style has no word for the present.
    const bool future = value >= 0;
    // The lowest qint64 has no positive counterpart and negating it would overflow, so the highest
    // value stands in for it.
    const qint64 magnitude = value == std::numeric_limits<qint64>::min() ? std::numeric_limits<qint64>::max()
                                                                         : (value < 0 ? -value : value);
    const QString format =
        LocalizationSupport::localizedString(numericKey(unit, future, magnitude == 1), language);
    // The direction is already in the key, so only the magnitude is filled in: -3 days uses
    // "relative_time_days_past_other" with 3.
    return text::fillPlaceholders(format, {magnitude});
}

QString RelativeTimeFormatter::phrase(const QDateTime& date, const QDateTime& reference, Style style,
                                      AppLanguage language) {
    // offset gives zero only in seconds, so in the named style equal times read as now, not as
    // today.
    const Offset distance = offset(date, reference);
    return phrase(distance.value, distance.unit, style, language);
}

RelativeTimeFormatter::Offset RelativeTimeFormatter::offset(const QDateTime& date,
                                                            const QDateTime& reference) {
    // An invalid time sorts before every valid one and stays invalid when stepped: the counting below
    // would never end.
    if (!date.isValid() || !reference.isValid()) {
        return {0, Unit::second};
    }
    // The earlier time always becomes `from`, as wholeSteps requires; the sign is put back on the
    // result, which truncates towards zero both ways.
    const bool future = date >= reference;
    const QDateTime from = (future ? reference : date).toLocalTime();
    const QDateTime to = (future ? date : reference).toLocalTime();
    const qint64 sign = future ? 1 : -1;

    // Units are tried from the largest down, and the first with a whole step wins: 400 days is one
    // year, 10 days is 10 / 7 = 1 week.
    const qint64 years = wholeSteps(
        from, to, [](const QDateTime& start, qint64 n) { return start.addYears(static_cast<int>(n)); });
    if (years > 0) {
        return {sign * years, Unit::year};
    }
    const qint64 months = wholeSteps(
        from, to, [](const QDateTime& start, qint64 n) { return start.addMonths(static_cast<int>(n)); });
    if (months > 0) {
        return {sign * months, Unit::month};
    }
    const qint64 days =
        wholeSteps(from, to, [](const QDateTime& start, qint64 n) { return start.addDays(n); });
    if (days >= 7) {
        return {sign * (days / 7), Unit::week};
    }
    if (days > 0) {
        return {sign * days, Unit::day};
    }
    // Less than one calendar day is left, but on a 25-hour day at a clock change this can still
    // reach 24 hours. 5400 seconds gives 1 hour.
    const qint64 seconds = from.secsTo(to);
    if (seconds >= 3600) {
        return {sign * (seconds / 3600), Unit::hour};
    }
    if (seconds >= 60) {
        return {sign * (seconds / 60), Unit::minute};
    }
    return {sign * seconds, Unit::second};
}

} // namespace corvel
