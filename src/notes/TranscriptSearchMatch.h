#pragma once

#include <QString>

#include <optional>

namespace corvel {

// The context of one occurrence, to recognise it after the transcript changes.
struct TranscriptSearchAnchor {
    QString before; // up to 32 UTF-16 code units before the occurrence
    QString after;  // up to 32 after it
    std::optional<double> turnStart;
    std::optional<double> turnEnd;
    std::optional<double> nextTurnStart; // absent for the last segment

    friend bool operator==(const TranscriptSearchAnchor&, const TranscriptSearchAnchor&) = default;
};

// One occurrence; identified everywhere by id(), valid only for the result it came from.
struct TranscriptSearchMatch {
    QString segmentID;
    qsizetype segmentIndex = 0;
    qsizetype matchIndex = 0; // across the whole result
    qsizetype location = 0;   // UTF-16 code units into the segment text
    qsizetype length = 0;     // UTF-16 code units of the matched text
    std::optional<TranscriptSearchAnchor> anchor;

    // segmentID-location-length-matchIndex
    QString id() const {
        return segmentID + QLatin1Char('-') + QString::number(location) + QLatin1Char('-') +
               QString::number(length) + QLatin1Char('-') + QString::number(matchIndex);
    }

    friend bool operator==(const TranscriptSearchMatch&, const TranscriptSearchMatch&) = default;
};

} // namespace corvel
