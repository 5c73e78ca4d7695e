/*
 * Converts a turn to and from its JSON record and hashes it. A field added to the struct must be
 * added to both conversions, or it is lost on a round trip.
 */
#include "transcription/SpeakerTurn.h"

#include "api/APIJsonReader.h"
#include "transcription/TranscriptRecordHashing.h"

namespace corvel {

QJsonObject SpeakerTurn::toJson() const {
    QJsonObject json{{QStringLiteral("speaker"), speaker}, {QStringLiteral("text"), text}};
    if (startTime)
        json.insert(QStringLiteral("startTime"), *startTime);
    if (endTime)
        json.insert(QStringLiteral("endTime"), *endTime);
    return json;
}

SpeakerTurn SpeakerTurn::fromJson(const QJsonValue& json, const QString& path) {
    const APIJsonReader reader = APIJsonReader::object(json, path);
    // Braces evaluate left to right, so with several bad keys the first in this order is reported.
    return {reader.string(QStringLiteral("speaker")), reader.string(QStringLiteral("text")),
            reader.optionalNumber(QStringLiteral("startTime")),
            reader.optionalNumber(QStringLiteral("endTime"))};
}

// Covers just the fields that equality compares, so equal turns hash alike.
size_t qHash(const SpeakerTurn& turn, size_t seed) noexcept {
    seed = qHashMulti(seed, turn.speaker, turn.text);
    seed = hashOptional(seed, turn.startTime);
    return hashOptional(seed, turn.endTime);
}

} // namespace corvel
