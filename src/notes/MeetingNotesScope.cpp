/*
 * Maps two enums to fixed texts and back; each spelling appears in a writer and in a reader, and
 * the pair must change together or stored text stops being recognised.
 */
#include "notes/MeetingNotesScope.h"

namespace corvel {

QString rawValue(MeetingNotesScope scope) {
    return scope == MeetingNotesScope::Active ? QStringLiteral("active") : QStringLiteral("archived");
}

std::optional<MeetingNotesScope> meetingNotesScope(const QString& rawValue) {
    // The comparison is exact and case-sensitive: "active" matches, while "Active" or " active"
    // falls through to nullopt.
    if (rawValue == QLatin1String("active"))
        return MeetingNotesScope::Active;
    if (rawValue == QLatin1String("archived"))
        return MeetingNotesScope::Archived;
    return std::nullopt;
}

QString rawValue(MeetingNoteDetailTab tab) {
    return tab == MeetingNoteDetailTab::Transcript ? QStringLiteral("transcript") : QStringLiteral("summary");
}

std::optional<MeetingNoteDetailTab> meetingNoteDetailTab(const QString& rawValue) {
    if (rawValue == QLatin1String("transcript"))
        return MeetingNoteDetailTab::Transcript;
    if (rawValue == QLatin1String("summary"))
        return MeetingNoteDetailTab::Summary;
    return std::nullopt;
}

} // namespace corvel
