#pragma once

#include <QString>

#include <optional>

namespace corvel {

// Which notes a list shows: the live ones, or the archived ones.
enum class MeetingNotesScope { Active, Archived };
// Tab of the note detail page.
enum class MeetingNoteDetailTab { Transcript, Summary };

// "active"/"archived" and "transcript"/"summary"; any other text gives nothing.
QString rawValue(MeetingNotesScope scope);
std::optional<MeetingNotesScope> meetingNotesScope(const QString& rawValue);
QString rawValue(MeetingNoteDetailTab tab);
std::optional<MeetingNoteDetailTab> meetingNoteDetailTab(const QString& rawValue);

} // namespace corvel
