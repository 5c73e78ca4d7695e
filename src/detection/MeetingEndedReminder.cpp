/*
 * Builds the reminder's two localized texts, choosing a separate title for browsers and computing
 * the stop time that the message shows.
 */
#include "detection/MeetingEndedReminder.h"

#include "notices/LocalizedText.h"

#include <QLocale>

namespace corvel {

QString MeetingEndedReminder::title(const UserDefaults& defaults) const {
    const QString key = app.kind == MeetingDetectionAppKind::browser
                            ? QStringLiteral("meeting_ended_reminder_title_browser")
                            : QStringLiteral("meeting_ended_reminder_title");
    return localizedFormat(defaults, key, {app.displayName});
}

QString MeetingEndedReminder::message(const UserDefaults& defaults) const {
    // Seconds become whole milliseconds: with a delay of 600, 600000 ms are added, so a meeting
    // ended at 14:00 shows 14:10.
    const QDateTime stopAt = endedAt.addMSecs(qRound64(autoStopDelay * 1000.0));
    const QString time = QLocale::system().toString(stopAt.toLocalTime().time(), QLocale::ShortFormat);
    return localizedFormat(defaults, QStringLiteral("meeting_ended_reminder_message"), {time});
}

} // namespace corvel
