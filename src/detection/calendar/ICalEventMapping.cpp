/*
 * Turns iCalendar components into CalendarEvent values. Two paths lead in: a calendar client hands
 * over an expanded instance with its own start and end, or a text is parsed and its first event is
 * mapped with the times written in it. Both meet in the component overload of event(), with
 * instant() supplying times in UTC. The library must be loaded before a component or time is
 * passed in; only the text overload checks for it.
 */
#include "detection/calendar/ICalEventMapping.h"

// libecal pins the libical-glib API it is built against; through it this file uses the same one.
#include "detection/calendar/CalendarLibrary.h"

#include <QRegularExpression>

namespace corvel::ICalEventMapping {
namespace {

// Owns one GObject reference.
template <typename T>
struct Owned {
    T* object = nullptr;
    explicit Owned(T* o)
        : object(o) {}
    // A copy would release the same reference a second time.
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
    // Loaded: the component came from it.
    const CalendarLibrary& ical = *CalendarLibrary::instance();
    CalendarEvent result;
    result.title = text(ical.componentGetSummary(vevent));
    result.start = start;
    result.end = end;
    const Owned<ICalTime> dtstart(ical.componentGetDtstart(vevent));
    // Decided by the type of DTSTART, a date without a time, since the converted start no longer
    // shows the difference.
    result.isAllDay = dtstart && ical.timeIsDate(dtstart.get());
    const QString uid = text(ical.componentGetUid(vevent));
    const bool recurring = ical.componentCountProperties(vevent, I_CAL_RRULE_PROPERTY) > 0 ||
                           ical.componentCountProperties(vevent, I_CAL_RDATE_PROPERTY) > 0;
    // Instances of a series share one UID, so the start is added to tell them apart: "abc"
    // starting at 09:00 UTC becomes "abc@2024-05-01T09:00:00Z".
    result.id = recurring && start.isValid() ? uid + QLatin1Char('@') + start.toString(Qt::ISODate) : uid;

    // Brought to the same form as the attendee addresses below, so that case, spaces and the
    // scheme do not prevent a match.
    QStringList own;
    for (const QString& address : ownAddresses) {
        own.append(withoutMailto(address).trimmed().toLower());
    }
    for (ICalProperty* property = ical.componentGetFirstProperty(vevent, I_CAL_ATTENDEE_PROPERTY);
         property != nullptr; property = ical.componentGetNextProperty(vevent, I_CAL_ATTENDEE_PROPERTY)) {
        const Owned<ICalProperty> attendee(property);
        const QString address = withoutMailto(text(ical.propertyGetAttendee(property)));
        QString name;
        if (const Owned<ICalParameter> cn(ical.propertyGetFirstParameter(property, I_CAL_CN_PARAMETER)); cn) {
            name = text(ical.parameterGetCn(cn.get())).trimmed();
        }
        // An attendee without a usable name is listed by address, so the count taken from this
        // list includes them.
        result.attendeeNames.append(name.isEmpty() ? address : name);
        if (own.contains(address.trimmed().toLower())) {
            const Owned<ICalParameter> partstat(
                ical.propertyGetFirstParameter(property, I_CAL_PARTSTAT_PARAMETER));
            // Only the user's own entry counts; another attendee's refusal leaves the event as it
            // is. With no own addresses the flag stays false.
            if (partstat && ical.parameterGetPartstat(partstat.get()) == I_CAL_PARTSTAT_DECLINED) {
                result.isDeclinedByUser = true;
            }
        }
    }
    result.attendeeCount = result.attendeeNames.size();

    bool link = hasWebAddress(text(ical.componentGetLocation(vevent))) ||
                hasWebAddress(text(ical.componentGetDescription(vevent)));
    for (ICalProperty* property = ical.componentGetFirstProperty(vevent, I_CAL_URL_PROPERTY);
         property != nullptr && !link; property = ical.componentGetNextProperty(vevent, I_CAL_URL_PROPERTY)) {
        const Owned<ICalProperty> url(property);
        link = hasWebAddress(text(ical.propertyGetUrl(property)));
    }
    result.hasConferencingLink = link;
    return result;
}

QDateTime instant(const ICalTime* time) {
    if (time == nullptr) {
        return {};
    }
    // Loaded: the time came from it.
    const CalendarLibrary& ical = *CalendarLibrary::instance();
    // An unset time becomes an invalid QDateTime, as a null pointer does.
    if (ical.timeIsNullTime(time)) {
        return {};
    }
    ICalTimezone* zone = ical.timeGetTimezone(time);
    if (ical.timeIsDate(time) || zone == nullptr) {
        // Dates and floating times are the user's local wall time.
        const QDate date(ical.timeGetYear(time), ical.timeGetMonth(time), ical.timeGetDay(time));
        const QTime clock = ical.timeIsDate(time) ? QTime(0, 0)
                                                  : QTime(ical.timeGetHour(time), ical.timeGetMinute(time),
                                                          ical.timeGetSecond(time));
        // Midnight on 2024-05-01 in a zone two hours ahead of UTC gives 2024-04-30T22:00Z.
        return QDateTime(date, clock, Qt::LocalTime).toUTC();
    }
    return QDateTime::fromSecsSinceEpoch(static_cast<qint64>(ical.timeAsTimetWithZone(time, zone)), Qt::UTC);
}

std::optional<CalendarEvent> event(const QString& iCalendarText, const QStringList& ownAddresses) {
    const CalendarLibrary* const loaded = CalendarLibrary::instance();
    if (loaded == nullptr) {
        return std::nullopt;
    }
    const CalendarLibrary& ical = *loaded;
    const Owned<ICalComponent> parsed(ical.componentNewFromString(iCalendarText.toUtf8().constData()));
    if (!parsed) {
        return std::nullopt;
    }
    ICalComponent* vevent = parsed.get();
    // Declared outside the branch because vevent may point into it until the return; emplace
    // builds it in place, as Owned cannot be copied.
    std::optional<Owned<ICalComponent>> inner;
    // The text may be a bare event or a wrapper such as VCALENDAR. In a wrapper the first event is
    // taken and later ones are ignored.
    if (ical.componentIsa(vevent) != I_CAL_VEVENT_COMPONENT) {
        inner.emplace(ical.componentGetFirstComponent(vevent, I_CAL_VEVENT_COMPONENT));
        if (!*inner) {
            return std::nullopt;
        }
        vevent = inner->get();
    }
    const Owned<ICalTime> start(ical.componentGetDtstart(vevent));
    const Owned<ICalTime> end(ical.componentGetDtend(vevent));
    // Recurrences are not expanded here: a series yields one event at its own DTSTART.
    return event(vevent, instant(start.get()), instant(end.get()), ownAddresses);
}

} // namespace corvel::ICalEventMapping
