#pragma once

#include "transcription/SpeakerTurn.h"

#include <QList>
#include <QString>

#include <optional>

namespace corvel {

// The latest transcript of a pending meeting known here: the live one while recording, the saved
// one after the stop.
struct PendingMeetingTranscript {
    QString transcript;
    QList<SpeakerTurn> speakerTurns;
    // A note on a transcription problem, carried with the saved transcript.
    std::optional<QString> errorNote;

    friend bool operator==(const PendingMeetingTranscript&, const PendingMeetingTranscript&) = default;
};

} // namespace corvel
