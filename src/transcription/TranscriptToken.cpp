/*
 * Stores a recognised piece of text as a JSON object, reads it back and hashes it. All three keep
 * an absent field apart from a zero one, matching the defaulted equality.
 */
#include "transcription/TranscriptToken.h"

#include "api/APIJsonReader.h"
#include "transcription/TranscriptRecordHashing.h"

namespace corvel {

QJsonObject TranscriptToken::toJson() const {
    QJsonObject json{{QStringLiteral("text"), text}};
    // Presence is tested, not the number, so a token starting at 0 keeps its "startTime".
    if (startTime)
        json.insert(QStringLiteral("startTime"), *startTime);
    if (endTime)
        json.insert(QStringLiteral("endTime"), *endTime);
    if (speaker)
        json.insert(QStringLiteral("speaker"), *speaker);
    if (confidence)
        json.insert(QStringLiteral("confidence"), *confidence);
    return json;
}

TranscriptToken TranscriptToken::fromJson(const QJsonValue& json, const QString& path) {
    const APIJsonReader reader = APIJsonReader::object(json, path);
    // The values fill the struct by position, so their order must follow the field declarations.
    // Both times and the confidence share one type, and swapping them would still compile.
    return {reader.string(QStringLiteral("text")), reader.optionalNumber(QStringLiteral("startTime")),
            reader.optionalNumber(QStringLiteral("endTime")),
            reader.optionalString(QStringLiteral("speaker")),
            reader.optionalNumber(QStringLiteral("confidence"))};
}

size_t qHash(const TranscriptToken& token, size_t seed) noexcept {
    seed = qHashMulti(seed, token.text);
    seed = hashOptional(seed, token.startTime);
    seed = hashOptional(seed, token.endTime);
    seed = hashOptional(seed, token.speaker);
    return hashOptional(seed, token.confidence);
}

} // namespace corvel
