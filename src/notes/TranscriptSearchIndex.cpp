/*
 * Finds each occurrence of the query by searching folded text and mapping hits back to original
 * positions. For every segment it takes the folded form, walks it with one forward cursor, and
 * stores each hit with the text and turn times around it. That context lets
 * TranscriptSearchResult::match() find the occurrence again in a later result.
 */
#include "notes/TranscriptSearchIndex.h"

namespace corvel::TranscriptSearchIndex {

namespace {

constexpr qsizetype kAnchorLength = 32;

} // namespace

TranscriptSearchResult result(const QList<TranscriptSearchSegment>& segments, const QString& query) {
    const QString trimmed = query.trimmed();
    if (trimmed.isEmpty())
        return TranscriptSearchResult::empty();
    const qsizetype n = trimmed.size();
    const QString needle = FoldedSearchText::fold(trimmed).folded;
    TranscriptSearchResult out;
    // Set before the needle check, so a query of marks alone still counts as active for
    // TranscriptSearchState::refresh(), while a blank query leaves it empty and refresh() does
    // nothing.
    out.query = trimmed;
    if (needle.isEmpty())
        return out; // a query of marks alone folds to nothing and matches nothing
    qsizetype counter = 0;
    for (qsizetype i = 0; i < segments.size(); ++i) {
        const TranscriptSearchSegment& segment = segments[i];
        const qsizetype length = segment.text.size();
        if (length < n)
            continue;
        const FoldedSearchText& folded = segment.foldedText();
        const std::optional<double> nextTurnStart =
            i + 1 < segments.size() ? segments[i + 1].startTime : std::optional<double>();
        qsizetype from = 0;
        while (from < folded.folded.size()) {
            const qsizetype found = folded.folded.indexOf(needle, from);
            if (found < 0)
                break;
            const auto [location, end] = folded.originalRange(found, found + needle.size());
            const qsizetype matched = end - location;
            TranscriptSearchAnchor anchor{
                segment.text.mid(std::max<qsizetype>(0, location - kAnchorLength),
                                 location - std::max<qsizetype>(0, location - kAnchorLength)),
                segment.text.mid(end, std::min(kAnchorLength, length - end)),
                segment.startTime,
                segment.endTime,
                nextTurnStart,
            };
            out.matches.append({segment.id, i, counter++, location, matched, anchor});
            // Occurrences never overlap: go on after this one (at least one character further).
            const qsizetype resume = location + std::max<qsizetype>(1, matched);
            if (length - resume < n)
                break;
            // One original letter can give several folded characters, so the cursor also skips
            // those that began before resume. In "ßs", folded to "sss", a search for "s" hits 0,
            // which covers the original range 0 to 1. Folded character 1 still has origin 0 and is
            // skipped, and the next hit is 2.
            from = found + std::max<qsizetype>(1, needle.size());
            while (from < folded.folded.size() && folded.origin[from] < resume)
                ++from;
        }
    }
    for (const TranscriptSearchMatch& match : out.matches)
        out.matchesBySegmentID[match.segmentID].append(match);
    return out;
}

} // namespace corvel::TranscriptSearchIndex
