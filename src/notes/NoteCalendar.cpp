/*
 * Compares moments by the calendar date they fall on in the configured time zone, which is why
 * times are converted before their dates are taken.
 */
#include "notes/NoteCalendar.h"

#include <QLocale>

namespace corvel {

namespace {

QDate startOfWeek(const QDate& date, Qt::DayOfWeek firstWeekday) {
    // Days since the week began; the added 7 keeps the remainder from going negative. With weeks
    // starting on Sunday (7), a Wednesday (3) gives (3 - 7 + 7) % 7 = 3, and three days back is
    // Sunday.
    const int offset = (date.dayOfWeek() - int(firstWeekday) + 7) % 7;
    return date.addDays(-offset);
}

} // namespace

NoteCalendar NoteCalendar::current() {
    NoteCalendar calendar;
    calendar.timeZone = QTimeZone::systemTimeZone();
    calendar.firstWeekday = QLocale::system().firstDayOfWeek();
    return calendar;
}

QDateTime NoteCalendar::startOfDay(const QDateTime& time) const {
    return time.toTimeZone(timeZone).date().startOfDay(timeZone);
}

bool NoteCalendar::isSameDay(const QDateTime& a, const QDateTime& b) const {
    return a.toTimeZone(timeZone).date() == b.toTimeZone(timeZone).date();
}

bool NoteCalendar::isSameWeek(const QDateTime& a, const QDateTime& b) const {
    return startOfWeek(a.toTimeZone(timeZone).date(), firstWeekday) ==
           startOfWeek(b.toTimeZone(timeZone).date(), firstWeekday);
}

QDateTime NoteCalendar::dayBefore(const QDateTime& time) const {
    return time.toTimeZone(timeZone).addDays(-1);
}

} // namespace corvel
