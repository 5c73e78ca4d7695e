/*
 * Holds the calendar source and the clock, and decides from the environment whether development
 * builds get the desktop calendar.
 */
#include "detection/calendar/CalendarModel.h"

#include "detection/calendar/EventKitCalendarSource.h"

namespace corvel {

// An empty clock is replaced here because now() calls it unchecked, and an empty std::function
// throws when called.
CalendarModel::CalendarModel(std::unique_ptr<CalendarSource> source, Clock now, QObject* parent)
    : QObject(parent)
    , source_(std::move(source))
    , now_(now ? std::move(now) : Clock([] { return QDateTime::currentDateTimeUtc(); })) {}

CalendarModel::~CalendarModel() = default;

bool CalendarModel::developmentSourceSelected(const QHash<QString, QString>& environment) {
    // An unset variable gives an empty text, which selects nothing.
    const QString value = environment.value(QString::fromLatin1(kDevelopmentSwitch)).toLower();
    return value == u"1" || value == u"true" || value == u"yes" || value == u"on";
}

std::unique_ptr<CalendarSource> CalendarModel::developmentSource(const QHash<QString, QString>& environment) {
    if (!developmentSourceSelected(environment)) {
        return nullptr;
    }
    return std::make_unique<EventKitCalendarSource>();
}

} // namespace corvel
