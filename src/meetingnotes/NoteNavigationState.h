#pragma once

#include "notes/MeetingNotesDestination.h"
#include "notes/MeetingNotesScope.h"

#include <QString>
#include <QUuid>

#include <optional>

namespace corvel {

// Where the notes window's user is: page, selected pending meeting, selected note, list scope and the
// signed-in account. An open request that had to wait goes ahead only while this is unchanged.
struct NoteNavigationState {
    MeetingNotesDestination destination = MeetingNotesDestination::Notes;
    std::optional<QUuid> pendingMeetingID;
    std::optional<QString> noteID;
    MeetingNotesScope scope = MeetingNotesScope::Active;
    std::optional<QString> accountID;

    friend bool operator==(const NoteNavigationState&, const NoteNavigationState&) = default;
};

} // namespace corvel
