#pragma once

#include "detection/calendar/CalendarEvent.h"
#include "detection/calendar/CalendarSource.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>

namespace corvel {

// The upcoming calendar events the recording start matches against, and the calendar access.
// Nothing loads events into it yet, so `upcoming` stays empty and the matcher finds nothing. One
// instance for the life of the app. Main thread only.
class CalendarModel : public QObject {
    Q_OBJECT

public:
    using Clock = std::function<QDateTime()>;

    // The environment switch that selects the desktop calendar in development builds.
    static constexpr char kDevelopmentSwitch[] = "CORVEL_CALENDAR_EVENTKIT";

    // `source` may be null; `now` defaults to the current time.
    explicit CalendarModel(std::unique_ptr<CalendarSource> source, Clock now = {}, QObject* parent = nullptr);
    ~CalendarModel() override;

    // Whether the switch selects the desktop calendar: "1", "true", "yes" or "on" in any letter
    // case, untrimmed.
    static bool developmentSourceSelected(const QHash<QString, QString>& environment);
    // The desktop calendar when the switch selects it; null otherwise.
    static std::unique_ptr<CalendarSource> developmentSource(const QHash<QString, QString>& environment);

    CalendarAccess access() const { return access_; }
    const QList<CalendarEvent>& upcoming() const { return upcoming_; }
    bool isLoading() const { return isLoading_; }
    CalendarSource* source() const { return source_.get(); }
    QDateTime now() const { return now_(); }

Q_SIGNALS:
    void accessChanged();
    void upcomingChanged();
    void isLoadingChanged();

private:
    CalendarAccess access_ = CalendarAccess::notDetermined;
    QList<CalendarEvent> upcoming_;
    bool isLoading_ = false;
    std::unique_ptr<CalendarSource> source_;
    Clock now_;
};

} // namespace corvel
