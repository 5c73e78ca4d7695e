/*
 * A single pass keeps a pointer to the best admitted event so far and copies that event out only
 * at the end, so an empty list or one with no fitting event gives nothing.
 */
#include "detection/calendar/MeetingEventMatcher.h"

#include <cstdlib>

namespace corvel::MeetingEventMatcher {
namespace {

bool admits(const CalendarEvent& event, const QDateTime& moment) {
    if (event.isAllDay || event.isDeclinedByUser || event.attendeeCount < 2) {
        return false;
    }
    // An event from 10:00 to 10:30 admits moments from 09:50:00 to 10:35:00.
    return event.start.addSecs(-kLeadSeconds) <= moment && moment <= event.end.addSecs(kTrailSeconds);
}

} // namespace

std::optional<CalendarEvent> event(const QDateTime& moment, const QList<CalendarEvent>& events) {
    const CalendarEvent* best = nullptr;
    qint64 bestDistance = 0;
    qint64 bestDuration = 0;
    for (const CalendarEvent& candidate : events) {
        if (!admits(candidate, moment)) {
            continue;
        }
        // Absolute, so a start 5 minutes ahead ties with one 5 minutes past and the duration
        // decides.
        const qint64 distance = std::llabs(candidate.start.msecsTo(moment));
        const qint64 duration = candidate.start.msecsTo(candidate.end);
        // Strictly better only: among equals the first in the list stays.
        if (!best || distance < bestDistance || (distance == bestDistance && duration < bestDuration)) {
            best = &candidate;
            bestDistance = distance;
            bestDuration = duration;
        }
    }
    if (!best) {
        return std::nullopt;
    }
    return *best;
}

} // namespace corvel::MeetingEventMatcher
