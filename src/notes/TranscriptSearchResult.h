#pragma once

#include "notes/TranscriptSearchMatch.h"

#include <QHash>
#include <QList>
#include <QString>

#include <optional>

namespace corvel {

// All occurrences of a query, in segment order then position, and grouped by segment.
struct TranscriptSearchResult {
    QString query; // trimmed
    QList<TranscriptSearchMatch> matches;
    QHash<QString, QList<TranscriptSearchMatch>> matchesBySegmentID;

    static TranscriptSearchResult empty() { return {}; }

    // The match with that id, else the first; nothing without matches.
    std::optional<TranscriptSearchMatch> selectedMatch(const std::optional<QString>& currentID) const;
    // Wrapping; the first (next) or last (previous) for an unknown id.
    std::optional<TranscriptSearchMatch> nextMatch(const std::optional<QString>& afterID) const;
    std::optional<TranscriptSearchMatch> previousMatch(const std::optional<QString>& beforeID) const;
    // 1-based position of the match, nothing for an unknown id.
    std::optional<qsizetype> ordinal(const std::optional<QString>& id) const;
    // The match of this result most likely to be the same occurrence as `earlier`, by its turn and
    // the words around it, then by closeness to its old position.
    std::optional<TranscriptSearchMatch> match(const TranscriptSearchMatch& earlier,
                                               std::optional<qsizetype> earlierOrdinal) const;
    // Characters (grapheme clusters) the two texts share at their ends.
    static qsizetype sharedSuffixLength(const QString& a, const QString& b);
    static qsizetype sharedPrefixLength(const QString& a, const QString& b);

    friend bool operator==(const TranscriptSearchResult&, const TranscriptSearchResult&) = default;
};

} // namespace corvel
