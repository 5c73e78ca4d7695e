#pragma once

#include <QStringView>

#include <optional>

namespace corvel {

// The turn a transcript search segment belongs to: "text-3" and "speaker-3" are turn 3; the plain
// transcript's segment and anything else belong to no turn.
namespace TranscriptSearchSegmentID {

std::optional<qint64> turnIndex(QStringView segmentID);

} // namespace TranscriptSearchSegmentID

} // namespace corvel
