#pragma once

#include "transcription/SpeakerTurn.h"
#include "transcription/TranscriptToken.h"

#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>

namespace corvel {

// A whole transcript result: text, speaker turns and tokens, each in transcript order.
struct TranscriptionOutput {
    QString transcript;
    QList<SpeakerTurn> speakerTurns;
    QList<TranscriptToken> tokens;

    // Stored form: all three keys are required (empty lists as []); one bad turn or token fails the
    // whole output with `APIDecodingError`.
    QJsonObject toJson() const;
    static TranscriptionOutput fromJson(const QJsonValue& json, const QString& path = {});

    friend bool operator==(const TranscriptionOutput&, const TranscriptionOutput&) = default;
};

size_t qHash(const TranscriptionOutput& output, size_t seed = 0) noexcept;

} // namespace corvel
