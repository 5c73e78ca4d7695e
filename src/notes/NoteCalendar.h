#pragma once

#include <QDateTime>
#include <QTimeZone>

namespace corvel {

// The calendar the home list groups days by: a time zone and where its weeks begin. The app uses
// the system's (current()); tests pass their own.
struct NoteCalendar {
    QTimeZone timeZone = QTimeZone::systemTimeZone();
    Qt::DayOfWeek firstWeekday = Qt::Monday;
    // Days of a new year the first week must hold. Weeks are always whole 7-day blocks starting on
    // `firstWeekday`, so two dates share week-of-year and year-for-week-of-year exactly when they
    // share that block; the value only decides a week's number, never whether two dates share one.
    int minimumDaysInFirstWeek = 4;

    static NoteCalendar current();

    QDateTime startOfDay(const QDateTime& time) const;
    bool isSameDay(const QDateTime& a, const QDateTime& b) const;
    bool isSameWeek(const QDateTime& a, const QDateTime& b) const;
    // The same time of the previous calendar day.
    QDateTime dayBefore(const QDateTime& time) const;
};

} // namespace corvel
