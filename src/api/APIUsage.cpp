/*
 * Converts the usage figures from and to JSON under the same three keys. Both directions treat the
 * figure for today as optional.
 */
#include "api/APIUsage.h"

#include "api/APIJsonReader.h"

namespace corvel {

APIUsage APIUsage::fromJson(const QJsonValue& json, const QString& path) {
    const APIJsonReader reader = APIJsonReader::object(json, path);
    APIUsage usage;
    usage.transcriptionSeconds = reader.integer(QStringLiteral("transcription_seconds"));
    usage.transcriptionSecondsToday = reader.optionalInteger(QStringLiteral("transcription_seconds_today"));
    usage.assistantMessages = reader.integer(QStringLiteral("assistant_messages"));
    return usage;
}

QJsonObject APIUsage::toJson() const {
    QJsonObject json;
    json.insert(QStringLiteral("transcription_seconds"), transcriptionSeconds);
    // An unknown figure is left out, not written as 0, so that "not reported" and "nothing used
    // today" stay distinct after a round trip.
    if (transcriptionSecondsToday) {
        json.insert(QStringLiteral("transcription_seconds_today"), *transcriptionSecondsToday);
    }
    json.insert(QStringLiteral("assistant_messages"), assistantMessages);
    return json;
}

} // namespace corvel
