#pragma once

#include "transcription/SpeakerTurn.h"
#include "transcription/TranscriptToken.h"

#include <QList>
#include <QString>

namespace corvel {

struct TranscriptionOutput {
    QString transcript;
    QList<SpeakerTurn> speakerTurns;
    QList<TranscriptToken> tokens;

    friend bool operator==(const TranscriptionOutput&, const TranscriptionOutput&) = default;
};

} // namespace corvel
