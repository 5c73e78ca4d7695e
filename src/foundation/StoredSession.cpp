/*
 * Turns a session into JSON and back. Writing goes from toJson() through encoded() to compact
 * bytes; reading goes the other way, decode() parsing the bytes and fromJson() checking each
 * member. Both directions spell out the same key names, so a rename on one side alone makes stored
 * sessions unreadable.
 */
#include "foundation/StoredSession.h"

#include "foundation/ReferenceDate.h"

#include <QJsonDocument>

namespace corvel {

namespace {

std::optional<QString> stringMember(const QJsonObject& json, const char* key) {
    // QJsonObject::value() gives an undefined value for an absent key, so one isString() test
    // covers both a missing key and a wrong type. An empty text passes.
    const QJsonValue value = json.value(QLatin1String(key));
    if (!value.isString()) {
        return std::nullopt;
    }
    return value.toString();
}

} // namespace

QJsonObject StoredSession::toJson() const {
    return QJsonObject{
        {QStringLiteral("accessToken"), accessToken},
        {QStringLiteral("refreshToken"), refreshToken},
        {QStringLiteral("accessTokenExpiresAt"), referenceDate::seconds(accessTokenExpiresAt)},
        {QStringLiteral("deviceID"), deviceID},
        {QStringLiteral("userID"), userID},
        {QStringLiteral("email"), email},
    };
}

QByteArray StoredSession::encoded() const {
    return QJsonDocument(toJson()).toJson(QJsonDocument::Compact);
}

std::optional<StoredSession> StoredSession::fromJson(const QJsonObject& json) {
    const auto access = stringMember(json, "accessToken");
    const auto refresh = stringMember(json, "refreshToken");
    const auto device = stringMember(json, "deviceID");
    const auto user = stringMember(json, "userID");
    const auto mail = stringMember(json, "email");
    const QJsonValue expiry = json.value(QStringLiteral("accessTokenExpiresAt"));
    const auto expiresAt = expiry.isDouble() ? referenceDate::instant(expiry.toDouble()) : std::nullopt;
    if (!access || !refresh || !device || !user || !mail || !expiresAt) {
        return std::nullopt;
    }
    StoredSession session;
    session.accessToken = *access;
    session.refreshToken = *refresh;
    session.accessTokenExpiresAt = *expiresAt;
    session.deviceID = *device;
    session.userID = *user;
    session.email = *mail;
    return session;
}

std::optional<StoredSession> StoredSession::decode(const QByteArray& data) {
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(data, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject()) {
        return std::nullopt;
    }
    return fromJson(document.object());
}

} // namespace corvel
