/*
 * Repeats the active search over new segments and carries the selection across.
 */
#include "notes/TranscriptSearchState.h"

#include "notes/TranscriptSearchIndex.h"

namespace corvel {

void TranscriptSearchState::refresh(const QList<TranscriptSearchSegment>& segments) {
    if (result.query.isEmpty())
        return;
    const std::optional<TranscriptSearchMatch> previous = result.selectedMatch(selectedMatchID);
    // Kept because ordinals of the previous match must be looked up in the list it came from.
    const TranscriptSearchResult old = result;
    result = TranscriptSearchIndex::result(segments, text);
    if (result.matches.isEmpty()) {
        selectedMatchID.reset();
        return;
    }
    if (previous) {
        if (const std::optional<TranscriptSearchMatch> same =
                result.match(*previous, old.ordinal(previous->id()))) {
            selectedMatchID = same->id();
            return;
        }
    }
    const std::optional<qsizetype> k = previous ? old.ordinal(previous->id()) : std::nullopt;
    // Falls back to the old position, capped at the end: ordinal 5 among 3 matches selects index
    // 2.
    const qsizetype index = k ? std::min(*k, result.matches.size()) - 1 : 0;
    selectedMatchID = result.matches[index].id();
}

} // namespace corvel
