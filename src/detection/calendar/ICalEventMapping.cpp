#include "detection/calendar/ICalEventMapping.h"

// libecal pins the libical-glib API it is built against; through it this file uses the same one.
#include <libecal/libecal.h>

#include <QRegularExpression>

namespace corvel::ICalEventMapping {
namespace {

// Owns one GObject reference.
template <typename T>
struct Owned {
    T* object = nullptr;
    explicit Owned(T* o)
        : object(o) {}
    Owned(const Owned&) = delete;
    Owned& operator=(const Owned&) = delete;
    ~Owned() {
        if (object != nullptr) {
            g_object_unref(object);
        }
    }
    T* get() const { return object; }
    explicit operator bool() const { return object != nullptr; }
};

QString text(const gchar* value) {
    return value != nullptr ? QString::fromUtf8(value) : QString();
}

QString withoutMailto(const QString& address) {
    return address.startsWith(QLatin1String("mailto:"), Qt::CaseInsensitive) ? address.mid(7) : address;
}

bool hasWebAddress(const QString& value) {
    static const QRegularExpression kWebAddress(QStringLiteral("\\bhttps?://\\S+"),
                                                QRegularExpression::CaseInsensitiveOption);
    return kWebAddress.match(value).hasMatch();
}

} // namespace

CalendarEvent event(ICalComponent* vevent, const QDateTime& start, const QDateTime& end,
                    const QStringList& ownAddresses) {
    CalendarEvent result;
    result.title = text(i_cal_component_get_summary(vevent));
    result.start = start;
    result.end = end;
    const Owned<ICalTime> dtstart(i_cal_component_get_dtstart(vevent));
    result.isAllDay = dtstart && i_cal_time_is_date(dtstart.get());
    const QString uid = text(i_cal_component_get_uid(vevent));
    const bool recurring = i_cal_component_count_properties(vevent, I_CAL_RRULE_PROPERTY) > 0 ||
                           i_cal_component_count_properties(vevent, I_CAL_RDATE_PROPERTY) > 0;
    result.id = recurring && start.isValid() ? uid + QLatin1Char('@') + start.toString(Qt::ISODate) : uid;

    QStringList own;
    for (const QString& address : ownAddresses) {
        own.append(withoutMailto(address).trimmed().toLower());
    }
    for (ICalProperty* property = i_cal_component_get_first_property(vevent, I_CAL_ATTENDEE_PROPERTY);
         property != nullptr; property = i_cal_component_get_next_property(vevent, I_CAL_ATTENDEE_PROPERTY)) {
        const Owned<ICalProperty> attendee(property);
        const QString address = withoutMailto(text(i_cal_property_get_attendee(property)));
        QString name;
        if (const Owned<ICalParameter> cn(i_cal_property_get_first_parameter(property, I_CAL_CN_PARAMETER));
            cn) {
            name = text(i_cal_parameter_get_cn(cn.get())).trimmed();
        }
        result.attendeeNames.append(name.isEmpty() ? address : name);
        if (own.contains(address.trimmed().toLower())) {
            const Owned<ICalParameter> partstat(
                i_cal_property_get_first_parameter(property, I_CAL_PARTSTAT_PARAMETER));
            if (partstat && i_cal_parameter_get_partstat(partstat.get()) == I_CAL_PARTSTAT_DECLINED) {
                result.isDeclinedByUser = true;
            }
        }
    }
    result.attendeeCount = result.attendeeNames.size();

    bool link = hasWebAddress(text(i_cal_component_get_location(vevent))) ||
                hasWebAddress(text(i_cal_component_get_description(vevent)));
    for (ICalProperty* property = i_cal_component_get_first_property(vevent, I_CAL_URL_PROPERTY);
         property != nullptr && !link;
         property = i_cal_component_get_next_property(vevent, I_CAL_URL_PROPERTY)) {
        const Owned<ICalProperty> url(property);
        link = hasWebAddress(text(i_cal_property_get_url(property)));
    }
    result.hasConferencingLink = link;
    return result;
}

QDateTime instant(const ICalTime* time) {
    if (time == nullptr || i_cal_time_is_null_time(time)) {
        return {};
    }
    ICalTimezone* zone = i_cal_time_get_timezone(time);
    if (i_cal_time_is_date(time) || zone == nullptr) {
        // Dates and floating times are the user's local wall time.
        const QDate date(i_cal_time_get_year(time), i_cal_time_get_month(time), i_cal_time_get_day(time));
        const QTime clock =
            i_cal_time_is_date(time)
                ? QTime(0, 0)
                : QTime(i_cal_time_get_hour(time), i_cal_time_get_minute(time), i_cal_time_get_second(time));
        return QDateTime(date, clock, Qt::LocalTime).toUTC();
    }
    return QDateTime::fromSecsSinceEpoch(static_cast<qint64>(i_cal_time_as_timet_with_zone(time, zone)),
                                         Qt::UTC);
}

std::optional<CalendarEvent> event(const QString& iCalendarText, const QStringList& ownAddresses) {
    const Owned<ICalComponent> parsed(i_cal_component_new_from_string(iCalendarText.toUtf8().constData()));
    if (!parsed) {
        return std::nullopt;
    }
    ICalComponent* vevent = parsed.get();
    std::optional<Owned<ICalComponent>> inner;
    if (i_cal_component_isa(vevent) != I_CAL_VEVENT_COMPONENT) {
        inner.emplace(i_cal_component_get_first_component(vevent, I_CAL_VEVENT_COMPONENT));
        if (!*inner) {
            return std::nullopt;
        }
        vevent = inner->get();
    }
    const Owned<ICalTime> start(i_cal_component_get_dtstart(vevent));
    const Owned<ICalTime> end(i_cal_component_get_dtend(vevent));
    return event(vevent, instant(start.get()), instant(end.get()), ownAddresses);
}

} // namespace corvel::ICalEventMapping
