#pragma once

#include "api/APISpeakerTurn.h"

#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>

namespace corvel {

// A note's transcript: provisional while the service still works on it, then final.
struct APITranscript {
    enum class Status { provisional, final };

    Status status = Status::provisional;
    QList<APISpeakerTurn> speakerTurns;

    static QString statusRawValue(Status status);
    static APITranscript fromJson(const QJsonValue& json, const QString& path = {});
    QJsonObject toJson() const;
    friend bool operator==(const APITranscript&, const APITranscript&) = default;
};

} // namespace corvel
