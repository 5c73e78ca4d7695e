/*
 * Decodes one device so that a single odd member does not cost the whole entry. The id goes
 * through the reader's own string call, while the others are fetched raw and checked for type
 * here.
 */
#include "api/APIDevice.h"

#include "api/APIDateCoding.h"
#include "api/APIJsonReader.h"

namespace corvel {

namespace {

std::optional<QString> lenientString(const APIJsonReader& reader, const QString& key) {
    const QJsonValue value = reader.raw(key);
    return value.isString() ? std::optional<QString>(value.toString()) : std::nullopt;
}

// Two things lead to an absent date: a value that is not a string, and a string that does not
// parse as a date.
std::optional<QDateTime> lenientDate(const APIJsonReader& reader, const QString& key) {
    const QJsonValue value = reader.raw(key);
    return value.isString() ? APIDateCoding::decode(value.toString()) : std::nullopt;
}

} // namespace

APIDevice APIDevice::fromJson(const QJsonValue& json, const QString& path) {
    const APIJsonReader reader = APIJsonReader::object(json, path);
    APIDevice device;
    device.id = reader.string(QStringLiteral("id"));
    device.name = lenientString(reader, QStringLiteral("name"));
    device.platform = lenientString(reader, QStringLiteral("platform"));
    device.appVersion = lenientString(reader, QStringLiteral("app_version"));
    device.lastSeenAt = lenientDate(reader, QStringLiteral("last_seen_at"));
    const QJsonValue revoked = reader.raw(QStringLiteral("revoked"));
    // Only a JSON true counts; the number 1 and the text "true" both read as false.
    device.revoked = revoked.isBool() && revoked.toBool();
    device.createdAt = lenientDate(reader, QStringLiteral("created_at"));
    return device;
}

} // namespace corvel
