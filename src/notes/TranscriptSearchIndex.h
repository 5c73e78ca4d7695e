#pragma once

#include "notes/TranscriptSearchResult.h"
#include "notes/TranscriptSearchSegment.h"

#include <QList>
#include <QString>

namespace corvel {

// Find-in-transcript: every non-overlapping occurrence of the trimmed query in each segment,
// ignoring case and diacritics, positions in UTF-16 code units of the segment text. Synchronous, on
// the main thread.
namespace TranscriptSearchIndex {

TranscriptSearchResult result(const QList<TranscriptSearchSegment>& segments, const QString& query);

} // namespace TranscriptSearchIndex

} // namespace corvel
