#include "detection/calendar/EventKitCalendarSource.h"

#include "detection/calendar/CalendarLibrary.h"
#include "detection/calendar/ICalEventMapping.h"
#include "foundation/AppLogger.h"
#include "foundation/SerialWorker.h"

#include <QTimeZone>

namespace corvel {

struct EventKitCalendarSource::Store {
    ESourceRegistry* registry = nullptr;
    // Cancelled when the source goes: a job waiting on Evolution Data Server (a calendar backend
    // that hangs, a bus that does not answer) ends at once, and queued jobs ask nothing more.
    GCancellable* cancellable = g_cancellable_new();

    Store() = default;
    Store(const Store&) = delete;
    Store& operator=(const Store&) = delete;
    ~Store() {
        if (registry != nullptr) {
            g_object_unref(registry);
        }
        g_object_unref(cancellable);
    }

    bool isCancelled() const { return g_cancellable_is_cancelled(cancellable) != FALSE; }

    // The registry, asked for once it answered; null while no registry answers on the session bus
    // or the calendar library is missing.
    ESourceRegistry* connectedRegistry() {
        if (registry == nullptr && !isCancelled()) {
            const CalendarLibrary* const ecal = CalendarLibrary::instance();
            if (ecal == nullptr) {
                AppLogger::lifecycle().notice(
                    LogLine(u"calendar.library_unavailable").field(u"error", CalendarLibrary::loadError()));
                return nullptr;
            }
            GError* error = nullptr;
            registry = ecal->sourceRegistryNewSync(cancellable, &error);
            if (error != nullptr) {
                AppLogger::lifecycle().notice(LogLine(u"calendar.registry_unavailable")
                                                  .field(u"error", QString::fromUtf8(error->message)));
                g_error_free(error);
            }
        }
        return registry;
    }
};

namespace {

struct InstanceCollector {
    QStringList ownAddresses;
    QList<CalendarEvent> events;
};

gboolean collectInstance(ICalComponent* component, ICalTime* start, ICalTime* end, gpointer data,
                         GCancellable*, GError**) {
    auto* collector = static_cast<InstanceCollector*>(data);
    collector->events.append(ICalEventMapping::event(component, ICalEventMapping::instant(start),
                                                     ICalEventMapping::instant(end),
                                                     collector->ownAddresses));
    return TRUE;
}

// The events of one calendar; an unreachable calendar adds nothing.
QList<CalendarEvent> calendarEvents(const CalendarLibrary& ecal, ESource* source, time_t from, time_t to,
                                    GCancellable* cancellable) {
    if (g_cancellable_is_cancelled(cancellable)) {
        return {};
    }
    GError* error = nullptr;
    // (guint32)-1: do not wait for a backend that reports itself offline.
    EClient* client = ecal.calClientConnectSync(source, E_CAL_CLIENT_SOURCE_TYPE_EVENTS,
                                                static_cast<guint32>(-1), cancellable, &error);
    if (client == nullptr) {
        AppLogger::lifecycle().notice(
            LogLine(u"calendar.connect_failed")
                .field(u"calendar", QString::fromUtf8(ecal.sourceGetUid(source)))
                .field(u"error", error ? QString::fromUtf8(error->message) : QString()));
        g_clear_error(&error);
        return {};
    }
    // Floating times (and their recurrences) are the user's wall-clock time: without a zone of its
    // own the client reads them as UTC.
    const QByteArray systemZone = QTimeZone::systemTimeZoneId();
    // A plain cast: the type-checking macro would call libecal's type function by its linked name.
    auto* const calendar = reinterpret_cast<ECalClient*>(client);
    if (ICalTimezone* zone = ecal.timezoneGetBuiltinTimezone(systemZone.constData())) {
        ecal.calClientSetDefaultTimezone(calendar, zone);
    }
    InstanceCollector collector;
    gchar* address = nullptr;
    if (ecal.clientGetBackendPropertySync(client, E_CAL_BACKEND_PROPERTY_CAL_EMAIL_ADDRESS, &address,
                                          cancellable, nullptr) &&
        address != nullptr && *address != '\0') {
        collector.ownAddresses.append(QString::fromUtf8(address));
    }
    g_free(address);
    ecal.calClientGenerateInstancesSync(calendar, from, to, cancellable, collectInstance, &collector);
    g_object_unref(client);
    return collector.events;
}

} // namespace

EventKitCalendarSource::EventKitCalendarSource()
    : store_(std::make_shared<Store>())
    , worker_(std::make_unique<SerialWorker>(QStringLiteral("calendar"))) {}

EventKitCalendarSource::~EventKitCalendarSource() {
    // Quitting never waits on the calendar: the job in progress ends at once, and the queued ones
    // the worker still runs before it stops find the store cancelled.
    g_cancellable_cancel(store_->cancellable);
}

QCoro::Task<CalendarAccess> EventKitCalendarSource::access() {
    auto job = [store = store_] {
        return store->connectedRegistry() != nullptr ? CalendarAccess::authorized
                                                     : CalendarAccess::unavailable;
    };
    co_return co_await worker_->run(std::move(job));
}

QCoro::Task<CalendarAccess> EventKitCalendarSource::requestAccess() {
    co_return co_await access();
}

QCoro::Task<QList<CalendarEvent>> EventKitCalendarSource::events(QDateTime from, QDateTime to) {
    auto job = [store = store_, from = from.toSecsSinceEpoch(), to = to.toSecsSinceEpoch()] {
        QList<CalendarEvent> events;
        ESourceRegistry* registry = store->connectedRegistry();
        if (registry == nullptr) {
            return events;
        }
        // Loaded: the registry came from it.
        const CalendarLibrary& ecal = *CalendarLibrary::instance();
        GList* sources = ecal.sourceRegistryListEnabled(registry, E_SOURCE_EXTENSION_CALENDAR);
        for (GList* item = sources; item != nullptr; item = item->next) {
            events += calendarEvents(ecal, static_cast<ESource*>(item->data), static_cast<time_t>(from),
                                     static_cast<time_t>(to), store->cancellable);
        }
        g_list_free_full(sources, g_object_unref);
        return events;
    };
    co_return co_await worker_->run(std::move(job));
}

} // namespace corvel
