/*
 * Works out names and positions for note groups on copies of the lists passed in, leaving the
 * caller's lists as they were. A typical move passes a list through reordered() and then compares
 * the old and new lists with positionChanges() to learn what to store.
 */
#include "notes/MeetingGroupOrdering.h"

#include "transcription/GraphemeText.h"

#include <QHash>

#include <algorithm>

namespace corvel::MeetingGroupOrdering {

namespace {

constexpr qsizetype kMaximumNameLength = 60;

qsizetype indexOfID(const QList<MeetingNoteGroup>& groups, const QString& id) {
    const auto found = std::find_if(groups.begin(), groups.end(),
                                    [&id](const MeetingNoteGroup& group) { return group.id == id; });
    return found == groups.end() ? -1 : std::distance(groups.begin(), found);
}

} // namespace

std::optional<QString> normalizedName(const QString& name) {
    const QString trimmed = name.trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;
    // Cut after trimming, so leading spaces do not use up the allowed length.
    return grapheme::left(trimmed, kMaximumNameLength);
}

qint64 nextPosition(const QList<MeetingNoteGroup>& groups) {
    if (groups.isEmpty())
        return 0;
    // Takes the highest position rather than the count, because positions may have gaps: 0 and 5
    // give 6, not 2.
    const auto highest = std::max_element(
        groups.begin(), groups.end(),
        [](const MeetingNoteGroup& a, const MeetingNoteGroup& b) { return a.position < b.position; });
    return highest->position + 1;
}

QList<MeetingNoteGroup> reordered(const QList<MeetingNoteGroup>& groups, const QString& movingID,
                                  const QString& targetID, bool placeAfterTarget) {
    if (movingID == targetID)
        return groups;
    const qsizetype movingIndex = indexOfID(groups, movingID);
    if (movingIndex < 0 || indexOfID(groups, targetID) < 0)
        return groups;
    QList<MeetingNoteGroup> result = groups;
    const MeetingNoteGroup moving = result.takeAt(movingIndex);
    // The target is looked up again because taking the group out may have shifted it. Moving A
    // after C in A, B, C leaves B, C with C at 1, so A goes in at 2.
    const qsizetype insertion = indexOfID(result, targetID) + (placeAfterTarget ? 1 : 0);
    result.insert(insertion, moving);
    for (qsizetype i = 0; i < result.size(); ++i)
        result[i].position = i;
    return result;
}

QList<MeetingNoteGroup> positionChanges(const QList<MeetingNoteGroup>& oldGroups,
                                        const QList<MeetingNoteGroup>& newGroups) {
    // A duplicated id in the old list keeps its last position; callers never pass one.
    QHash<QString, qint64> oldPositions;
    for (const MeetingNoteGroup& group : oldGroups)
        oldPositions.insert(group.id, group.position);
    QList<MeetingNoteGroup> changed;
    for (const MeetingNoteGroup& group : newGroups) {
        const auto old = oldPositions.constFind(group.id);
        // Groups found only in the old list are not reported, so removals need separate handling.
        if (old == oldPositions.constEnd() || *old != group.position)
            changed.append(group);
    }
    return changed;
}

} // namespace corvel::MeetingGroupOrdering
