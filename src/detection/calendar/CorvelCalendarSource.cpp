/*
 * Answers without contacting the service: access is unavailable, asking for it changes nothing,
 * and the event list is empty whatever the range. The client, token provider and provider name are
 * only stored.
 */
#include "detection/calendar/CorvelCalendarSource.h"

namespace corvel {

CorvelCalendarSource::CorvelCalendarSource(std::shared_ptr<const CorvelAPIClient> client,
                                           TokenProvider tokenProvider, QString provider)
    : client_(std::move(client))
    , tokenProvider_(std::move(tokenProvider))
    , provider_(std::move(provider)) {}

QCoro::Task<CalendarAccess> CorvelCalendarSource::access() {
    co_return CalendarAccess::unavailable;
}

QCoro::Task<CalendarAccess> CorvelCalendarSource::requestAccess() {
    co_return CalendarAccess::unavailable;
}

QCoro::Task<QList<CalendarEvent>> CorvelCalendarSource::events(QDateTime, QDateTime) {
    co_return QList<CalendarEvent>();
}

} // namespace corvel
