#pragma once

#include "notes/MeetingNoteItem.h"
#include "notes/ReusablePromptRun.h"

#include <QList>

namespace corvel {

// The two orders of the notes window: the merged note list, and the assistant runs of an open note.
namespace MeetingNoteListOrder {

// Later displayDate first; on equal displayDate, later modifiedDate first. Exact comparisons.
bool notePrecedes(const MeetingNoteItem& a, const MeetingNoteItem& b);
// By submission sequence when both runs carry one and they differ, else by creation time.
bool promptRunPrecedes(const ReusablePromptRun& a, const ReusablePromptRun& b);

// Stable: rows equal on both dates keep their input order.
void sortNotes(QList<MeetingNoteItem>& items);
// Stable. The run rule is not transitive, so this is the stable merge that only asks "strictly
// before", never a standard sort.
QList<ReusablePromptRun> sortedRuns(const QList<ReusablePromptRun>& runs);

} // namespace MeetingNoteListOrder

} // namespace corvel
