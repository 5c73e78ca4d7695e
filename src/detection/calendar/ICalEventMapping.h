#pragma once

#include "detection/calendar/CalendarEvent.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <optional>

typedef struct _ICalComponent ICalComponent;
typedef struct _ICalTime ICalTime;

namespace corvel {

// How one VEVENT reads as a calendar event. Pure; any thread.
//
// All-day: a date-valued start. Attendees: each ATTENDEE's common name, else its address, in
// order. Declined: the user's own ATTENDEE (one of the calendar's addresses, letter case ignored)
// answered DECLINED. Conferencing link: an http or https address in URL, LOCATION or DESCRIPTION.
namespace ICalEventMapping {

// The event of `vevent` for the instance that runs from `start` to `end` (recurrences are expanded
// by the caller); its id is the UID, with the instance's start for recurring events.
CalendarEvent event(ICalComponent* vevent, const QDateTime& start, const QDateTime& end,
                    const QStringList& ownAddresses);
// The moment of an iCalendar time: zoned times in their zone, dates (midnight) and floating times
// in the user's local time. Invalid for a null time.
QDateTime instant(const ICalTime* time);
// The first VEVENT of an iCalendar text (a VCALENDAR or a bare VEVENT), at its own DTSTART and
// DTEND; nothing when the text holds none.
std::optional<CalendarEvent> event(const QString& iCalendarText, const QStringList& ownAddresses);

} // namespace ICalEventMapping
} // namespace corvel
