#pragma once

#include <QDateTime>
#include <QHashFunctions>
#include <QString>
#include <QStringList>

namespace corvel {

// One scheduled meeting from a calendar: what a recording that starts during it takes as its title
// and transcription context. A plain value.
struct CalendarEvent {
    QString id;
    QString title;
    QDateTime start;
    QDateTime end;
    bool isAllDay = false;
    qint64 attendeeCount = 0;
    // In the calendar's order.
    QStringList attendeeNames;
    bool hasConferencingLink = false;
    bool isDeclinedByUser = false;

    friend bool operator==(const CalendarEvent&, const CalendarEvent&) = default;
};

// Over every field, as equality compares them.
inline size_t qHash(const CalendarEvent& event, size_t seed = 0) noexcept {
    return qHashMulti(seed, event.id, event.title, event.start, event.end, event.isAllDay,
                      event.attendeeCount, event.attendeeNames, event.hasConferencingLink,
                      event.isDeclinedByUser);
}

// Whether the app may read the user's calendars.
enum class CalendarAccess { notDetermined, authorized, denied, unavailable };

} // namespace corvel
