#pragma once

#include "detection/pending/PendingMeeting.h"
#include "notes/MeetingNoteGroup.h"
#include "notes/MeetingNoteItem.h"

#include <QString>

#include <optional>

namespace corvel {

// One row of the sidebar's library list. Rows are identified by `key`, so a rebuilt list keeps hover,
// the current row and the scroll position of every row that is still there. A plain value.
struct SidebarLibraryRow {
    enum class Kind {
        groupsHeading,
        groupEditor,
        group,
        groupNote,
        groupEmpty,
        meetingsHeading,
        pendingMeeting,
        note,
        showMore,
        emptyText,
    };

    Kind kind = Kind::note;
    // "group:<id>", "group:<id>/<note id>", "pending:<uuid>", "note:<note id>", or the kind's name.
    QString key;
    bool isSelected = false;
    bool isExpanded = false;
    int indentation = 0;
    // Notes filed in a group row's group.
    int count = 0;
    std::optional<MeetingNoteItem> note;
    std::optional<MeetingNoteGroup> group;
    std::optional<PendingMeeting> pendingMeeting;

    friend bool operator==(const SidebarLibraryRow&, const SidebarLibraryRow&) = default;
};

} // namespace corvel
