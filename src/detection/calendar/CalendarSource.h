#pragma once

#include "detection/calendar/CalendarEvent.h"

#include <QCoroTask>
#include <QDateTime>
#include <QList>

namespace corvel {

// Where calendar events come from. Nothing in the app loads events yet; the sources exist so that
// the recording start's matcher has events once something does. Main thread; the work of a source
// runs wherever it chooses.
class CalendarSource {
public:
    virtual ~CalendarSource() = default;

    // Whether events can be read now.
    virtual QCoro::Task<CalendarAccess> access() = 0;
    // Asks for access where the platform asks the user; answers the access that results.
    virtual QCoro::Task<CalendarAccess> requestAccess() = 0;
    // The event instances that overlap [from, to), recurrences expanded, from every enabled
    // calendar; nothing without access.
    virtual QCoro::Task<QList<CalendarEvent>> events(QDateTime from, QDateTime to) = 0;
};

} // namespace corvel
