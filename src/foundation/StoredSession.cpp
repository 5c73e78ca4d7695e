#include "account/StoredSession.h"

#include <QJsonDocument>

#include <cmath>

namespace corvel {

namespace {

// 2001-01-01T00:00:00Z in milliseconds since the Unix epoch: the reference date of the stored form.
constexpr qint64 kReferenceDateMSecs = 978307200000;

std::optional<QString> stringMember(const QJsonObject& json, const char* key) {
    const QJsonValue value = json.value(QLatin1String(key));
    if (!value.isString())
        return std::nullopt;
    return value.toString();
}

} // namespace

QJsonObject StoredSession::toJson() const {
    const double seconds =
        static_cast<double>(accessTokenExpiresAt.toMSecsSinceEpoch() - kReferenceDateMSecs) / 1000.0;
    return QJsonObject{
        {QStringLiteral("accessToken"), accessToken},
        {QStringLiteral("refreshToken"), refreshToken},
        {QStringLiteral("accessTokenExpiresAt"), seconds},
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
    if (!access || !refresh || !device || !user || !mail || !expiry.isDouble() ||
        !std::isfinite(expiry.toDouble()))
        return std::nullopt;
    const double msecs = std::round(expiry.toDouble() * 1000.0);
    if (std::abs(msecs) > 1e16) // far outside any date a session can carry
        return std::nullopt;
    StoredSession session;
    session.accessToken = *access;
    session.refreshToken = *refresh;
    session.accessTokenExpiresAt =
        QDateTime::fromMSecsSinceEpoch(kReferenceDateMSecs + static_cast<qint64>(msecs), Qt::UTC);
    session.deviceID = *device;
    session.userID = *user;
    session.email = *mail;
    return session;
}

std::optional<StoredSession> StoredSession::decode(const QByteArray& data) {
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(data, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    return fromJson(document.object());
}

} // namespace corvel
