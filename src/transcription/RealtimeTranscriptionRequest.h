#pragma once

#include "transcription/SpeakerTurn.h"
#include "transcription/TranscriptionContext.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <optional>

namespace corvel {

// What one realtime session is asked to transcribe; the start frame is built from it.
struct RealtimeTranscriptionRequest {
    bool includeSpeakerDiarization = true;
    QString audioFormat = QStringLiteral("pcm_s16le");
    int sampleRate = 24000;
    int numChannels = 1;
    QStringList languageHints;
    std::optional<QUuid> clientID;
    double resumeFrom = 0;
    std::optional<TranscriptionContext> context;
    std::optional<QString> title;
    std::optional<qint64> resumeBytes;
    std::optional<qint64> liveFromBytes;
    QList<SpeakerTurn> heldWords;

    friend bool operator==(const RealtimeTranscriptionRequest&,
                           const RealtimeTranscriptionRequest&) = default;
};

} // namespace corvel
