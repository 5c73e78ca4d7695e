#pragma once

#include "detection/calendar/CalendarEvent.h"

#include <QList>

#include <optional>

namespace corvel {

// Picks the calendar event a moment belongs to: a timed event the user did not decline, with at
// least two attendees, whose window runs from ten minutes before its start to five minutes after
// its end (both bounds included). Among those, the closest start wins, then the shorter event, then
// the earlier in the list. Pure.
namespace MeetingEventMatcher {

inline constexpr qint64 kLeadSeconds = 600;
inline constexpr qint64 kTrailSeconds = 300;

std::optional<CalendarEvent> event(const QDateTime& moment, const QList<CalendarEvent>& events);

} // namespace MeetingEventMatcher
} // namespace corvel
