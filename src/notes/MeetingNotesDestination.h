#pragma once

#include <QString>

#include <optional>

namespace corvel {

// The two pages of the meeting-notes window.
enum class MeetingNotesDestination { Notes, Settings };

// "notes" and "settings"; any other text gives nothing.
QString rawValue(MeetingNotesDestination destination);
std::optional<MeetingNotesDestination> meetingNotesDestination(const QString& rawValue);

} // namespace corvel
