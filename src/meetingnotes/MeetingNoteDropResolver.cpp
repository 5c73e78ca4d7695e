/*
 * Filters a drop in one pass, with a single set standing for both the group's members and the
 * notes already taken from this drop.
 */
#include "meetingnotes/MeetingNoteDropResolver.h"

namespace corvel {

QStringList MeetingNoteDropResolver::noteIDsToAdd(const QList<MeetingNoteDragPayload>& dropped,
                                                  const QSet<QString>& knownNoteIDs,
                                                  const QSet<QString>& alreadyInGroup) {
    QStringList result;
    QSet<QString> seen = alreadyInGroup;
    for (const MeetingNoteDragPayload& payload : dropped) {
        if (!knownNoteIDs.contains(payload.noteID)) {
            continue;
        }
        // The set grows only for a new identifier: with A in the group and both known, dropping B,
        // A, B gives just B.
        const qsizetype before = seen.size();
        seen.insert(payload.noteID);
        if (seen.size() != before) {
            result << payload.noteID;
        }
    }
    return result;
}

} // namespace corvel
