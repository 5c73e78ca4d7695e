/*
 * Converts between the cache's column values and the app's records. The JSON decoders share
 * `parse`, which puts the column's name in its error, and then leave the checking of fields to the
 * record's own decoder. Times pass through whole milliseconds, so finer fractions are lost.
 */
#include "notes/workspace/WorkspaceJSON.h"

#include "api/APIDateCoding.h"
#include "api/APIDecodingError.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>

#include <cmath>

namespace corvel::WorkspaceJSON {

namespace {

QJsonValue parse(const QByteArray& json, const char* what) {
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(json, &error);
    if (error.error != QJsonParseError::NoError || document.isNull())
        throw APIDecodingError(QStringLiteral("%1: %2").arg(QString::fromLatin1(what), error.errorString()));
    // An array root is passed on as it is, leaving the record's decoder to judge it.
    return document.isObject() ? QJsonValue(document.object()) : QJsonValue(document.array());
}

} // namespace

double seconds(const QDateTime& date) {
    return static_cast<double>(date.toMSecsSinceEpoch()) / 1000.0;
}

QDateTime date(double seconds) {
    // NaN and infinity have no integer to round to, so they read as the start of 1970 instead of
    // throwing.
    if (!std::isfinite(seconds))
        return QDateTime::fromMSecsSinceEpoch(0, Qt::UTC);
    // Rounding makes up for fractions a double cannot hold exactly: a product just below 1001
    // still gives 1001, where truncation would give 1000.
    return QDateTime::fromMSecsSinceEpoch(std::llround(seconds * 1000.0), Qt::UTC);
}

std::optional<QDateTime> parseDate(const QString& text) {
    return APIDateCoding::decode(text);
}

QByteArray encodeNote(const APINote& note) {
    return QJsonDocument(note.toJson()).toJson(QJsonDocument::Compact);
}

APINote decodeNote(const QByteArray& json) {
    return APINote::fromJson(parse(json, "full_note"), QStringLiteral("full_note"));
}

QByteArray encodeRecording(const APIRecordingItem& item) {
    return QJsonDocument(item.toJson()).toJson(QJsonDocument::Compact);
}

APIRecordingItem decodeRecording(const QByteArray& json) {
    return APIRecordingItem::fromJson(parse(json, "snapshot"), QStringLiteral("snapshot"));
}

QByteArray encodeFields(const APIJSONObject& fields) {
    return QJsonDocument(APIJSONValue::objectToJson(fields)).toJson(QJsonDocument::Compact);
}

APIJSONObject decodeFields(const QByteArray& json) {
    return APIJSONValue::objectFromJson(parse(json, "fields_json"), QStringLiteral("fields_json"));
}

} // namespace corvel::WorkspaceJSON
