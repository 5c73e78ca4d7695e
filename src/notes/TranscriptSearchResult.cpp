/*
 * Moves through the matches of one result by id and recognises an old match in a newer result.
 * Selection, next, previous and ordinal all rest on one lookup that gives -1 for an absent or
 * unknown id. Recognition first narrows the candidates by turn times, then ranks them by shared
 * surrounding text, equal turn start and closeness in order.
 */
#include "notes/TranscriptSearchResult.h"

#include <QTextBoundaryFinder>

#include <cmath>

namespace corvel {

namespace {

// The views point into the text passed in, so it must outlive the list. Empty text gives an empty
// list.
QList<QStringView> graphemes(const QString& text) {
    QList<QStringView> out;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype start = 0;
    for (qsizetype next = finder.toNextBoundary(); next != -1; next = finder.toNextBoundary()) {
        if (next > start)
            out.append(QStringView(text).mid(start, next - start));
        start = next;
    }
    return out;
}

// Builds each match's id as it scans, so the cost grows with the number of matches. The matchIndex
// inside the id keeps two matches of one search apart.
qsizetype indexOfID(const QList<TranscriptSearchMatch>& matches, const std::optional<QString>& id) {
    if (!id)
        return -1;
    for (qsizetype i = 0; i < matches.size(); ++i) {
        if (matches[i].id() == *id)
            return i;
    }
    return -1;
}

} // namespace

std::optional<TranscriptSearchMatch>
TranscriptSearchResult::selectedMatch(const std::optional<QString>& currentID) const {
    if (matches.isEmpty())
        return std::nullopt;
    const qsizetype index = indexOfID(matches, currentID);
    return matches[index < 0 ? 0 : index];
}

std::optional<TranscriptSearchMatch>
TranscriptSearchResult::nextMatch(const std::optional<QString>& afterID) const {
    if (matches.isEmpty())
        return std::nullopt;
    const qsizetype index = indexOfID(matches, afterID);
    // With three matches, index 2 wraps to 0; the unknown id is tested first because -1 + 1 would
    // only reach 0 by chance.
    return matches[index < 0 ? 0 : (index + 1) % matches.size()];
}

std::optional<TranscriptSearchMatch>
TranscriptSearchResult::previousMatch(const std::optional<QString>& beforeID) const {
    if (matches.isEmpty())
        return std::nullopt;
    const qsizetype index = indexOfID(matches, beforeID);
    // Both -1 (unknown) and 0 (the first match) lead to the last one.
    return matches[index <= 0 ? matches.size() - 1 : index - 1];
}

std::optional<qsizetype> TranscriptSearchResult::ordinal(const std::optional<QString>& id) const {
    const qsizetype index = indexOfID(matches, id);
    return index < 0 ? std::nullopt : std::optional<qsizetype>(index + 1);
}

// Counts from the end while clusters are equal: "the red " and "a red " share 5, the letters of
// "red" and the spaces on both sides. Counting clusters keeps a letter with its combining marks as
// one step.
qsizetype TranscriptSearchResult::sharedSuffixLength(const QString& a, const QString& b) {
    const QList<QStringView> left = graphemes(a);
    const QList<QStringView> right = graphemes(b);
    qsizetype shared = 0;
    while (shared < left.size() && shared < right.size() &&
           left[left.size() - 1 - shared] == right[right.size() - 1 - shared])
        ++shared;
    return shared;
}

qsizetype TranscriptSearchResult::sharedPrefixLength(const QString& a, const QString& b) {
    const QList<QStringView> left = graphemes(a);
    const QList<QStringView> right = graphemes(b);
    qsizetype shared = 0;
    while (shared < left.size() && shared < right.size() && left[shared] == right[shared])
        ++shared;
    return shared;
}

std::optional<TranscriptSearchMatch>
TranscriptSearchResult::match(const TranscriptSearchMatch& earlier,
                              std::optional<qsizetype> earlierOrdinal) const {
    if (!earlier.anchor || matches.isEmpty())
        return std::nullopt;
    const TranscriptSearchAnchor& old = *earlier.anchor;

    // Which matches may be the same occurrence: those of the one segment that still starts where the
    // old turn started, unless that turn was split or several segments share its start.
    bool sameStartApplies = true;
    std::optional<qsizetype> onlySegment;
    if (old.turnStart) {
        bool everyMatch = false;
        std::optional<qsizetype> remembered;
        for (const TranscriptSearchMatch& candidate : matches) {
            if (!candidate.anchor || candidate.anchor->turnStart != old.turnStart)
                continue;
            const std::optional<double> next = candidate.anchor->nextTurnStart;
            // A split shows as a new next start inside the old turn. If the old turn ran from 10
            // to 20 with the next at 20, and the next now starts at 15, the occurrence may lie in
            // either half, so all matches compete and an equal start earns nothing.
            if (old.turnEnd && next && next != old.nextTurnStart && *old.turnStart <= *next &&
                *next < *old.turnEnd) {
                everyMatch = true;
                sameStartApplies = false;
                break;
            }
            // Time alone can't tell these segments apart, so all matches compete, but an equal
            // start still breaks ties below.
            if (remembered && *remembered != candidate.segmentIndex) {
                everyMatch = true;
                break;
            }
            remembered = candidate.segmentIndex;
        }
        // When no match starts where the old turn did, remembered is empty and the search stays
        // open to every segment.
        if (!everyMatch)
            onlySegment = remembered;
    }

    std::optional<TranscriptSearchMatch> best;
    qsizetype bestContext = -1;
    bool bestSameStart = false;
    qsizetype bestDistance = 0;
    for (qsizetype i = 0; i < matches.size(); ++i) {
        const TranscriptSearchMatch& candidate = matches[i];
        if (onlySegment && candidate.segmentIndex != *onlySegment)
            continue;
        const qsizetype context = candidate.anchor
                                      ? sharedSuffixLength(candidate.anchor->before, old.before) +
                                            sharedPrefixLength(candidate.anchor->after, old.after)
                                      : 0;
        const bool sameStart = sameStartApplies && old.turnStart && candidate.anchor &&
                               candidate.anchor->turnStart && *candidate.anchor->turnStart == *old.turnStart;
        // i + 1 is 1-based like ordinal(). Without an earlier ordinal all distances are 0, and the
        // earliest of equal candidates stays.
        const qsizetype distance = earlierOrdinal ? std::abs((i + 1) - *earlierOrdinal) : 0;
        // Strict order of criteria: a context of 12 beats 9 whatever the start or distance. At 12
        // each, an equal turn start wins, and only then does distance 1 beat distance 3.
        const bool better = !best || context > bestContext ||
                            (context == bestContext && sameStart && !bestSameStart) ||
                            (context == bestContext && sameStart == bestSameStart && distance < bestDistance);
        if (better) {
            best = candidate;
            bestContext = context;
            bestSameStart = sameStart;
            bestDistance = distance;
        }
    }
    return best;
}

} // namespace corvel
