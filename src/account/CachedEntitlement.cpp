/*
 * Converts a cached entitlement to compact JSON bytes and back. encoded builds on toJson and
 * decode on fromJson, so the two key names must stay the same on both sides or stored data stops
 * loading. Reading is all or nothing: malformed JSON, a missing or wrongly typed field, or a
 * rejected date gives nullopt, never a half-filled value.
 */
#include "account/CachedEntitlement.h"

#include "api/APIDateCoding.h"
#include "api/APIDecodingError.h"

#include <QJsonDocument>

namespace corvel {

QJsonObject CachedEntitlement::toJson() const {
    return QJsonObject{{QStringLiteral("entitlement"), entitlement.toJson()},
                       {QStringLiteral("lastVerifiedAt"), APIDateCoding::encode(lastVerifiedAt)}};
}

QByteArray CachedEntitlement::encoded() const {
    return QJsonDocument(toJson()).toJson(QJsonDocument::Compact);
}

std::optional<CachedEntitlement> CachedEntitlement::fromJson(const QJsonObject& json) {
    const QJsonValue verified = json.value(QStringLiteral("lastVerifiedAt"));
    // A missing key yields an undefined value, which fails this test just as a number or null
    // does.
    if (!verified.isString())
        return std::nullopt;
    const auto lastVerifiedAt = APIDateCoding::decode(verified.toString());
    if (!lastVerifiedAt)
        return std::nullopt;
    const QJsonValue entitlement = json.value(QStringLiteral("entitlement"));
    if (!entitlement.isObject())
        return std::nullopt;
    try {
        return CachedEntitlement{APIEntitlement::fromJson(entitlement, QStringLiteral("entitlement")),
                                 *lastVerifiedAt};
    } catch (const APIDecodingError&) {
        // Only a decoding error becomes an empty result; other exception types still reach the
        // caller.
        return std::nullopt;
    }
}

std::optional<CachedEntitlement> CachedEntitlement::decode(const QByteArray& data) {
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(data, &error);
    // Well-formed JSON is not enough: an array at the top level is refused too.
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    return fromJson(document.object());
}

} // namespace corvel
