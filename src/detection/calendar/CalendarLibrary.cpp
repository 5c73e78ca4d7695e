/*
 * Fills a table of function pointers from the calendar library at run time, so that callers reach
 * libecal and libical-glib through one object instead of linked symbols. The shared
 * OptionalLibrary template, a friend of the class, stands behind instance() and loadError(), while
 * load() does the lookup and reports its outcome as text. Callers must check instance() for null
 * before the first use of a pointer.
 */
#include "detection/calendar/CalendarLibrary.h"

#include "platform/DynamicLibrary.h"

#include <QStringList>

namespace corvel {

const CalendarLibrary* CalendarLibrary::instance() {
    return OptionalLibrary<CalendarLibrary>::instance();
}

QString CalendarLibrary::loadError() {
    return OptionalLibrary<CalendarLibrary>::loadError();
}

QString CalendarLibrary::load() {
    // Never closed: the calendar's worker and the event mapping may use it until the process ends.
    // Its own dependencies (libical-glib among them) come with it, and a lookup in its handle finds
    // their functions too.
    const DynamicLibrary library(CORVEL_ECAL_SONAME);
    if (!library.isOpen()) {
        return library.error();
    }
    // Collects what cannot be found instead of stopping at the first, so one error text can name
    // several functions at once.
    QStringList missing;
    // The text and the member on each line must mean the same function: the member's type comes
    // from the library's header, and nothing here compares it with the text. A member added to the
    // class without a line here would stay null although load() reports success.
    library.resolve("e_source_registry_new_sync", sourceRegistryNewSync, missing);
    library.resolve("e_source_registry_list_enabled", sourceRegistryListEnabled, missing);
    library.resolve("e_source_get_uid", sourceGetUid, missing);
    library.resolve("e_client_get_backend_property_sync", clientGetBackendPropertySync, missing);
    library.resolve("e_cal_client_connect_sync", calClientConnectSync, missing);
    library.resolve("e_cal_client_set_default_timezone", calClientSetDefaultTimezone, missing);
    library.resolve("e_cal_client_generate_instances_sync", calClientGenerateInstancesSync, missing);
    // From here to the time conversion, the functions serve ICalEventMapping, which reads
    // components, their properties and parameters, and times.
    library.resolve("i_cal_component_new_from_string", componentNewFromString, missing);
    library.resolve("i_cal_component_isa", componentIsa, missing);
    library.resolve("i_cal_component_get_first_component", componentGetFirstComponent, missing);
    library.resolve("i_cal_component_get_summary", componentGetSummary, missing);
    library.resolve("i_cal_component_get_uid", componentGetUid, missing);
    library.resolve("i_cal_component_get_location", componentGetLocation, missing);
    library.resolve("i_cal_component_get_description", componentGetDescription, missing);
    library.resolve("i_cal_component_get_dtstart", componentGetDtstart, missing);
    library.resolve("i_cal_component_get_dtend", componentGetDtend, missing);
    library.resolve("i_cal_component_count_properties", componentCountProperties, missing);
    library.resolve("i_cal_component_get_first_property", componentGetFirstProperty, missing);
    library.resolve("i_cal_component_get_next_property", componentGetNextProperty, missing);
    library.resolve("i_cal_property_get_attendee", propertyGetAttendee, missing);
    library.resolve("i_cal_property_get_url", propertyGetUrl, missing);
    library.resolve("i_cal_property_get_first_parameter", propertyGetFirstParameter, missing);
    library.resolve("i_cal_parameter_get_cn", parameterGetCn, missing);
    library.resolve("i_cal_parameter_get_partstat", parameterGetPartstat, missing);
    library.resolve("i_cal_time_is_null_time", timeIsNullTime, missing);
    library.resolve("i_cal_time_is_date", timeIsDate, missing);
    library.resolve("i_cal_time_get_timezone", timeGetTimezone, missing);
    library.resolve("i_cal_time_get_year", timeGetYear, missing);
    library.resolve("i_cal_time_get_month", timeGetMonth, missing);
    library.resolve("i_cal_time_get_day", timeGetDay, missing);
    library.resolve("i_cal_time_get_hour", timeGetHour, missing);
    library.resolve("i_cal_time_get_minute", timeGetMinute, missing);
    library.resolve("i_cal_time_get_second", timeGetSecond, missing);
    library.resolve("i_cal_time_as_timet_with_zone", timeAsTimetWithZone, missing);
    // Used by EventKitCalendarSource to give a client the user's zone for floating times.
    library.resolve("i_cal_timezone_get_builtin_timezone", timezoneGetBuiltinTimezone, missing);
    // One missing function fails the whole load, so users of the table need no check per pointer.
    if (!missing.isEmpty()) {
        return QStringLiteral("The calendar library lacks ") + missing.join(QStringLiteral(", "));
    }
    return {};
}

} // namespace corvel
