/*
 * Converts plan limits between the service's JSON keys and the struct, in both directions. Reading
 * demands transcription_seconds and realtime_enabled and throws an APIDecodingError when either is
 * missing, null or of the wrong type, while the other members may be absent. Writing leaves out
 * members without a value, so the result of toJson() reads back through fromJson() as an equal
 * struct.
 */
#include "api/APILimits.h"

#include "api/APIJsonReader.h"

namespace corvel {

APILimits APILimits::fromJson(const QJsonValue& json, const QString& path) {
    // Throws here, before any member is read, when the value is not an object.
    const APIJsonReader reader = APIJsonReader::object(json, path);
    APILimits limits;
    limits.transcriptionSeconds = reader.integer(QStringLiteral("transcription_seconds"));
    limits.transcriptionSecondsPerDay =
        reader.optionalInteger(QStringLiteral("transcription_seconds_per_day"));
    limits.maxQualityTier = reader.optionalString(QStringLiteral("max_quality_tier"));
    limits.audioQuality = reader.optionalString(QStringLiteral("audio_quality"));
    limits.realtimeEnabled = reader.boolean(QStringLiteral("realtime_enabled"));
    limits.assistantMessages = reader.optionalInteger(QStringLiteral("assistant_messages"));
    limits.noteHistoryDays = reader.optionalInteger(QStringLiteral("note_history_days"));
    limits.audioRetentionDays = reader.optionalInteger(QStringLiteral("audio_retention_days"));
    return limits;
}

QJsonObject APILimits::toJson() const {
    QJsonObject json;
    json.insert(QStringLiteral("transcription_seconds"), transcriptionSeconds);
    // Tests whether there is a value, not the number itself: a limit of 0 is written, an absent
    // one leaves no key.
    if (transcriptionSecondsPerDay) {
        json.insert(QStringLiteral("transcription_seconds_per_day"), *transcriptionSecondsPerDay);
    }
    if (maxQualityTier) {
        json.insert(QStringLiteral("max_quality_tier"), *maxQualityTier);
    }
    if (audioQuality) {
        json.insert(QStringLiteral("audio_quality"), *audioQuality);
    }
    json.insert(QStringLiteral("realtime_enabled"), realtimeEnabled);
    if (assistantMessages) {
        json.insert(QStringLiteral("assistant_messages"), *assistantMessages);
    }
    if (noteHistoryDays) {
        json.insert(QStringLiteral("note_history_days"), *noteHistoryDays);
    }
    if (audioRetentionDays) {
        json.insert(QStringLiteral("audio_retention_days"), *audioRetentionDays);
    }
    return json;
}

} // namespace corvel
