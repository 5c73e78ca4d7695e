/*
 * Converts one speaker turn to and from JSON. Speaker and text are required, while each time may
 * be missing independently of the other and is then left out on writing. The byte scanner in
 * APITranscript.cpp builds the same type without coming through here, so a change to the members
 * must be made in both.
 */
#include "api/APISpeakerTurn.h"

#include "api/APIJsonReader.h"

namespace corvel {

APISpeakerTurn APISpeakerTurn::fromJson(const QJsonValue& json, const QString& path) {
    const APIJsonReader reader = APIJsonReader::object(json, path);
    APISpeakerTurn turn;
    turn.speaker = reader.string(QStringLiteral("speaker"));
    turn.text = reader.string(QStringLiteral("text"));
    turn.startTime = reader.optionalNumber(QStringLiteral("start_time"));
    turn.endTime = reader.optionalNumber(QStringLiteral("end_time"));
    return turn;
}

QJsonObject APISpeakerTurn::toJson() const {
    QJsonObject json{{QStringLiteral("speaker"), speaker}, {QStringLiteral("text"), text}};
    if (startTime) {
        json.insert(QStringLiteral("start_time"), *startTime);
    }
    if (endTime) {
        json.insert(QStringLiteral("end_time"), *endTime);
    }
    return json;
}

} // namespace corvel
