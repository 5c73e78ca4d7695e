#pragma once

#include "transcription/TranscriptFinalizationStatus.h"
#include "transcription/TranscriptSource.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QDateTime>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <QUuid>

#include <optional>

namespace corvel {

// The provenance of a saved transcript, kept as one JSON line in the local note file: the meeting,
// revision, source, provider and model, speaker count, whether live transcription was interrupted,
// and how far the service's finalisation has gone.
struct TranscriptRevisionMetadata {
    QUuid meetingID;
    int revision = 1;
    TranscriptSource source = TranscriptSource::realtimeProvisional;
    QDateTime createdAt;
    QString providerType;
    QString model;
    int distinctSpeakerCount = 0;
    bool realtimeInterrupted = false;
    TranscriptFinalizationStatus finalizationStatus = TranscriptFinalizationStatus::pending;
    std::optional<QUuid> finalizationJobID;
    std::optional<QString> serverNoteID;

    // UUIDs in upper case, "createdAt" in UTC with whole seconds and "Z"; absent optionals are left out.
    QJsonObject toJson() const;
    // Throws `APIDecodingError` for a missing or mistyped required key, an unknown source or status,
    // a malformed UUID or a date that is not in the stored form (fractions of a second included).
    static TranscriptRevisionMetadata fromJson(const QJsonValue& json, const QString& path = {});

    // The stored form: one compact line with sorted keys and "/" unescaped.
    QByteArray storedText() const;
    // Nothing when the text does not decode: the transcript then has no revision metadata.
    static std::optional<TranscriptRevisionMetadata> fromStoredText(QByteArrayView text);

    friend bool operator==(const TranscriptRevisionMetadata&, const TranscriptRevisionMetadata&) = default;
};

size_t qHash(const TranscriptRevisionMetadata& metadata, size_t seed = 0) noexcept;

} // namespace corvel
