#pragma once

#include "detection/calendar/CalendarSource.h"

#include <memory>

namespace corvel {

class SerialWorker;

// The desktop's calendars: Evolution Data Server, the store GNOME Calendar, GNOME Shell and
// Evolution share (and where GNOME Online Accounts puts Google and Microsoft calendars), read
// through libecal, which also expands recurrences. Desktop calendars have no per-app grant: access
// is authorized whenever the source registry answers on the session bus, else unavailable. Every
// libecal call runs on this source's own worker thread, never on the main thread.
class EventKitCalendarSource final : public CalendarSource {
public:
    EventKitCalendarSource();
    ~EventKitCalendarSource() override;

    QCoro::Task<CalendarAccess> access() override;
    QCoro::Task<CalendarAccess> requestAccess() override;
    QCoro::Task<QList<CalendarEvent>> events(QDateTime from, QDateTime to) override;

    // Lives on the worker: the registry once it answered.
    struct Store;

private:
    std::shared_ptr<Store> store_;
    // Last member: destroyed first, after finishing the jobs queued on it, which use the store.
    std::unique_ptr<SerialWorker> worker_;
};

} // namespace corvel
