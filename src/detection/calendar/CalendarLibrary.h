#pragma once

#include <libecal/libecal.h>

#include "platform/OptionalLibrary.h"

#include <QString>

namespace corvel {

// The libecal and libical-glib functions the desktop calendar uses, loaded on first use rather than
// linked into the program: libecal brings some forty libraries of its own (libedataserver, libical,
// libsoup, libxml2, NSS and more), whose loading and relocation every start paid although the desktop
// calendar is only read once the calendar source is switched on. The libraries stay loaded for the
// life of the process. Thread-safe.
class CalendarLibrary final {
public:
    // The loaded functions, or nullptr when a library or function is missing (loadError() says which).
    static const CalendarLibrary* instance();
    static QString loadError();

    decltype(&::e_source_registry_new_sync) sourceRegistryNewSync = nullptr;
    decltype(&::e_source_registry_list_enabled) sourceRegistryListEnabled = nullptr;
    decltype(&::e_source_get_uid) sourceGetUid = nullptr;
    decltype(&::e_client_get_backend_property_sync) clientGetBackendPropertySync = nullptr;
    decltype(&::e_cal_client_connect_sync) calClientConnectSync = nullptr;
    decltype(&::e_cal_client_set_default_timezone) calClientSetDefaultTimezone = nullptr;
    decltype(&::e_cal_client_generate_instances_sync) calClientGenerateInstancesSync = nullptr;

    decltype(&::i_cal_component_new_from_string) componentNewFromString = nullptr;
    decltype(&::i_cal_component_isa) componentIsa = nullptr;
    decltype(&::i_cal_component_get_first_component) componentGetFirstComponent = nullptr;
    decltype(&::i_cal_component_get_summary) componentGetSummary = nullptr;
    decltype(&::i_cal_component_get_uid) componentGetUid = nullptr;
    decltype(&::i_cal_component_get_location) componentGetLocation = nullptr;
    decltype(&::i_cal_component_get_description) componentGetDescription = nullptr;
    decltype(&::i_cal_component_get_dtstart) componentGetDtstart = nullptr;
    decltype(&::i_cal_component_get_dtend) componentGetDtend = nullptr;
    decltype(&::i_cal_component_count_properties) componentCountProperties = nullptr;
    decltype(&::i_cal_component_get_first_property) componentGetFirstProperty = nullptr;
    decltype(&::i_cal_component_get_next_property) componentGetNextProperty = nullptr;
    decltype(&::i_cal_property_get_attendee) propertyGetAttendee = nullptr;
    decltype(&::i_cal_property_get_url) propertyGetUrl = nullptr;
    decltype(&::i_cal_property_get_first_parameter) propertyGetFirstParameter = nullptr;
    decltype(&::i_cal_parameter_get_cn) parameterGetCn = nullptr;
    decltype(&::i_cal_parameter_get_partstat) parameterGetPartstat = nullptr;
    decltype(&::i_cal_time_is_null_time) timeIsNullTime = nullptr;
    decltype(&::i_cal_time_is_date) timeIsDate = nullptr;
    decltype(&::i_cal_time_get_timezone) timeGetTimezone = nullptr;
    decltype(&::i_cal_time_get_year) timeGetYear = nullptr;
    decltype(&::i_cal_time_get_month) timeGetMonth = nullptr;
    decltype(&::i_cal_time_get_day) timeGetDay = nullptr;
    decltype(&::i_cal_time_get_hour) timeGetHour = nullptr;
    decltype(&::i_cal_time_get_minute) timeGetMinute = nullptr;
    decltype(&::i_cal_time_get_second) timeGetSecond = nullptr;
    decltype(&::i_cal_time_as_timet_with_zone) timeAsTimetWithZone = nullptr;
    decltype(&::i_cal_timezone_get_builtin_timezone) timezoneGetBuiltinTimezone = nullptr;

private:
    friend class OptionalLibrary<CalendarLibrary>;

    CalendarLibrary() = default;
    // Loads the library and every function; an empty text when all were found, else what was not.
    QString load();
};

} // namespace corvel
