#pragma once

#include "notes/MeetingNoteItem.h"
#include "notes/ReusablePromptRun.h"

#include <QDateTime>
#include <QList>

#include <vector>

namespace corvel {

// The two orders of the notes window: the merged note list, and the assistant runs of an open note.
namespace MeetingNoteListOrder {

// Later displayDate first; on equal displayDate, later modifiedDate first. Exact comparisons.
bool notePrecedes(const MeetingNoteItem& a, const MeetingNoteItem& b);
// By submission sequence when both runs carry one and they differ, else by creation time.
bool promptRunPrecedes(const ReusablePromptRun& a, const ReusablePromptRun& b);

// A row's two dates as numbers that order like the dates (every invalid date equal, and before every
// valid one), so a list can be put in order before its rows are built.
struct NoteOrderKey {
    qint64 display = 0;
    qint64 modified = 0;
};
NoteOrderKey noteOrderKey(const QDateTime& displayDate, const QDateTime& modifiedDate);

// The positions of `keys` in note order. Stable: equal keys keep their input order.
std::vector<qsizetype> noteOrder(const std::vector<NoteOrderKey>& keys);

// Stable: rows equal on both dates keep their input order.
void sortNotes(QList<MeetingNoteItem>& items);
// Stable. The run rule is not transitive, so this is the stable merge that only asks "strictly
// before", never a standard sort.
QList<ReusablePromptRun> sortedRuns(const QList<ReusablePromptRun>& runs);

} // namespace MeetingNoteListOrder

} // namespace corvel
