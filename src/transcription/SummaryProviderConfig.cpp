/*
 * Turns a provider record into a JSON object and back, and prints it for debugging with its
 * credential masked. Required fields are written unconditionally and optional ones only when set,
 * so a record without options stays a four-key object. Reading fills a local record field by field
 * and throws at the first required field that is missing or malformed, so a caller gets a whole
 * record or none. The type travels as its raw text, which ties stored records to the spellings in
 * the provider type table.
 */
#include "transcription/SummaryProviderConfig.h"

#include "api/APIDecodingError.h"
#include "api/APIJsonReader.h"
#include "foundation/Text.h"

#include <QDebug>

namespace corvel {

namespace {

// Tests whether the optional is set, not whether its text is empty: an option holding "" is still
// written.
void insertIfPresent(QJsonObject& json, const QString& key, const std::optional<QString>& value) {
    if (value) {
        json.insert(key, *value);
    }
}

} // namespace

// The API key goes out in plain text here, unlike in the debug operator, so the returned object
// must not be logged.
QJsonObject SummaryProviderConfig::toJson() const {
    QJsonObject json{{QStringLiteral("id"), text::uuidText(id)},
                     {QStringLiteral("type"), rawValue(type)},
                     {QStringLiteral("displayName"), displayName},
                     {QStringLiteral("apiKey"), apiKey}};
    insertIfPresent(json, QStringLiteral("customEndpoint"), customEndpoint);
    insertIfPresent(json, QStringLiteral("customModel"), customModel);
    insertIfPresent(json, QStringLiteral("executablePath"), executablePath);
    insertIfPresent(json, QStringLiteral("reasoningEffort"), reasoningEffort);
    // The condition asks for presence, not for true: a stored false is written as false and stays
    // distinct from an unset option.
    if (fastModeEnabled) {
        json.insert(QStringLiteral("fastModeEnabled"), *fastModeEnabled);
    }
    insertIfPresent(json, QStringLiteral("codexPerformanceProfile"), codexPerformanceProfile);
    insertIfPresent(json, QStringLiteral("codexCustomSpeedMode"), codexCustomSpeedMode);
    return json;
}

SummaryProviderConfig SummaryProviderConfig::fromJson(const QJsonValue& json, const QString& path) {
    const APIJsonReader reader = APIJsonReader::object(json, path);
    SummaryProviderConfig config;
    const std::optional<QUuid> id = text::parseUUID(reader.string(QStringLiteral("id")));
    if (!id) {
        // The message carries the path and the reason but not the rejected text.
        throw APIDecodingError(reader.pathOf(QStringLiteral("id")) + QStringLiteral(": not a UUID"));
    }
    config.id = *id;
    const std::optional<SummaryProviderType> type =
        summaryProviderType(reader.string(QStringLiteral("type")));
    if (!type) {
        throw APIDecodingError(reader.pathOf(QStringLiteral("type")) +
                               QStringLiteral(": unknown provider type"));
    }
    config.type = *type;
    config.displayName = reader.string(QStringLiteral("displayName"));
    // Read without handing the value to the reader, whose errors may quote what they found.
    const QJsonValue apiKey = reader.raw(QStringLiteral("apiKey"));
    // Checked before toString(), which would quietly turn a missing key or a number into an empty
    // string. An empty text value passes this check and is kept.
    if (!apiKey.isString()) {
        throw APIDecodingError(reader.pathOf(QStringLiteral("apiKey")) +
                               QStringLiteral(": missing or not text"));
    }
    config.apiKey = apiKey.toString();
    config.customEndpoint = reader.optionalString(QStringLiteral("customEndpoint"));
    config.customModel = reader.optionalString(QStringLiteral("customModel"));
    config.executablePath = reader.optionalString(QStringLiteral("executablePath"));
    config.reasoningEffort = reader.optionalString(QStringLiteral("reasoningEffort"));
    config.fastModeEnabled = reader.optionalBoolean(QStringLiteral("fastModeEnabled"));
    config.codexPerformanceProfile = reader.optionalString(QStringLiteral("codexPerformanceProfile"));
    config.codexCustomSpeedMode = reader.optionalString(QStringLiteral("codexCustomSpeedMode"));
    return config;
}

QDebug operator<<(QDebug debug, const SummaryProviderConfig& config) {
    // Restores the stream's spacing on return, so nospace() below does not leak into what the
    // caller prints next.
    const QDebugStateSaver saver(debug);
    debug.nospace() << "SummaryProviderConfig(" << config.id.toString(QUuid::WithoutBraces) << ", "
                    << rawValue(config.type) << ", " << config.displayName
                    << ", apiKey: " << (config.apiKey.isEmpty() ? "<empty>" : "<redacted>") << ')';
    return debug;
}

} // namespace corvel
