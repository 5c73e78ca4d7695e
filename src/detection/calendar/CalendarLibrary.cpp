#include "detection/calendar/CalendarLibrary.h"

#include <QStringList>

#include <dlfcn.h>

namespace corvel {

namespace {

template <typename Function>
void resolve(void* library, const char* name, Function& target, QStringList& missing) {
    target = reinterpret_cast<Function>(dlsym(library, name));
    if (target == nullptr) {
        missing.append(QString::fromLatin1(name));
    }
}

} // namespace

struct CalendarLibrary::State {
    CalendarLibrary library;
    QString error;

    State()
        : error(library.load()) {}
};

const CalendarLibrary::State& CalendarLibrary::state() {
    static const State loaded;
    return loaded;
}

const CalendarLibrary* CalendarLibrary::instance() {
    const State& loaded = state();
    return loaded.error.isEmpty() ? &loaded.library : nullptr;
}

QString CalendarLibrary::loadError() {
    return state().error;
}

QString CalendarLibrary::load() {
    // Never closed: the calendar's worker and the event mapping may use it until the process ends.
    // Its own dependencies (libical-glib among them) come with it, and a lookup in its handle finds
    // their functions too.
    void* const library = dlopen(CORVEL_ECAL_SONAME, RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) {
        const char* const reason = dlerror();
        return reason != nullptr ? QString::fromLocal8Bit(reason) : QStringLiteral(CORVEL_ECAL_SONAME);
    }
    QStringList missing;
    resolve(library, "e_source_registry_new_sync", sourceRegistryNewSync, missing);
    resolve(library, "e_source_registry_list_enabled", sourceRegistryListEnabled, missing);
    resolve(library, "e_source_get_uid", sourceGetUid, missing);
    resolve(library, "e_client_get_backend_property_sync", clientGetBackendPropertySync, missing);
    resolve(library, "e_cal_client_connect_sync", calClientConnectSync, missing);
    resolve(library, "e_cal_client_set_default_timezone", calClientSetDefaultTimezone, missing);
    resolve(library, "e_cal_client_generate_instances_sync", calClientGenerateInstancesSync, missing);
    resolve(library, "i_cal_component_new_from_string", componentNewFromString, missing);
    resolve(library, "i_cal_component_isa", componentIsa, missing);
    resolve(library, "i_cal_component_get_first_component", componentGetFirstComponent, missing);
    resolve(library, "i_cal_component_get_summary", componentGetSummary, missing);
    resolve(library, "i_cal_component_get_uid", componentGetUid, missing);
    resolve(library, "i_cal_component_get_location", componentGetLocation, missing);
    resolve(library, "i_cal_component_get_description", componentGetDescription, missing);
    resolve(library, "i_cal_component_get_dtstart", componentGetDtstart, missing);
    resolve(library, "i_cal_component_get_dtend", componentGetDtend, missing);
    resolve(library, "i_cal_component_count_properties", componentCountProperties, missing);
    resolve(library, "i_cal_component_get_first_property", componentGetFirstProperty, missing);
    resolve(library, "i_cal_component_get_next_property", componentGetNextProperty, missing);
    resolve(library, "i_cal_property_get_attendee", propertyGetAttendee, missing);
    resolve(library, "i_cal_property_get_url", propertyGetUrl, missing);
    resolve(library, "i_cal_property_get_first_parameter", propertyGetFirstParameter, missing);
    resolve(library, "i_cal_parameter_get_cn", parameterGetCn, missing);
    resolve(library, "i_cal_parameter_get_partstat", parameterGetPartstat, missing);
    resolve(library, "i_cal_time_is_null_time", timeIsNullTime, missing);
    resolve(library, "i_cal_time_is_date", timeIsDate, missing);
    resolve(library, "i_cal_time_get_timezone", timeGetTimezone, missing);
    resolve(library, "i_cal_time_get_year", timeGetYear, missing);
    resolve(library, "i_cal_time_get_month", timeGetMonth, missing);
    resolve(library, "i_cal_time_get_day", timeGetDay, missing);
    resolve(library, "i_cal_time_get_hour", timeGetHour, missing);
    resolve(library, "i_cal_time_get_minute", timeGetMinute, missing);
    resolve(library, "i_cal_time_get_second", timeGetSecond, missing);
    resolve(library, "i_cal_time_as_timet_with_zone", timeAsTimetWithZone, missing);
    resolve(library, "i_cal_timezone_get_builtin_timezone", timezoneGetBuiltinTimezone, missing);
    if (!missing.isEmpty()) {
        return QStringLiteral("The calendar library lacks ") + missing.join(QStringLiteral(", "));
    }
    return {};
}

} // namespace corvel
