#pragma once

#include <QHashFunctions>
#include <QString>

#include <optional>

namespace corvel {

// A destructive action on a note that waits for the user's yes.
enum class MeetingNotesConfirmationKind { archive, unarchive, deleteMeeting, deleteFromArchive };

// The case name; parsing is exact and case-sensitive, anything else gives nothing.
QString rawValue(MeetingNotesConfirmationKind kind);
std::optional<MeetingNotesConfirmationKind> meetingNotesConfirmationKind(const QString& rawValue);
size_t qHash(MeetingNotesConfirmationKind kind, size_t seed = 0) noexcept;

// The question put to the user before a note is archived, unarchived or deleted. Two confirmations
// of the same kind for the same path share an id, yet differ when their titles or workspace ids do.
struct MeetingNotesConfirmation {
    MeetingNotesConfirmationKind kind = MeetingNotesConfirmationKind::archive;
    QString notePath;                   // the note file's path, or the path of a workspace note's URL
    QString noteTitle;                  // as listed, for the question
    std::optional<QString> workspaceID; // set only for deleteMeeting

    // The kind's raw value, "-", then the path.
    QString id() const;

    friend bool operator==(const MeetingNotesConfirmation&, const MeetingNotesConfirmation&) = default;
};

} // namespace corvel
