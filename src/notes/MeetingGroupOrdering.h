#pragma once

#include "notes/MeetingNoteGroup.h"

#include <QList>
#include <QString>

#include <optional>

namespace corvel {

// The pure rules every group edit goes through: naming, placing a new group, moving one, and
// finding which positions changed so only those are written back.
namespace MeetingGroupOrdering {

// Trimmed and cut to 60 characters; nothing when blank.
std::optional<QString> normalizedName(const QString& name);
// One above the highest position; 0 for no groups.
qint64 nextPosition(const QList<MeetingNoteGroup>& groups);
// Moves `movingID` before or after `targetID` and renumbers 0..n-1; the list unchanged when the two
// ids are equal or either is missing.
QList<MeetingNoteGroup> reordered(const QList<MeetingNoteGroup>& groups, const QString& movingID,
                                  const QString& targetID, bool placeAfterTarget);
// The groups of `newGroups` that are new or whose position differs from `oldGroups`, in new order.
QList<MeetingNoteGroup> positionChanges(const QList<MeetingNoteGroup>& oldGroups,
                                        const QList<MeetingNoteGroup>& newGroups);

} // namespace MeetingGroupOrdering

} // namespace corvel
