#include "meetingnotes/MeetingNoteListOrder.h"

#include "notes/ReusablePromptRunOrder.h"

#include <algorithm>

namespace corvel::MeetingNoteListOrder {

bool notePrecedes(const MeetingNoteItem& a, const MeetingNoteItem& b) {
    if (a.displayDate != b.displayDate) {
        return a.displayDate > b.displayDate;
    }
    return a.modifiedDate > b.modifiedDate;
}

bool promptRunPrecedes(const ReusablePromptRun& a, const ReusablePromptRun& b) {
    return ReusablePromptRunOrder::isBefore(a, b);
}

void sortNotes(QList<MeetingNoteItem>& items) {
    // The note order compares two dates lexicographically: a strict weak order, so the standard
    // stable sort may use it.
    std::stable_sort(items.begin(), items.end(), notePrecedes);
}

QList<ReusablePromptRun> sortedRuns(const QList<ReusablePromptRun>& runs) {
    return ReusablePromptRunOrder::sorted(runs);
}

} // namespace corvel::MeetingNoteListOrder
