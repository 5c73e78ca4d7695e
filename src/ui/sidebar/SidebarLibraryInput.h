#pragma once

#include "detection/pending/PendingMeeting.h"
#include "notes/MeetingNoteGroup.h"
#include "notes/MeetingNoteItem.h"

#include <QList>
#include <QSet>
#include <QString>
#include <QUuid>

#include <optional>

namespace corvel {

// What the sidebar's library lists: the window's inputs and the sidebar's own view state. A plain value.
struct SidebarLibraryInput {
    enum class Editor { none, create, rename };

    QList<MeetingNoteGroup> groups;
    bool supportsGroups = false;
    QList<MeetingNoteItem> notes;
    QList<PendingMeeting> pendingMeetings;
    std::optional<QString> selectedNoteID;
    std::optional<QUuid> selectedPendingMeetingID;
    QSet<QString> expandedGroupIDs;
    bool showsAllMeetings = false;
    // The account's first pull failed and none has completed since: an empty list then says nothing
    // about its meetings, so no empty text claims there are none.
    bool firstPullFailed = false;
    Editor editor = Editor::none;
    // The group being renamed while `editor` is `rename`.
    QString editedGroupID;
};

} // namespace corvel
