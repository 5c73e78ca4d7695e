#pragma once

#include "api/RecordingUploadIntent.h"

#include <QDateTime>
#include <QJsonObject>
#include <QString>
#include <QUuid>

#include <optional>

namespace corvel {

// The claim that opens a repair upload: what the local file is and why it is sent.
//
// `context` is the meeting context's wire object as the transcription layer builds it
// ("general", "text", "terms", each left out when empty); an empty context is sent as {}.
struct APIRecordingRepairClaim {
    QUuid clientID;
    double durationSeconds = 0;
    QString sha256;
    qint64 sizeBytes = 0;
    RecordingUploadIntent intent = RecordingUploadIntent::repair;
    QDateTime startedAt;
    std::optional<QJsonObject> context;

    // The claim body: "format" is always "wav", the intent is a true member of its own name,
    // the client id lower case, the start in whole UTC seconds.
    QJsonObject toJson() const;
    friend bool operator==(const APIRecordingRepairClaim&, const APIRecordingRepairClaim&) = default;
};

} // namespace corvel
