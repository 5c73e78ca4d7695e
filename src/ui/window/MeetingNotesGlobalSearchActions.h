#pragma once

#include "notes/MeetingNoteItem.h"

#include <QString>

#include <functional>

namespace corvel {

// What the global-search panel's results and its dismissal do (MeetingNotesView::globalSearchActions()):
// a note closes the search and opens the note in the live list, a settings result closes it and opens
// that settings category, dismissing closes it and empties the query.
struct MeetingNotesGlobalSearchActions {
    std::function<void(const MeetingNoteItem& note)> onSelectNote;
    std::function<void(const QString& category)> onSelectSettings;
    std::function<void()> onDismiss;
};

} // namespace corvel
