#pragma once

#include "api/APISpeakerTurn.h"

#include <QByteArrayView>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>

#include <optional>

namespace corvel {

// A note's transcript: provisional while the service still works on it, then final.
struct APITranscript {
    enum class Status { provisional, final };

    Status status = Status::provisional;
    QList<APISpeakerTurn> speakerTurns;

    static QString statusRawValue(Status status);
    static APITranscript fromJson(const QJsonValue& json, const QString& path = {});
    // The same read straight from the transcript object's bytes, without a parsed document: a long
    // meeting's turns are most of a note. None where it is unsure; `fromJson` then decides.
    static std::optional<APITranscript> fromJsonBytes(QByteArrayView bytes);
    QJsonObject toJson() const;
    friend bool operator==(const APITranscript&, const APITranscript&) = default;
};

} // namespace corvel
