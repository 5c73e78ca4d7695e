#pragma once

#include "meetingnotes/MeetingNoteDragPayload.h"

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

namespace corvel {

// Which dropped notes join a group. Pure.
class MeetingNoteDropResolver {
public:
    MeetingNoteDropResolver() = delete;

    // The identifiers of `dropped` in their order, each once (its first occurrence), keeping only
    // notes the window knows and leaving out those already in the group.
    static QStringList noteIDsToAdd(const QList<MeetingNoteDragPayload>& dropped,
                                    const QSet<QString>& knownNoteIDs, const QSet<QString>& alreadyInGroup);
};

} // namespace corvel
