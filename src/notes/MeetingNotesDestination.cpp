/*
 * Turns a page into its text and back by two fixed spellings, which must stay the same in both
 * functions or text written by one is not read by the other.
 */
#include "notes/MeetingNotesDestination.h"

namespace corvel {

QString rawValue(MeetingNotesDestination destination) {
    return destination == MeetingNotesDestination::Notes ? QStringLiteral("notes")
                                                         : QStringLiteral("settings");
}

std::optional<MeetingNotesDestination> meetingNotesDestination(const QString& rawValue) {
    if (rawValue == QLatin1String("notes"))
        return MeetingNotesDestination::Notes;
    if (rawValue == QLatin1String("settings"))
        return MeetingNotesDestination::Settings;
    return std::nullopt;
}

} // namespace corvel
